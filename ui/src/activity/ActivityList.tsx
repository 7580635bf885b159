import { memo } from 'react';
import type { ActivityEntry } from '../bridge';
import { formatBytes, formatClock, formatObsTime } from './activityFormat';
import type { ActivityLog } from './activityLog';
import { outcomeLooks } from './outcomeLook';

export function ActivityList({ log }: { log: ActivityLog }) {
  if (log.entries.length === 0) {
    if (log.loadError !== null) return <div className="error-box">{log.loadError}</div>;
    return <div className="note">{log.loading ? 'Loading…' : 'No requests from the service yet'}</div>;
  }
  const today = new Date().toDateString();
  return (
    <>
      {log.loadError !== null && <div className="error-box">{log.loadError}</div>}
      <ol className="activity-list" aria-label="Requests from the service">
        {log.entries.map((entry) => (
          <ActivityRow key={entry.id} entry={entry} today={today} />
        ))}
      </ol>
    </>
  );
}

// A row renders again only when its entry changes (a settled entry is a new object) or the day
// does: a busy log does not redraw 500 rows for each event.
const ActivityRow = memo(function ActivityRow({ entry, today }: { entry: ActivityEntry; today: string }) {
  const look = outcomeLooks[entry.outcome];
  return (
    <li className={`activity-row outcome-${entry.outcome}`} data-testid="activity-row" data-outcome={entry.outcome}>
      <div className="activity-main">
        <span className="activity-type" title={entry.requestType}>
          {entry.requestType}
        </span>
        <span className="outcome-chip" title={look.explanation}>
          <span className="outcome-sign" aria-hidden="true">
            {look.sign}
          </span>
          {look.label}
        </span>
      </div>
      <div className="activity-details">
        <time dateTime={new Date(entry.time).toISOString()} title={new Date(entry.time).toLocaleString()}>
          {formatClock(entry.time, today)}
        </time>
        {entry.obsMs !== null && <span title="OBS's time for it">OBS {formatObsTime(entry.obsMs)}</span>}
        <span title="The service's request">{formatBytes(entry.bytesIn)} in</span>
        {entry.bytesOut > 0 && <span title="OBS's answer">{formatBytes(entry.bytesOut)} out</span>}
        {!entry.hasCorrelationId && <span title="The service asked for no answer">no reply asked</span>}
      </div>
    </li>
  );
});
