// The core's settings record, as get_settings answers it and save_settings takes it.
export interface AgentSettings {
  obsHost: string;
  obsPort: number;
  obsPassword: string;
  vornixBackendUrl: string;
  accessToken: string;
  refreshToken: string;
  launchOnStartup: boolean;
}

// What the page shows until the core's settings arrive, and keeps when they never do.
export const initialSettings: AgentSettings = {
  obsHost: 'localhost',
  obsPort: 4455,
  obsPassword: '',
  vornixBackendUrl: __VORNIX_DEFAULT_BACKEND_URL__,
  accessToken: '',
  refreshToken: '',
  launchOnStartup: false,
};

export const agentVersion: string = __VORNIX_VERSION__;

export function isSignedIn(settings: AgentSettings): boolean {
  return settings.accessToken !== '';
}
