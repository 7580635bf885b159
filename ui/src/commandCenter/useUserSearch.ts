import { useEffect, useRef, useState } from 'react';
import { messageOf } from '../messageOf';
import { listFrom, type BackendRequest } from './backendRequest';
import { normalizeUser, type UserEntry } from './userEntry';

// Typing pauses this long before the backend is asked.
const searchDelayMs = 400;
// The dropdown outlives the box's focus this long, so that a press on a result still lands.
const dropdownCloseDelayMs = 150;

export function useUserSearch(request: BackendRequest) {
  const [text, setText] = useState('');
  const [results, setResults] = useState<UserEntry[]>([]);
  const [searching, setSearching] = useState(false);
  const [error, setError] = useState('');
  const [open, setOpen] = useState(false);
  const pendingSearch = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const cancelPendingSearch = () => {
    clearTimeout(pendingSearch.current);
    pendingSearch.current = undefined;
  };
  useEffect(() => cancelPendingSearch, []);

  async function search(query: string) {
    setSearching(true);
    setOpen(true);
    try {
      // Sent exactly as typed: leading blanks may be part of what the user looks for.
      const response = await request('POST', '/user/public/search', {
        filters: [{ field: 'username', mode: 'like', value: query }],
      });
      if (!response.ok) throw new Error(`HTTP ${response.status}`);
      setResults(listFrom(await response.json()).map(normalizeUser));
    } catch (failure) {
      setError(messageOf(failure, 'Search failed'));
      setResults([]);
    } finally {
      setSearching(false);
    }
  }

  function change(query: string) {
    setText(query);
    setError('');
    cancelPendingSearch();
    if (query.trim() === '') {
      setResults([]);
      setOpen(false);
      return;
    }
    pendingSearch.current = setTimeout(() => {
      pendingSearch.current = undefined;
      void search(query);
    }, searchDelayMs);
  }

  function clear() {
    cancelPendingSearch();
    setText('');
    setResults([]);
    setOpen(false);
  }

  const blur = () => setTimeout(() => setOpen(false), dropdownCloseDelayMs);
  const close = () => setOpen(false);
  const focus = () => {
    if (results.length > 0) setOpen(true);
  };

  return { text, results, searching, error, open, change, clear, blur, focus, close };
}
