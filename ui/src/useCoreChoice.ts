import { useCallback, useEffect, useState } from 'react';
import type { Unlisten } from './bridge';
import { coreErrorText } from './coreErrorText';
import { endSubscription } from './subscription';

// A choice the core keeps and announces: its event, its get command and its set command, each
// reduced to the value chosen. A source is a module constant, so that the hook reads it once.
export interface CoreChoiceSource<T> {
  follow: (show: (value: T) => void) => Promise<Unlisten>;
  read: () => Promise<T>;
  change: (wanted: T) => Promise<T>;
  readFailure: string;
  changeFailure: string;
}

export interface CoreChoice<T> {
  // The value in force, once the core has told it.
  value: T | null;
  changing: boolean;
  error: string | null;
  choose: (wanted: T) => Promise<void>;
}

// The value in force comes from the core only, by its answers and its event: a change that could
// not be saved is still in force, and the event says so while the command fails.
export function useCoreChoice<T>(source: CoreChoiceSource<T>): CoreChoice<T> {
  const [value, setValue] = useState<T | null>(null);
  const [changing, setChanging] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    const subscription = source.follow(setValue);
    // Asked once the event is subscribed, so that no change can fall between the answer and the
    // first event.
    void Promise.allSettled([subscription]).then(async () => {
      try {
        const answer = await source.read();
        if (live) setValue(answer);
      } catch (failure) {
        if (live) setError(coreErrorText(failure, source.readFailure));
      }
    });
    return () => {
      live = false;
      endSubscription(subscription);
    };
  }, [source]);

  const choose = useCallback(
    async (wanted: T) => {
      setChanging(true);
      setError(null);
      try {
        const answer = await source.change(wanted);
        setValue(answer);
      } catch (failure) {
        setError(coreErrorText(failure, source.changeFailure));
      } finally {
        setChanging(false);
      }
    },
    [source],
  );

  return { value, changing, error, choose };
}
