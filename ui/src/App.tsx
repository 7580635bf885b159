import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { ActivityPanel } from './activity/ActivityPanel';
import { isSignedIn } from './agentSettings';
import { AgentPage } from './agentPage';
import { Banners } from './Banners';
import { CommandCenter } from './commandCenter/CommandCenter';
import { Header } from './Header';
import { useLinkAnnouncement } from './linkAnnouncement';
import { SettingsPanel } from './settings/SettingsPanel';
import { StatusPanel } from './StatusPanel';
import { usePanelFocus } from './usePanelFocus';

const maxTargets = 3;

export function App() {
  const [page] = useState(() => new AgentPage());
  const state = useSyncExternalStore(page.subscribe, page.snapshot);
  useEffect(() => page.start(), [page]);
  // The Activity panel takes the settings' place in their column. They stay mounted, only hidden,
  // so that a half-typed field is still there when the panel closes.
  const [activityOpen, setActivityOpen] = useState(false);
  const signedIn = isSignedIn(state.settings);
  const linkNews = useLinkAnnouncement(state.links);
  const activityPanel = useRef<HTMLDivElement>(null);
  const commandCenterPanel = useRef<HTMLDivElement>(null);
  usePanelFocus(activityOpen, activityPanel);
  usePanelFocus(state.commandCenterOpen, commandCenterPanel);
  // Escape closes the panel opened last, the Activity panel, else the Command Center, wherever the
  // focus is (a control that re-renders may have left it on the page itself).
  useEffect(() => {
    const closePanelOnEscape = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      if (activityOpen) {
        setActivityOpen(false);
      } else if (state.commandCenterOpen) {
        page.toggleCommandCenter();
      }
    };
    document.addEventListener('keydown', closePanelOnEscape);
    return () => document.removeEventListener('keydown', closePanelOnEscape);
  }, [activityOpen, state.commandCenterOpen, page]);

  return (
    <div className="app">
      <Header
        profile={state.userProfile}
        obsConnected={state.links.obsConnected}
        relayConnected={state.links.relayConnected}
      />
      <div className="visually-hidden" aria-live="polite" data-testid="link-announcement">
        {linkNews}
      </div>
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
            {activityOpen && (
              <div ref={activityPanel}>
                <ActivityPanel onClose={() => setActivityOpen(false)} />
              </div>
            )}
          </div>
          {signedIn && (
            // Mounted while hidden, so that its lists load at sign-in rather than when it opens.
            <div
              ref={commandCenterPanel}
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
