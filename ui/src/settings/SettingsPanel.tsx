import { isSignedIn, type AgentSettings } from '../agentSettings';
import type { ObsConnection } from '../agentPage';
import type { ObsSettingsFound } from '../bridge';
import type { UserProfile } from '../userProfile';
import { AccountSection } from './AccountSection';
import { ActivitySection } from './ActivitySection';
import { CommandCenterSection } from './CommandCenterSection';
import { ObsSection } from './ObsSection';
import { PreferencesSection } from './PreferencesSection';

export interface SettingsPanelProps {
  settings: AgentSettings;
  obsConnected: boolean;
  onConnect: (connection: ObsConnection) => void;
  onDisconnectObs: () => void;
  onFindObsSettings: () => Promise<ObsSettingsFound>;
  onSave: (partial: Partial<AgentSettings>) => Promise<void>;
  onSignOut: () => Promise<void>;
  commandCenterOpen: boolean;
  onToggleCommandCenter: () => void;
  onOpenActivity: () => void;
  userProfile: UserProfile | null;
  relayBlocked: boolean;
}

export function SettingsPanel(props: SettingsPanelProps) {
  const signedIn = isSignedIn(props.settings);
  return (
    <div className="settings-panel">
      <AccountSection
        signedIn={signedIn}
        profile={props.userProfile}
        onSave={props.onSave}
        onSignOut={props.onSignOut}
      />
      <ObsSection
        settings={props.settings}
        obsConnected={props.obsConnected}
        onConnect={props.onConnect}
        onDisconnectObs={props.onDisconnectObs}
        onFindObsSettings={props.onFindObsSettings}
      />
      {signedIn && !props.relayBlocked && (
        <CommandCenterSection open={props.commandCenterOpen} onToggle={props.onToggleCommandCenter} />
      )}
      <ActivitySection onOpen={props.onOpenActivity} />
      <PreferencesSection settings={props.settings} onSave={props.onSave} />
    </div>
  );
}
