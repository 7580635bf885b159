import { useEffect, useState, useSyncExternalStore } from 'react';
import { ActivityPanel } from './activity/ActivityPanel';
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
  // The Activity panel takes the settings' place in their column. They stay mounted, only hidden,
  // so that a half-typed field is still there when the panel closes.
  const [activityOpen, setActivityOpen] = useState(false);
  const signedIn = isSignedIn(state.settings);

  return (
    <div className="app">
      <Header
        profile={state.userProfile}
        obsConnected={state.links.obsConnected}
        relayConnected={state.links.relayConnected}
      />
      <main className="app-main">
        <Banners
          relayBlockCode={state.relayBlockCode}
          updateNotice={state.updateNotice}
          secretsNotice={state.secretsNotice}
          onDownloadUpdate={() => page.downloadUpdate()}
        />
        <StatusPanel
          obsConnected={state.links.obsConnected}
          relayConnected={state.links.relayConnected}
          relayProxy={state.links.relayProxy}
          obsState={state.links.obsState}
        />
        <div className="body">
          <div className="column settings-column">
            <div hidden={activityOpen}>
              <SettingsPanel
                settings={state.settings}
                obsConnected={state.links.obsConnected}
                onConnect={(connection) => page.connectObs(connection)}
                onDisconnectObs={() => page.disconnectObs()}
                onFindObsSettings={() => page.findObsSettings()}
                onSave={(partial) => page.save(partial)}
                onSignOut={() => page.signOut()}
                commandCenterOpen={state.commandCenterOpen}
                onToggleCommandCenter={page.toggleCommandCenter}
                onOpenActivity={() => setActivityOpen(true)}
                userProfile={state.userProfile}
                relayBlocked={state.relayBlockCode === 403}
              />
            </div>
            {activityOpen && <ActivityPanel onClose={() => setActivityOpen(false)} />}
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
      </main>
    </div>
  );
}
