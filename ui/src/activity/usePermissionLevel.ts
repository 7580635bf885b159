import { useCallback, useEffect, useState } from 'react';
import { invoke, listen, type PermissionLevel } from '../bridge';
import { coreErrorText } from '../coreErrorText';
import { endSubscription } from '../subscription';

export interface PermissionLevelControl {
  // The level in force, once the core has told it.
  level: PermissionLevel | null;
  changing: boolean;
  error: string | null;
  choose: (level: PermissionLevel) => Promise<void>;
}

// The level in force comes from the core only, by its answers and its "permission-level" event:
// a change that could not be saved is still in force, and the event says so.
export function usePermissionLevel(): PermissionLevelControl {
  const [level, setLevel] = useState<PermissionLevel | null>(null);
  const [changing, setChanging] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    const subscription = listen('permission-level', (payload) => setLevel(payload.level));
    void Promise.allSettled([subscription]).then(async () => {
      try {
        const answer = await invoke('get_permission_level');
        if (live) setLevel(answer.level);
      } catch (failure) {
        if (live) setError(coreErrorText(failure, 'The permission level could not be read.'));
      }
    });
    return () => {
      live = false;
      endSubscription(subscription);
    };
  }, []);

  const choose = useCallback(async (wanted: PermissionLevel) => {
    setChanging(true);
    setError(null);
    try {
      const answer = await invoke('set_permission_level', { level: wanted });
      setLevel(answer.level);
    } catch (failure) {
      setError(coreErrorText(failure, 'The permission level could not be changed.'));
    } finally {
      setChanging(false);
    }
  }, []);

  return { level, changing, error, choose };
}
