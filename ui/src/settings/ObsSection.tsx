import { useEffect, useState } from 'react';
import type { AgentSettings } from '../agentSettings';
import type { ObsConnection } from '../agentPage';
import type { ObsSettingsFound } from '../bridge';
import { coreErrorText } from '../coreErrorText';
import { Section } from './Section';

interface ObsSectionProps {
  settings: AgentSettings;
  obsConnected: boolean;
  onConnect: (connection: ObsConnection) => void;
  onDisconnectObs: () => void;
  onFindObsSettings: () => Promise<ObsSettingsFound>;
}

// What the last "Find OBS settings" came to, for the line under the button.
interface FindingNote {
  text: string;
  isError: boolean;
}

function noteOf(found: ObsSettingsFound): FindingNote {
  const password = found.passwordFound ? 'with its password' : 'without a password';
  if (!found.serverEnabled) return { text: found.advice ?? '', isError: true };
  return { text: `Found port ${found.port} ${password} in ${found.source}.`, isError: false };
}

// The fields are not saved here: the core stores them when a connection succeeds, and they show
// the stored values again whenever the settings change.
export function ObsSection({ settings, obsConnected, onConnect, onDisconnectObs, onFindObsSettings }: ObsSectionProps) {
  const [note, setNote] = useState<FindingNote | null>(null);
  const findObsSettings = () => {
    onFindObsSettings().then(
      (found) => setNote(noteOf(found)),
      (error: unknown) => setNote({ text: coreErrorText(error, 'OBS settings could not be read'), isError: true }),
    );
  };
  const [host, setHost] = useState(settings.obsHost);
  const [port, setPort] = useState(String(settings.obsPort));
  const [password, setPassword] = useState(settings.obsPassword);
  useEffect(() => {
    setHost(settings.obsHost);
    setPort(String(settings.obsPort));
    setPassword(settings.obsPassword);
  }, [settings]);

  return (
    <Section title="OBS Settings">
      <div className="field-row">
        <label className="field host-field">
          <span className="label">Host</span>
          <input type="text" placeholder="localhost" value={host} onChange={(event) => setHost(event.target.value)} />
        </label>
        <label className="field port-field">
          <span className="label">Port</span>
          <input type="number" placeholder="4455" value={port} onChange={(event) => setPort(event.target.value)} />
        </label>
      </div>
      <label className="field">
        <span className="label">Password</span>
        <input
          type="password"
          placeholder="Leave empty if none"
          value={password}
          onChange={(event) => setPassword(event.target.value)}
        />
      </label>
      <button type="button" className="button-outline full-width find-obs-settings" onClick={findObsSettings}>
        Find OBS settings
      </button>
      {note !== null && (
        <div className={note.isError ? 'field-note field-note-error' : 'field-note'} data-testid="obs-settings-note">
          {note.text}
        </div>
      )}
      {obsConnected ? (
        <button type="button" className="button-outline full-width" onClick={onDisconnectObs}>
          Disconnect OBS
        </button>
      ) : (
        // An empty port is 0; text that is no number travels as null and the bridge refuses it.
        <button
          type="button"
          className="button-primary full-width"
          onClick={() => onConnect({ host, port: Number(port), password })}
        >
          Connect OBS
        </button>
      )}
    </Section>
  );
}
