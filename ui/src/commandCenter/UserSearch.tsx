import type { UserEntry } from './userEntry';
import type { useUserSearch } from './useUserSearch';

interface UserSearchProps {
  search: ReturnType<typeof useUserSearch>;
  onChoose: (user: UserEntry) => void;
}

export function UserSearch({ search, onChoose }: UserSearchProps) {
  return (
    <div className="search">
      <div className="search-box">
        <span className="search-sign">🔍</span>
        <input
          type="text"
          placeholder="Search username to add…"
          value={search.text}
          onChange={(event) => search.change(event.target.value)}
          onBlur={search.blur}
          onFocus={search.focus}
        />
      </div>
      {search.open && (
        <div className="dropdown" role="listbox" aria-label="Users found">
          <SearchMessage search={search} />
          {search.results.map((user, index) => (
            // Chosen on the press, before the box's blur closes the dropdown.
            <div
              key={`${index}:${user.uuid}`}
              className="dropdown-row"
              role="option"
              aria-selected={false}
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
