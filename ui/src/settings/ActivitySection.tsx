import { permissionLevelName } from '../activity/permissionLevels';
import { usePermissionLevel } from '../activity/usePermissionLevel';
import { Section } from './Section';

// The way into the Activity panel, naming the level in force so that it is seen without opening
// it. Until the core has told the level, and if it cannot, the entry names none.
export function ActivitySection({ onOpen }: { onOpen: () => void }) {
  const { value: level } = usePermissionLevel();
  return (
    <Section title="Remote Activity">
      <div className="activity-entry">
        <div className="entry-text">
          See what the service does with your OBS, and limit it
          {level !== null && <span className="entry-detail">Permission level: {permissionLevelName(level)}</span>}
        </div>
        <button type="button" className="button-small" onClick={onOpen}>
          ☰ Activity
        </button>
      </div>
    </Section>
  );
}
