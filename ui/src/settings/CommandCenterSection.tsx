import { Section } from './Section';

export function CommandCenterSection({ open, onToggle }: { open: boolean; onToggle: () => void }) {
  return (
    <Section title="Command Center">
      <div className="command-center-entry">
        <span className="entry-text">Manage who can control your OBS</span>
        <button type="button" className={open ? 'button-small button-small-active' : 'button-small'} onClick={onToggle}>
          ⚙ Settings
        </button>
      </div>
    </Section>
  );
}
