// The real agent (the test build, carrying tests/e2e/page) started with folders of its own,
// and its page reached over the web engine's debugging protocol.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

import { trayIcon } from './desktop.mjs';
import { eventually } from './process.mjs';

// Chromium 102 has no Element.checkVisibility, which Playwright's actionability checks call.
function polyfillCheckVisibility() {
  if (Element.prototype.checkVisibility) return;
  Element.prototype.checkVisibility = function checkVisibility() {
    const style = getComputedStyle(this);
    return style.display !== 'none' && style.visibility !== 'hidden' && this.getClientRects().length > 0;
  };
}

export async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// The folders an agent reads and writes: home, data, config, cache, state and runtime.
export class AgentFolders {
  constructor() {
    this.root = mkdtempSync(join(tmpdir(), 'vornix-e2e-agent-'));
    for (const name of ['data', 'config', 'cache', 'state']) mkdirSync(join(this.root, name));
    mkdirSync(join(this.root, 'runtime'), { mode: 0o700 });
  }

  get environment() {
    return {
      HOME: this.root,
      XDG_DATA_HOME: join(this.root, 'data'),
      XDG_CONFIG_HOME: join(this.root, 'config'),
      XDG_CACHE_HOME: join(this.root, 'cache'),
      XDG_STATE_HOME: join(this.root, 'state'),
      XDG_RUNTIME_DIR: join(this.root, 'runtime'),
    };
  }

  path(...parts) {
    return join(this.root, ...parts);
  }

  read(...parts) {
    return readFileSync(this.path(...parts), 'utf8');
  }

  // A whole settings record, signed out and pointed at the dev backend, with `changes` over it.
  writeSettings(changes = {}) {
    const settings = {
      obsHost: 'localhost',
      obsPort: 4455,
      obsPassword: '',
      vornixBackendUrl: 'ws://localhost:8080',
      accessToken: '',
      refreshToken: '',
      launchOnStartup: false,
      ...changes,
    };
    mkdirSync(this.path('data', 'com.vornix.agent'), { recursive: true });
    writeFileSync(this.path('data', 'com.vornix.agent', 'settings.json'), JSON.stringify(settings, null, 2));
  }

  remove() {
    rmSync(this.root, { recursive: true, force: true });
  }
}

export class RunningAgent {
  constructor(child, debugPort) {
    this.child = child;
    this.debugPort = debugPort;
    this.stdout = '';
    this.stderr = '';
    child.stdout.on('data', (chunk) => { this.stdout += chunk; });
    child.stderr.on('data', (chunk) => { this.stderr += chunk; });
    this.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  }

  // Starts the agent and waits until its page has loaded and subscribed to the events, and its
  // tray icon (which follows the pages) has docked: until then the icon's window is a top-level
  // one that could be taken for the main window.
  // `environment` adds to or replaces the agent's environment variables.
  static async start(folders, args = [], program = process.env.VORNIX_AGENT_E2E, environment = {}) {
    const debugPort = await freePort();
    const child = spawn(program, args, {
      env: {
        ...process.env,
        ...folders.environment,
        QTWEBENGINE_DISABLE_SANDBOX: '1',
        QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${debugPort}`,
        QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu',
        ...environment,
      },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    const agent = new this(child, debugPort);
    await agent.connect();
    await eventually(trayIcon, 'the tray icon');
    return agent;
  }

  async connect() {
    this.browser = await eventually(async () => {
      try {
        return await chromium.connectOverCDP(`http://127.0.0.1:${this.debugPort}`, { noDefaults: true });
      } catch {
        return undefined;
      }
    }, `the agent's debugging port\n${this.stderr}`);
    this.page = await eventually(
      () => this.browser.contexts().flatMap((context) => context.pages())
        .find((page) => page.url().startsWith('vornix-app://')),
      'the agent\'s page');
    await this.pageLoaded();
    await this.page.evaluate(polyfillCheckVisibility);
  }

  // The test page says when it has loaded and subscribed to the events.
  async pageLoaded() {
    await eventually(() => this.page.evaluate(() => window.pageReady === true).catch(() => false), 'the page');
  }

  // A core command through the bridge: { value } or { error }.
  async invoke(command, args) {
    return this.page.evaluate(
      ([name, values]) => window.vornixShell.invoke(name, values).then((value) => ({ value }), (error) => ({ error })),
      [command, args]);
  }

  // The page's fetch through the page HTTP plug-in: { status, headers, body } or { error }.
  async fetch(url, init = {}) {
    return this.page.evaluate(async ([target, options]) => {
      try {
        const response = await window.vornixShell.fetch(target, options);
        return { status: response.status, headers: [...response.headers], body: await response.text() };
      } catch (error) {
        return { error: `${error.name}: ${error.message}` };
      }
    }, [url, init]);
  }

  events(name) {
    return this.page.evaluate((event) => window.receivedEvents.filter((e) => e.event === event), name);
  }

  async stop() {
    if (this.browser) await this.browser.close().catch(() => {});
    if (this.child.exitCode === null && this.child.signalCode === null) this.child.kill('SIGTERM');
    return this.exited;
  }
}
