import { Section } from '../settings/Section';
import { ActivityList } from './ActivityList';
import { PermissionLevelSelector } from './PermissionLevelSelector';
import { StreamNotificationsSwitch } from './StreamNotificationsSwitch';
import { useActivityLog } from './useActivityLog';
import { usePermissionLevel } from './usePermissionLevel';
import { useStreamNotifications } from './useStreamNotifications';

// What the service asked of OBS and what became of it, under the level that limits it and the
// choice to hear when it starts or stops the stream or a recording.
// It loads when it opens and follows the core's events while it is open.
export function ActivityPanel({ onClose }: { onClose: () => void }) {
  const log = useActivityLog();
  const permission = usePermissionLevel();
  const notifications = useStreamNotifications();
  return (
    <div className="activity-panel" data-testid="activity-panel">
      <div className="panel-header">
        <button type="button" className="back-button" onClick={onClose} aria-label="Back">
          ←
        </button>
        <h2 className="panel-title">Activity</h2>
      </div>
      <div className="divider" />
      <p className="panel-note">
        What the Vornix service asks of your OBS. Only the kind of each request is kept here, never what it carries.
      </p>
      <Section title="Permission level" className="permission-level-section">
        <PermissionLevelSelector control={permission} />
      </Section>
      <Section title="Notifications" className="notifications-section">
        <StreamNotificationsSwitch control={notifications} />
      </Section>
      <Section title="Recent requests" className="activity-requests">
        <ActivityList log={log} />
      </Section>
    </div>
  );
}
