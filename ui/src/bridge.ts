// The only module that touches the window shell's page-side API (window.vornixShell). Views call
// these functions; unit tests replace this module with src/__mocks__/bridge.ts.
import type { AgentSettings } from './agentSettings';

export interface LoginResult {
  accessToken: string;
  refreshToken: string;
}

// Every core command the pages call, with its arguments and the result they read.
export interface Commands {
  get_settings: { args: undefined; result: AgentSettings };
  save_settings: { args: { settings: AgentSettings }; result: unknown };
  login: { args: { email: string; password: string }; result: LoginResult };
  refresh_session: { args: undefined; result: unknown };
  logout: { args: undefined; result: unknown };
  connect_obs: { args: { host: string; port: number; password: string }; result: unknown };
  disconnect_obs: { args: undefined; result: unknown };
  find_obs_settings: { args: undefined; result: ObsSettingsFound };
  disconnect_all: { args: undefined; result: unknown };
  resize_window: { args: { width: number; height: number }; result: unknown };
  get_status: { args: undefined; result: Status };
  get_credential_store_status: { args: undefined; result: CredentialStoreStatus };
  get_activity: { args: undefined; result: { entries: ActivityEntry[] } };
  get_permission_level: { args: undefined; result: { level: PermissionLevel } };
  set_permission_level: { args: { level: PermissionLevel }; result: { level: PermissionLevel } };
  get_stream_notifications: { args: undefined; result: StreamNotifications };
  set_stream_notifications: { args: StreamNotifications; result: StreamNotifications };
}

export interface StatusUpdate {
  obsConnected: boolean;
  relayConnected: boolean;
  // The proxy ("HOST:PORT") the relay is connected through; absent for a direct connection.
  relayProxy?: string;
}

export type ObsLinkState = 'idle' | 'connecting' | 'connected' | 'retrying' | 'refused';

// The OBS link's state and the OBS it is trying to reach ("" and 0 before any connection was asked for).
export interface ObsState {
  state: ObsLinkState;
  host: string;
  port: number;
  // While retrying a local OBS whose own settings have its WebSocket server switched off.
  serverOff?: boolean;
}

// What find_obs_settings took from OBS Studio's own settings (the password went to the settings,
// never here).
export interface ObsSettingsFound {
  host: string;
  port: number;
  passwordFound: boolean;
  serverEnabled: boolean;
  source: string;
  advice?: string;
}

export interface Status extends StatusUpdate {
  obsState: ObsState;
}

// Where the core keeps the secrets: in memory only when the credential store could not be
// reached or refused one of them.
export interface CredentialStoreStatus {
  reason: 'none' | 'refused' | 'unreachable';
  secretsKeptInMemoryOnly: boolean;
}

export interface VersionAvailable {
  latest_version: string;
  macos_download_link: string;
  windows_download_link: string;
}

export interface RelayError {
  code: number;
  reason?: string;
}

// What became of a request the service sent to OBS. "refused" ones were stopped here by the
// permission level and never reached OBS.
export type ActivityOutcome = 'pending' | 'answered' | 'failed' | 'not_connected' | 'dropped' | 'refused';

// One request from the service as the core logged it: never its data or OBS's answer.
export interface ActivityEntry {
  // Grows with each new entry; a settled entry comes again with the id it had while pending.
  id: number;
  // Milliseconds since the epoch.
  time: number;
  requestType: string;
  hasCorrelationId: boolean;
  outcome: ActivityOutcome;
  // OBS's time for it, fractional; null until OBS has answered.
  obsMs: number | null;
  bytesIn: number;
  bytesOut: number;
}

export type PermissionLevel = 'full_control' | 'stream_control' | 'watch_only';

// Whether the tray tells the user each time the service starts or stops the stream or a recording.
export interface StreamNotifications {
  enabled: boolean;
}

// Every core event the pages listen to, with its payload.
export interface Events {
  'status-update': StatusUpdate;
  'settings-updated': AgentSettings;
  'version-available': VersionAvailable;
  'relay-error': RelayError;
  'obs-state': ObsState;
  'credential-store-status': CredentialStoreStatus;
  activity: ActivityEntry;
  'permission-level': { level: PermissionLevel };
  'stream-notifications': StreamNotifications;
}

export interface LogRecord {
  level: number;
  message: string;
}

export type Unlisten = () => void;

interface VornixShell {
  platform: string;
  invoke(command: string, args?: object): Promise<unknown>;
  listen(event: string, handler: (delivered: { event: string; payload: unknown }) => void): Promise<Unlisten>;
  fetch(input: string, init?: RequestInit): Promise<Response>;
  openUrl(url: string): Promise<unknown>;
  onLogRecord(handler: (record: LogRecord) => void): Promise<Unlisten>;
}

declare global {
  interface Window {
    vornixShell?: VornixShell;
  }
}

function shell(): VornixShell {
  if (window.vornixShell === undefined) throw new Error('the window shell API is missing');
  return window.vornixShell;
}

type ArgsParameter<C extends keyof Commands> = Commands[C]['args'] extends undefined
  ? []
  : [args: Commands[C]['args']];

// Calls a core command; rejects with the core's error text.
export function invoke<C extends keyof Commands>(
  command: C,
  ...args: ArgsParameter<C>
): Promise<Commands[C]['result']> {
  return shell().invoke(command, args[0] ?? {}) as Promise<Commands[C]['result']>;
}

// Resolves with the function that ends the subscription.
export function listen<E extends keyof Events>(
  event: E,
  handler: (payload: Events[E]) => void,
): Promise<Unlisten> {
  return shell().listen(event, (delivered) => handler(delivered.payload as Events[E]));
}

// The page HTTP plug-in: ordinary fetch semantics, carried out by the core.
export function fetchThroughCore(url: string, init?: RequestInit): Promise<Response> {
  return shell().fetch(url, init);
}

// The operating system's name ("windows", "macos", "linux", ...), known without a round trip.
export function platformName(): string {
  return shell().platform;
}

export function openUrl(url: string): Promise<unknown> {
  return shell().openUrl(url);
}

export function onLogRecord(handler: (record: LogRecord) => void): Promise<Unlisten> {
  return shell().onLogRecord(handler);
}
