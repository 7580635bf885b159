import { useEffect, useState, useSyncExternalStore } from 'react';
import { isSignedIn } from './agentSettings';
import { AgentPage } from './agentPage';
import { Banners } from './Banners';
import { CommandCenter } from './commandCenter/CommandCenter';
import { Header } from './Header';
import { SettingsPanel } from './settings/SettingsPanel';
import { StatusPanel } from './StatusPanel';

const maxTargets = 3;

export function App() {
  const [page] = useState(() => new AgentPage());
  const state = useSyncExternalStore(page.subscribe, page.snapshot);
  useEffect(() => page.start(), [page]);
  const signedIn = isSignedIn(state.settings);

  return (
    <div className="app">
      <Header
        profile={state.userProfile}
        obsConnected={state.links.obsConnected}
        relayConnected={state.links.relayConnected}
      />
      <Banners
        relayBlockCode={state.relayBlockCode}
        updateNotice={state.updateNotice}
        secretsNotice={state.secretsNotice}
        onDownloadUpdate={() => page.downloadUpdate()}
      />
      <StatusPanel
        obsConnected={state.links.obsConnected}
        relayConnected={state.links.relayConnected}
        obsState={state.links.obsState}
      />
      <div className="body">
        <div className="column settings-column">
          <SettingsPanel
            settings={state.settings}
            obsConnected={state.links.obsConnected}
            onConnect={(connection) => page.connectObs(connection)}
            onDisconnectObs={() => page.disconnectObs()}
            onSave={(partial) => page.save(partial)}
            onSignOut={() => page.signOut()}
            commandCenterOpen={state.commandCenterOpen}
            onToggleCommandCenter={page.toggleCommandCenter}
            userProfile={state.userProfile}
            relayBlocked={state.relayBlockCode === 403}
          />
        </div>
        {signedIn && (
          // Mounted while hidden, so that its lists load at sign-in rather than when it opens.
          <div
            className="column command-center-column"
            data-testid="command-center-column"
            style={state.commandCenterOpen ? undefined : { display: 'none' }}
          >
            <CommandCenter
              backendUrl={state.settings.vornixBackendUrl}
              accessToken={state.settings.accessToken}
              onClose={page.toggleCommandCenter}
              onUnauthorized={page.signOutLocally}
              maxTargets={maxTargets}
            />
          </div>
        )}
      </div>
    </div>
  );
}
