import type { ActivityEntry } from '../bridge';

// As many as the core keeps: the page shows no more than it could load again.
export const activityLogCapacity = 500;

// The requests the Activity view shows, newest first, and how loading them went.
export interface ActivityLog {
  entries: ActivityEntry[];
  loading: boolean;
  loadError: string | null;
}

export type ActivityLogChange =
  | { kind: 'entry'; entry: ActivityEntry }
  | { kind: 'loaded'; entries: ActivityEntry[] }
  | { kind: 'load-failed'; message: string };

export const initialActivityLog: ActivityLog = { entries: [], loading: true, loadError: null };

export function nextActivityLog(log: ActivityLog, change: ActivityLogChange): ActivityLog {
  switch (change.kind) {
    case 'entry':
      return { ...log, entries: mergeEntries(log.entries, [change.entry]) };
    case 'loaded':
      return { entries: mergeEntries(log.entries, change.entries), loading: false, loadError: null };
    case 'load-failed':
      return { ...log, loading: false, loadError: change.message };
  }
}

// Lays entries over the list by id. The view listens before it loads, so the loaded list and the
// events overlap in both orders: an entry only ever goes from pending to its outcome, and a
// pending copy that arrives late never takes the outcome back.
export function mergeEntries(entries: ActivityEntry[], incoming: ActivityEntry[]): ActivityEntry[] {
  const byId = new Map(entries.map((entry) => [entry.id, entry]));
  for (const entry of incoming) {
    const known = byId.get(entry.id);
    if (known !== undefined && known.outcome !== 'pending' && entry.outcome === 'pending') continue;
    byId.set(entry.id, entry);
  }
  // The core numbers its entries in the order they came, which is also their time order.
  return [...byId.values()].sort((a, b) => b.id - a.id).slice(0, activityLogCapacity);
}
