import { useEffect, useState, type KeyboardEvent } from 'react';
import type { UserEntry } from './userEntry';
import type { useUserSearch } from './useUserSearch';

interface UserSearchProps {
  search: ReturnType<typeof useUserSearch>;
  onChoose: (user: UserEntry) => void;
}

const listId = 'user-search-results';
const optionId = (index: number) => `user-search-result-${index}`;

// A combobox: the arrow keys move through the results while the focus stays in the box, Enter
// chooses the one marked, Escape closes the list (and only the list).
export function UserSearch({ search, onChoose }: UserSearchProps) {
  const [marked, setMarked] = useState(-1);
  useEffect(() => setMarked(-1), [search.results]);
  const showing = search.open && search.results.length > 0;

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      if (!showing) return;
      event.preventDefault();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      setMarked((index) => Math.min(Math.max(index + step, 0), search.results.length - 1));
    } else if (event.key === 'Enter' && showing && marked >= 0) {
      event.preventDefault();
      onChoose(search.results[marked]);
    } else if (event.key === 'Escape' && search.open) {
      event.stopPropagation();
      search.close();
    }
  };

  return (
    <div className="search">
      <div className="search-box">
        <span className="search-sign" aria-hidden="true">
          🔍
        </span>
        <input
          type="text"
          role="combobox"
          aria-label="Search username to add"
          aria-expanded={search.open}
          aria-controls={listId}
          aria-autocomplete="list"
          aria-activedescendant={showing && marked >= 0 ? optionId(marked) : undefined}
          placeholder="Search username to add…"
          value={search.text}
          onChange={(event) => search.change(event.target.value)}
          onKeyDown={onKeyDown}
          onBlur={search.blur}
          onFocus={search.focus}
        />
      </div>
      {search.open && (
        <div className="dropdown" role="listbox" id={listId} aria-label="Users found">
          <SearchMessage search={search} />
          {search.results.map((user, index) => (
            // Chosen on the press, before the box's blur closes the dropdown.
            <div
              key={`${index}:${user.uuid}`}
              id={optionId(index)}
              className={index === marked ? 'dropdown-row dropdown-row-marked' : 'dropdown-row'}
              role="option"
              aria-selected={index === marked}
              onPointerDown={() => onChoose(user)}
            >
              {user.username}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

function SearchMessage({ search }: { search: ReturnType<typeof useUserSearch> }) {
  if (search.searching) return <div className="dropdown-note">Searching…</div>;
  if (search.error !== '') return <div className="dropdown-note dropdown-error">{search.error}</div>;
  if (search.results.length === 0) return <div className="dropdown-note">No users found</div>;
  return null;
}
