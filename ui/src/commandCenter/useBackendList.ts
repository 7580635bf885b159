import { useCallback, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import { listFrom, type BackendRequest } from './backendRequest';

export interface BackendList<T> {
  items: T[];
  setItems: Dispatch<SetStateAction<T[]>>;
  loading: boolean;
  reload: () => Promise<void>;
}

// A list the panel loads with a GET: a 401 ends the session; a failure leaves the list as it was.
export function useBackendList<T>(
  request: BackendRequest,
  path: string,
  itemFrom: (value: unknown) => T,
  consoleLabel: string,
  onUnauthorized: () => void,
): BackendList<T> {
  const [items, setItems] = useState<T[]>([]);
  // The panel loads both lists as soon as it exists.
  const [loading, setLoading] = useState(true);
  const unauthorized = useRef(onUnauthorized);
  unauthorized.current = onUnauthorized;

  const reload = useCallback(async () => {
    setLoading(true);
    try {
      const response = await request('GET', path);
      if (response.status === 401) {
        unauthorized.current();
        return;
      }
      setItems(listFrom(await response.json()).map(itemFrom));
    } catch (error) {
      console.error(consoleLabel, error);
    } finally {
      setLoading(false);
    }
  }, [request, path, itemFrom, consoleLabel]);

  return { items, setItems, loading, reload };
}

// Sends a change and applies it to the local list once the request completes, whatever the
// status; only a request that fails outright leaves the list alone.
export async function sendThenApply(send: () => Promise<Response>, apply: () => void, consoleLabel: string) {
  try {
    await send();
    apply();
  } catch (error) {
    console.error(consoleLabel, error);
  }
}
