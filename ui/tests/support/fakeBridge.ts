// A stand-in for the window shell as the pages see it: scripted command answers, events emitted by
// the test, a scripted backend behind the page HTTP fetch, and a record of every call.
import type { AgentSettings } from '../../src/agentSettings';
import { initialSettings } from '../../src/agentSettings';
import type {
  ActivityEntry,
  CredentialStoreStatus,
  LogRecord,
  ObsState,
  Status,
} from '../../src/bridge';

export interface CommandCall {
  command: string;
  args: unknown;
}

export interface BackendRequestRecord {
  method: string;
  url: string;
  path: string;
  headers: Record<string, string>;
  body: unknown;
}

type CommandAnswer = (args: unknown) => unknown;
type BackendAnswer = (request: BackendRequestRecord) => Response | Promise<Response>;

export const backendOrigin = 'http://localhost:8080';

export function signedInSettings(overrides: Partial<AgentSettings> = {}): AgentSettings {
  return {
    ...initialSettings,
    vornixBackendUrl: 'ws://localhost:8080',
    accessToken: 'access-1',
    refreshToken: 'refresh-1',
    ...overrides,
  };
}

export function obsState(state: ObsState['state'], host = '', port = 0): ObsState {
  return { state, host, port };
}

// Both links down, and no OBS connection asked for: the core's state at its own start.
export const startStatus: Status = { obsConnected: false, relayConnected: false, obsState: obsState('idle') };

export const secretsInKeychain: CredentialStoreStatus = { reason: 'none', secretsKeptInMemoryOnly: false };

// A request from the service as the core logs it: by default one OBS answered.
export function activityEntry(id: number, overrides: Partial<ActivityEntry> = {}): ActivityEntry {
  return {
    id,
    time: Date.UTC(2025, 0, 15, 12, 0, 0) + id * 1000,
    requestType: 'GetVersion',
    hasCorrelationId: true,
    outcome: 'answered',
    obsMs: 1.5,
    bytesIn: 120,
    bytesOut: 480,
    ...overrides,
  };
}

export function jsonReply(status: number, body: unknown): Response {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

export function textReply(status: number, text: string): Response {
  return new Response(text, { status });
}

export class FakeBridge {
  platform = 'linux';
  calls: CommandCall[] = [];
  requests: BackendRequestRecord[] = [];
  opened: string[] = [];
  openFailure: unknown = undefined;
  // Unscripted commands answer null; get_settings answers a signed-out record, get_status the
  // core's state at its own start, get_credential_store_status secrets in the keychain,
  // get_activity an empty log; the permission level is full control and the stream notifications
  // are off until their set command changes them, which emits their event as the core does.
  private answers = this.defaultAnswers();
  private listeners = new Map<string, Set<(payload: unknown) => void>>();
  private logHandlers = new Set<(record: LogRecord) => void>();
  // The Command Center's two lists start empty; tests script anything else they need.
  private routes: { method: string; path: string; answer: BackendAnswer }[] = [
    { method: 'GET', path: '/user/obs-agent/whitelist', answer: () => jsonReply(200, { data: [] }) },
    { method: 'GET', path: '/user/profile/streaming/targets', answer: () => jsonReply(200, { data: [] }) },
  ];

  reset(): void {
    Object.assign(this, new FakeBridge());
    // The fresh answers of the kept choices act on this bridge, not on the one copied from.
    this.answers = this.defaultAnswers();
  }

  private defaultAnswers(): Map<string, CommandAnswer> {
    return new Map<string, CommandAnswer>([
      ['get_settings', () => ({ ...initialSettings })],
      ['get_status', () => ({ ...startStatus })],
      ['get_credential_store_status', () => ({ ...secretsInKeychain })],
      ['get_activity', () => ({ entries: [] })],
      ...this.keptChoice('permission_level', 'permission-level', { level: 'full_control' }),
      ...this.keptChoice('stream_notifications', 'stream-notifications', { enabled: false }),
    ]);
  }

  // A choice the core keeps: get_<name> answers it, set_<name> takes the same record, emits it as
  // `event` and answers it.
  private keptChoice(name: string, event: string, initial: unknown): [string, CommandAnswer][] {
    let kept = initial;
    return [
      [`get_${name}`, () => kept],
      [
        `set_${name}`,
        (args) => {
          kept = args;
          this.emit(event, args);
          return args;
        },
      ],
    ];
  }

  // --- scripting -------------------------------------------------------------------------------

  answer(command: string, answer: CommandAnswer): void {
    this.answers.set(command, answer);
  }

  settings(settings: AgentSettings): void {
    this.answer('get_settings', () => settings);
  }

  status(status: Status): void {
    this.answer('get_status', () => status);
  }

  // Keeps the command's answer back until the test gives it with the returned function.
  holdAnswer(command: string): (answer: unknown) => void {
    let give: (answer: unknown) => void = () => {};
    this.answer(command, () => new Promise((resolve) => (give = resolve)));
    return (answer) => give(answer);
  }

  reject(command: string, error: unknown): void {
    this.answer(command, () => Promise.reject(error));
  }

  activity(entries: ActivityEntry[]): void {
    this.answer('get_activity', () => ({ entries }));
  }

  route(method: string, path: string, answer: BackendAnswer): void {
    this.routes.unshift({ method, path, answer });
  }

  emit(event: string, payload: unknown): void {
    for (const listener of [...(this.listeners.get(event) ?? [])]) listener(payload);
  }

  emitLogRecord(record: LogRecord): void {
    for (const handler of this.logHandlers) handler(record);
  }

  // --- reading ---------------------------------------------------------------------------------

  argsOf(command: string): unknown[] {
    return this.calls.filter((call) => call.command === command).map((call) => call.args);
  }

  commandNames(): string[] {
    return this.calls.map((call) => call.command);
  }

  requestsTo(method: string, path: string): BackendRequestRecord[] {
    return this.requests.filter((request) => request.method === method && request.path === path);
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  // --- the window shell's page-side API ----------------------------------------------------------

  async invoke(command: string, args: unknown): Promise<unknown> {
    this.calls.push({ command, args });
    const answer = this.answers.get(command);
    return answer === undefined ? null : answer(args);
  }

  async listen(event: string, handler: (payload: unknown) => void): Promise<() => void> {
    // Like the shell's, a subscription holds only from when its promise resolves.
    await Promise.resolve();
    if (!this.listeners.has(event)) this.listeners.set(event, new Set());
    this.listeners.get(event)!.add(handler);
    return () => this.listeners.get(event)?.delete(handler);
  }

  async fetch(url: string, init: RequestInit = {}): Promise<Response> {
    const parsed = new URL(url);
    const request: BackendRequestRecord = {
      method: init.method ?? 'GET',
      url,
      path: parsed.pathname,
      headers: { ...(init.headers as Record<string, string> | undefined) },
      body: typeof init.body === 'string' ? JSON.parse(init.body) : null,
    };
    this.requests.push(request);
    const route = this.routes.find((candidate) => candidate.method === request.method && candidate.path === request.path);
    // An unscripted request fails like one the core could not carry out.
    if (route === undefined) throw new TypeError(`no route for ${request.method} ${request.path}`);
    return route.answer(request);
  }

  async openUrl(url: string): Promise<void> {
    if (this.openFailure !== undefined) throw this.openFailure;
    this.opened.push(url);
  }

  async onLogRecord(handler: (record: LogRecord) => void): Promise<() => void> {
    this.logHandlers.add(handler);
    return () => this.logHandlers.delete(handler);
  }
}

export const fakeBridge = new FakeBridge();
