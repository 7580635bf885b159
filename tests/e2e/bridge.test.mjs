// The pages' road into the core: commands, events, the page HTTP plug-in, the assets, the
// private origin and the log file, with the real agent and the dev backend.
import assert from 'node:assert/strict';
import { createServer } from 'node:net';
import { after, before, describe, it } from 'node:test';

import { AgentFolders, RunningAgent } from './support/agent.mjs';
import { DevBackend, backendUrl, demoEmail } from './support/dev_backend.mjs';
import { eventually, sleep } from './support/process.mjs';

const literally = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const agentExec = () => `Exec="${literally(process.env.VORNIX_AGENT_E2E)}"`;

describe('the bridge between the pages and the core', () => {
  let folders;
  let agent;
  let backend;

  before(async () => {
    backend = await DevBackend.start();
    folders = new AgentFolders();
    agent = await RunningAgent.start(folders);
  });

  after(async () => {
    const exit = await agent?.stop();
    await backend?.stop();
    folders?.remove();
    assert.deepEqual(exit, { code: 0, signal: null }, 'SIGTERM ends the agent cleanly');
  });

  it('tells the page the platform without a round trip', async () => {
    assert.equal(await agent.page.evaluate(() => window.vornixShell.platform), 'linux');
    assert.equal(await agent.page.evaluate(() => document.getElementById('root').textContent), 'ready on linux');
  });

  it('answers a command with its result', async () => {
    assert.deepEqual(await agent.invoke('get_settings'), {
      value: {
        obsHost: 'localhost', obsPort: 4455, obsPassword: '', vornixBackendUrl: 'wss://api.vornix.io',
        accessToken: '', refreshToken: '', launchOnStartup: false,
      },
    });
  });

  it('rejects with the argument error and keeps the window as it is', async () => {
    const width = await agent.page.evaluate(() => window.innerWidth);
    assert.equal(width, 504);
    for (const bad of [-1, 504.5, '1008']) {
      assert.deepEqual(await agent.invoke('resize_window', { width: bad, height: 816 }), {
        error: "resize_window: argument 'width': expected an integer from 0 to 4294967295",
      });
    }
    await sleep(300);
    assert.equal(await agent.page.evaluate(() => window.innerWidth), 504);
  });

  it('rejects with the core\'s error when the arguments\' text is not JSON to the core', async () => {
    // JSON.stringify writes a lone surrogate as an escape that names no character: the window
    // passes the text on as the page gave it, and the core says why it cannot read it.
    const answer = await agent.page.evaluate(() => window.vornixShell
      .invoke('resize_window', { width: String.fromCharCode(0xd800), height: 816 })
      .then((value) => ({ value }), (error) => ({ error })));
    assert.deepEqual(answer, { error: 'resize_window: invalid arguments: malformed JSON at byte 17' });
  });

  it('resizes the window in logical pixels', async () => {
    assert.deepEqual(await agent.invoke('resize_window', { width: 1008, height: 816 }), { value: null });
    await eventually(() => agent.page.evaluate(() => window.innerWidth === 1008 && window.innerHeight === 816),
                     'the wider window');
    assert.deepEqual(await agent.invoke('resize_window', { width: 504, height: 816 }), { value: null });
    await eventually(() => agent.page.evaluate(() => window.innerWidth === 504), 'the narrow window');
  });

  it('rejects a command nobody handles', async () => {
    assert.deepEqual(await agent.invoke('launch_missiles'), { error: "unknown command 'launch_missiles'" });
    assert.deepEqual(await agent.invoke('Get_settings'), { error: "unknown command 'Get_settings'" });
  });

  it('delivers the core\'s events to the page', async () => {
    assert.deepEqual(await agent.invoke('disconnect_obs'), { value: null });
    await eventually(async () => (await agent.events('status-update')).length > 0, 'status-update');
    assert.deepEqual(await agent.events('obs-status'), [{ event: 'obs-status', payload: { connected: false } }]);
    assert.deepEqual(await agent.events('status-update'), [
      { event: 'status-update', payload: { obsConnected: false, relayConnected: false } },
    ]);
  });

  it('fetches inside the scope with the core, with ordinary fetch semantics', async () => {
    const login = await agent.fetch(`${backendUrl}/user/auth/login`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ email: demoEmail, password: backend.demoPassword }),
    });
    assert.equal(login.status, 200, JSON.stringify(login));
    assert.ok(login.headers.some(([name, value]) => name === 'content-type' && value.startsWith('application/json')));
    const { access_token: accessToken } = JSON.parse(login.body);

    const profile = await agent.fetch(`${backendUrl}/user/profile`, { headers: { Authorization: `Bearer ${accessToken}` } });
    assert.equal(profile.status, 200);
    assert.equal(JSON.parse(profile.body).data.email, demoEmail);

    // Any status resolves; only a failure to connect rejects.
    const refused = await agent.fetch(`${backendUrl}/user/profile`);
    assert.equal(refused.status, 401);
    const wrongPassword = await agent.fetch(`${backendUrl}/user/auth/login`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ email: demoEmail, password: 'not-it' }),
    });
    assert.equal(wrongPassword.status, 401);
  });

  it('refuses a fetch outside the scope before any traffic', async () => {
    let connections = 0;
    const bystander = createServer((socket) => { connections += 1; socket.destroy(); });
    await new Promise((resolve) => bystander.listen(8081, '127.0.0.1', resolve));
    try {
      for (const url of ['http://localhost:8081/user/profile', 'http://api.vornix.io/user/profile',
                         'http://127.0.0.1:8081/user/profile']) {
        const answer = await agent.fetch(url);
        assert.equal(answer.error, `TypeError: fetch refused: '${url}' is outside the URLs the pages may fetch`);
      }
      assert.equal(connections, 0);
    } finally {
      await new Promise((resolve) => bystander.close(resolve));
    }
  });

  it('opens only http and https URLs', async () => {
    const opened = await agent.page.evaluate(
      () => window.vornixShell.openUrl('file:///etc/passwd').then(() => 'opened', (error) => error));
    assert.equal(opened, 'only http and https URLs can be opened');
  });

  it('serves the embedded pages by the asset lookup', async () => {
    const get = (path) => agent.page.evaluate((target) => new Promise((resolve) => {
      const request = new XMLHttpRequest();
      request.open('GET', target);
      request.onload = () => resolve({ type: request.getResponseHeader('content-type'), text: request.responseText });
      request.onerror = () => resolve({ error: true });
      request.send();
    }), path);

    const styleSheet = await get('/assets/page.css?v=2');
    assert.equal(styleSheet.type, 'text/css');
    assert.match(styleSheet.text, /^body \{/);
    const skeleton = await get('/settings/obs/advanced');
    assert.equal(skeleton.type, 'text/html');
    assert.match(skeleton.text, /<main id="root"><\/main>/);
    assert.match((await get('/guide')).text, /guide page/);
  });

  it('keeps the window on the private origin', async () => {
    await agent.page.evaluate((url) => { window.location.href = url; }, `${backendUrl}/user/profile`);
    await agent.page.evaluate(() => {
      const frame = document.createElement('iframe');
      frame.src = 'http://localhost:8080/user/profile';
      document.body.append(frame);
    });
    await sleep(500);
    assert.equal(agent.page.url(), 'vornix-app://localhost/index.html');
    assert.deepEqual(agent.page.frames().map((frame) => frame.url()).filter((url) => url.startsWith('http')), []);
    assert.equal(await agent.page.evaluate(() => window.pageReady), true, 'the same document');
  });

  it('registers itself with the desktop as the handler of vornix links', async () => {
    const entry = folders.read('data', 'applications', 'com.vornix.agent.desktop');
    assert.match(entry, new RegExp(`^${agentExec()} %u$`, 'm'));
    assert.match(entry, /^MimeType=x-scheme-handler\/vornix;$/m);
    await eventually(() => {
      try {
        return folders.read('config', 'mimeapps.list').includes('x-scheme-handler/vornix=com.vornix.agent.desktop');
      } catch {
        return false;
      }
    }, 'the default handler set with xdg-mime');
  });

  it('switches launch at login with the saved setting', async () => {
    const { value: settings } = await agent.invoke('get_settings');
    const autostart = ['config', 'autostart', 'com.vornix.agent.desktop'];

    assert.deepEqual(await agent.invoke('save_settings', { settings: { ...settings, launchOnStartup: true } }),
                     { value: null });
    assert.match(folders.read(...autostart), new RegExp(`^${agentExec()}$`, 'm'));

    assert.deepEqual(await agent.invoke('save_settings', { settings: { ...settings, launchOnStartup: false } }),
                     { value: null });
    assert.throws(() => folders.read(...autostart), { code: 'ENOENT' });
  });

  it('writes the shell\'s records, and none of the core\'s lines, to the log file', async () => {
    assert.deepEqual(await agent.invoke('connect_obs', { host: '127.0.0.1', port: 9, password: '' }), { value: null });
    await eventually(() => agent.stderr.includes('[OBS] connect failed: '), 'the failed OBS connection');

    const log = folders.read('state', 'com.vornix.agent', 'Vornix Agent.log');
    const lines = log.trimEnd().split('\n');
    assert.ok(lines.length > 0);
    for (const line of lines) {
      assert.match(line, /^\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[[^\]]+\]\[(INFO|WARN|ERROR)\] /);
    }
    assert.doesNotMatch(log, /\[(IPC|OBS|Relay)\] /);
    assert.ok(agent.stdout.includes(lines[0]), 'the records go to the standard output too');
    assert.deepEqual(await agent.page.evaluate(() => window.logRecords), []);
  });
});
