import { useEffect, useReducer } from 'react';
import { invoke, listen } from '../bridge';
import { coreErrorText } from '../coreErrorText';
import { endSubscription } from '../subscription';
import { initialActivityLog, nextActivityLog, type ActivityLog } from './activityLog';

// The core's log of requests from the service, followed while the view is there.
export function useActivityLog(): ActivityLog {
  const [log, change] = useReducer(nextActivityLog, initialActivityLog);
  useEffect(() => {
    let shown = true;
    const subscription = listen('activity', (entry) => change({ kind: 'entry', entry }));
    // Asked once the event is subscribed, so that no entry can fall between the answer and the
    // first event.
    void Promise.allSettled([subscription]).then(async () => {
      try {
        const { entries } = await invoke('get_activity');
        if (shown) change({ kind: 'loaded', entries });
      } catch (failure) {
        if (shown) change({ kind: 'load-failed', message: coreErrorText(failure, 'The activity could not be read.') });
      }
    });
    return () => {
      shown = false;
      endSubscription(subscription);
    };
  }, []);
  return log;
}
