import type { Unlisten } from './bridge';

// Ends a subscription to a core event whenever it has started.
export function endSubscription(subscription: Promise<Unlisten>): void {
  subscription.then(
    (unlisten) => unlisten(),
    () => {
      // A subscription that never started has nothing to end.
    },
  );
}
