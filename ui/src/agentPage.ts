import { initialSettings, type AgentSettings } from './agentSettings';
import {
  invoke,
  listen,
  openUrl,
  platformName,
  type CredentialStoreStatus,
  type ObsSettingsFound,
  type ObsState,
  type RelayError,
  type StatusUpdate,
  type VersionAvailable,
} from './bridge';
import { fetchProfile } from './fetchProfile';
import { initialLinks, nextLinks, type Links, type LinksChange } from './links';
import { clearCachedProfile, isCacheStale, readCachedProfile, writeCachedProfile } from './profileCache';
import { relayErrorResponse, type RelayBlockCode } from './relayError';
import { secretsNoticeOf, type SecretsNotice } from './secretsNotice';
import { endSubscription } from './subscription';
import type { UserProfile } from './userProfile';

export const columnWidth = 504;
export const windowHeight = 816;

export interface UpdateNotice {
  version: string;
  macosLink: string;
  windowsLink: string;
}

export interface PageState {
  settings: AgentSettings;
  links: Links;
  commandCenterOpen: boolean;
  userProfile: UserProfile | null;
  relayBlockCode: RelayBlockCode | null;
  updateNotice: UpdateNotice | null;
  secretsNotice: SecretsNotice | null;
}

export interface ObsConnection {
  host: string;
  port: number;
  password: string;
}

const initialPageState: PageState = {
  settings: initialSettings,
  links: initialLinks,
  commandCenterOpen: false,
  userProfile: null,
  relayBlockCode: null,
  updateNotice: null,
  secretsNotice: null,
};

// The main window's state and everything that changes it: the core's events, the results of
// commands and of the profile request. The view subscribes and renders; nothing here touches
// the DOM, and every action reads the state current when it runs.
export class AgentPage {
  private state: PageState = initialPageState;
  private readonly observers = new Set<() => void>();

  readonly subscribe = (observer: () => void): (() => void) => {
    this.observers.add(observer);
    return () => this.observers.delete(observer);
  };

  readonly snapshot = (): PageState => this.state;

  // Page start: the cached profile, the core's settings, the six events, and the links' state and
  // where the secrets are kept, asked only once the events are subscribed so that no change can
  // fall between the answer and the first event. Answers the function that ends the subscriptions.
  start(): () => void {
    const cached = readCachedProfile();
    if (cached.profile !== null) this.update({ userProfile: cached.profile });
    invoke('get_settings').then(
      (settings) => {
        this.update({ settings });
        if (settings.accessToken !== '' && isCacheStale(cached, Date.now())) {
          void this.loadProfile(settings.accessToken, settings.vornixBackendUrl);
        }
      },
      (error: unknown) => console.error('[App] get_settings failed', error),
    );
    const subscriptions = [
      listen('status-update', (payload) => this.onStatusUpdate(payload)),
      listen('settings-updated', (payload) => this.update({ settings: payload })),
      listen('version-available', (payload) => this.onVersionAvailable(payload)),
      listen('relay-error', (payload) => this.onRelayError(payload)),
      listen('obs-state', (payload) => this.onObsState(payload)),
      listen('credential-store-status', (payload) => this.onCredentialStoreStatus(payload)),
    ];
    void Promise.allSettled(subscriptions).then(() => {
      void this.loadStatus();
      void this.loadCredentialStoreStatus();
    });
    return () => subscriptions.forEach((subscription) => endSubscription(subscription));
  }

  // Lays the partial over the settings, shows and saves them; rejects when saving fails, and
  // then neither fetches the profile nor forgets it.
  async save(partial: Partial<AgentSettings>): Promise<void> {
    const before = this.state.settings;
    const settings = { ...before, ...partial };
    this.update({ settings });
    await invoke('save_settings', { settings });
    if (partial.accessToken !== undefined && partial.accessToken !== '' && before.accessToken === '') {
      void this.loadProfile(partial.accessToken, settings.vornixBackendUrl);
    }
    if (partial.accessToken === '') {
      this.forgetProfile();
      if (this.state.commandCenterOpen) {
        this.update({ commandCenterOpen: false });
        resizeWindow(columnWidth);
      }
    }
  }

  // The "Sign out" button. A failing disconnect stops it before the tokens are cleared.
  async signOut(): Promise<void> {
    try {
      await invoke('logout');
    } catch {
      // The backend session may already be gone; signing out here goes on regardless.
    }
    await invoke('disconnect_all');
    await this.save({ accessToken: '', refreshToken: '' });
  }

  // The forced sign-out after the backend refused the session. Leaves the panel flag and the
  // window size as they are, so the panel comes back with the next sign-in.
  readonly signOutLocally = (): void => {
    this.forgetProfile();
    const settings = { ...this.state.settings, accessToken: '', refreshToken: '' };
    this.update({ settings });
    invoke('save_settings', { settings }).catch((error: unknown) =>
      console.error('[App] save_settings failed', error),
    );
    invoke('disconnect_all').catch((error: unknown) => console.error('[App] disconnect_all failed', error));
  };

  readonly toggleCommandCenter = (): void => {
    const commandCenterOpen = !this.state.commandCenterOpen;
    this.update({ commandCenterOpen });
    resizeWindow(commandCenterOpen ? 2 * columnWidth : columnWidth);
  };

  connectObs(connection: ObsConnection): void {
    invoke('connect_obs', { ...connection }).catch((error: unknown) =>
      console.error('[App] connect_obs failed', error),
    );
  }

  // OBS's port and password from OBS Studio's own settings: the core stores them, and the fields
  // show them through "settings-updated".
  findObsSettings(): Promise<ObsSettingsFound> {
    return invoke('find_obs_settings');
  }

  disconnectObs(): void {
    invoke('disconnect_obs').catch((error: unknown) => console.error('[App] disconnect_obs failed', error));
  }

  downloadUpdate(): void {
    const platform = platformName();
    const notice = this.state.updateNotice;
    const link = (platform === 'windows' ? notice?.windowsLink : notice?.macosLink) ?? '';
    console.info('[Update] platform:', platform, 'link:', link);
    if (link === '') {
      console.warn('[Update] no download link available for platform:', platform);
      return;
    }
    openUrl(link).catch((error: unknown) => console.error('[Update] open failed:', error));
  }

  private async loadProfile(token: string, backendUrl: string): Promise<void> {
    const outcome = await fetchProfile(token, backendUrl);
    if (outcome.kind === 'fetched') {
      this.update({ userProfile: outcome.profile });
      writeCachedProfile(outcome.profile, Date.now());
    } else if (outcome.kind === 'unauthorized') {
      this.signOutLocally();
    }
  }

  private async loadStatus(): Promise<void> {
    try {
      const status = await invoke('get_status');
      this.changeLinks({ kind: 'status-answer', status });
    } catch (error) {
      // A core without get_status: the rows wait for the first status-update, as they always did.
      console.error('[App] get_status failed', error);
    }
  }

  private async loadCredentialStoreStatus(): Promise<void> {
    try {
      this.onCredentialStoreStatus(await invoke('get_credential_store_status'));
    } catch (error) {
      // A core without the command: the notice waits for the first credential-store-status.
      console.error('[App] get_credential_store_status failed', error);
    }
  }

  private onCredentialStoreStatus(status: CredentialStoreStatus): void {
    this.update({ secretsNotice: secretsNoticeOf(status) });
  }

  // Only this event clears the blocking banner: get_status's answer may predate the refusal.
  private onStatusUpdate(update: StatusUpdate): void {
    this.update({
      links: nextLinks(this.state.links, { kind: 'status-update', update }),
      ...(update.relayConnected === true ? { relayBlockCode: null } : {}),
    });
  }

  private onObsState(obsState: ObsState): void {
    this.changeLinks({ kind: 'obs-state', obsState });
  }

  private changeLinks(change: LinksChange): void {
    this.update({ links: nextLinks(this.state.links, change) });
  }

  private onVersionAvailable(version: VersionAvailable): void {
    this.update({
      updateNotice: {
        version: version.latest_version,
        macosLink: version.macos_download_link,
        windowsLink: version.windows_download_link,
      },
    });
  }

  private onRelayError(error: RelayError): void {
    const response = relayErrorResponse(error.code);
    if (response.kind === 'renew-session') {
      invoke('refresh_session').catch(() => this.signOutLocally());
    } else if (response.kind === 'block') {
      this.update({ relayBlockCode: response.code });
    }
  }

  private forgetProfile(): void {
    this.update({ userProfile: null });
    clearCachedProfile();
  }

  private update(change: Partial<PageState>): void {
    this.state = { ...this.state, ...change };
    this.observers.forEach((observer) => observer());
  }
}

function resizeWindow(width: number): void {
  invoke('resize_window', { width, height: windowHeight }).catch((error: unknown) =>
    console.error('[App] resize_window failed', error),
  );
}
