import { useEffect, useState } from 'react';
import type { AgentSettings } from '../agentSettings';
import { Section } from './Section';

interface PreferencesSectionProps {
  settings: AgentSettings;
  onSave: (partial: Partial<AgentSettings>) => Promise<void>;
}

export function PreferencesSection({ settings, onSave }: PreferencesSectionProps) {
  const [launchOnStartup, setLaunchOnStartup] = useState(settings.launchOnStartup);
  useEffect(() => setLaunchOnStartup(settings.launchOnStartup), [settings]);

  function change(checked: boolean) {
    setLaunchOnStartup(checked);
    onSave({ launchOnStartup: checked }).catch((error: unknown) =>
      console.error('[App] save_settings failed', error),
    );
  }

  return (
    <Section title="Preferences">
      <label className="checkbox-row">
        <input type="checkbox" checked={launchOnStartup} onChange={(event) => change(event.target.checked)} />
        <span>Launch on startup</span>
      </label>
    </Section>
  );
}
