import { Section } from './Section';

export function ActivitySection({ onOpen }: { onOpen: () => void }) {
  return (
    <Section title="Remote Activity">
      <div className="activity-entry">
        <span className="entry-text">See what the service does with your OBS, and limit it</span>
        <button type="button" className="button-small" onClick={onOpen}>
          ☰ Activity
        </button>
      </div>
    </Section>
  );
}
