// The window and the tray as a user meets them: closing only hides, the tray icon toggles the
// window, a second start brings it back and ends, and "Quit" in the tray menu ends the agent.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readdirSync, readlinkSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';

import { AgentFolders, RunningAgent } from './support/agent.mjs';
import {
  chooseTrayMenuItem, clickTrayIcon, closeWindow, deviceSize, focusedWindow, isVisible, mainWindow,
} from './support/desktop.mjs';
import { eventually } from './support/process.mjs';

const trayMenu = { openSettings: 1, disconnect: 2, quit: 3 };

// The running window programs: the pages' web engine lives only in them.
function windowPrograms() {
  return readdirSync('/proc').filter((entry) => /^\d+$/.test(entry)).filter((pid) => {
    try {
      return readlinkSync(`/proc/${pid}/exe`).endsWith('/vornix-agent-window');
    } catch {
      return false;
    }
  });
}

function startAgain(folders, args = []) {
  const child = spawn(process.env.VORNIX_AGENT_E2E, args, {
    env: { ...process.env, ...folders.environment, QTWEBENGINE_DISABLE_SANDBOX: '1' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  return new Promise((resolve) => child.on('exit', (code) => resolve({ code, stderr })));
}

describe('the window and the tray', () => {
  let folders;
  let agent;
  let window;

  before(async () => {
    folders = new AgentFolders();
    agent = await RunningAgent.start(folders);
    window = await eventually(mainWindow, 'the window');
    await eventually(() => isVisible(window), 'the window on screen');
  });

  after(async () => {
    await agent?.stop();
    folders?.remove();
  });

  it('shows the window titled with the product name at 504 × 816', async () => {
    assert.deepEqual(await agent.page.evaluate(() => [window.innerWidth, window.innerHeight]), [504, 816]);
    assert.equal(await agent.page.evaluate(() => document.title), 'Vornix Agent');
  });

  it('only hides the window when it is closed', async () => {
    await closeWindow(window);
    await eventually(async () => !(await isVisible(window)), 'the hidden window');
    assert.equal(agent.child.exitCode, null, 'the agent runs on');
    assert.deepEqual(await agent.invoke('get_settings').then((answer) => Object.keys(answer.value).length), 7);
  });

  it('shows and focuses the window on a primary click on the tray icon, and hides it on the next', async () => {
    await clickTrayIcon(1);
    await eventually(() => isVisible(window), 'the window shown from the tray');
    await eventually(async () => (await focusedWindow()) === window, 'the focused window');
    await clickTrayIcon(1);
    await eventually(async () => !(await isVisible(window)), 'the window hidden from the tray');
  });

  it('brings the window back when the agent is started again, and the second start ends', async () => {
    assert.equal(await isVisible(window), false);
    const second = await startAgain(folders);
    assert.equal(second.code, 0, second.stderr);
    await eventually(() => isVisible(window), 'the window shown by the second start');
    await eventually(async () => (await focusedWindow()) === window, 'the focused window');
  });

  it('opens the settings and disconnects both links from the tray menu', async () => {
    await closeWindow(window);
    await eventually(async () => !(await isVisible(window)), 'the hidden window');
    await chooseTrayMenuItem(trayMenu.openSettings);
    await eventually(() => isVisible(window), 'the window opened from the menu');

    const before = (await agent.events('obs-status')).length;
    await chooseTrayMenuItem(trayMenu.disconnect);
    await eventually(async () => (await agent.events('obs-status')).length > before, 'the OBS link told to disconnect');
    assert.deepEqual((await agent.events('obs-status')).at(-1).payload, { connected: false });
  });

  it('ends with exit code 0 on "Quit" in the tray menu, keeping the pages\' storage', async () => {
    await agent.page.evaluate(() => window.localStorage.setItem('vornix_profile_fetched_at', '1700000000000'));
    await chooseTrayMenuItem(trayMenu.quit);
    assert.deepEqual(await agent.exited, { code: 0, signal: null });

    agent = await RunningAgent.start(folders);
    assert.equal(await agent.page.evaluate(() => window.localStorage.getItem('vornix_profile_fetched_at')),
                 '1700000000000');
  });

  it('starts again after a crash that left its guard behind', async () => {
    agent.child.kill('SIGKILL');
    await agent.exited;
    agent = await RunningAgent.start(folders);
    assert.equal(await agent.page.evaluate(() => window.pageReady), true);
  });
});

describe('the window on a screen with a scale factor of 2', () => {
  let folders;
  let agent;

  before(async () => {
    folders = new AgentFolders();
    agent = await RunningAgent.start(folders, [], process.env.VORNIX_AGENT_E2E, { QT_SCALE_FACTOR: '2' });
  });

  after(async () => {
    await agent?.stop();
    folders?.remove();
  });

  it('takes the sizes of resize_window as logical pixels', async () => {
    const window = await eventually(mainWindow, 'the window');
    assert.deepEqual(await deviceSize(window), { width: 1008, height: 1632 });
    assert.deepEqual(await agent.invoke('resize_window', { width: 1008, height: 816 }), { value: null });
    await eventually(async () => (await deviceSize(window)).width === 2016, 'the wider window');
    assert.deepEqual(await deviceSize(window), { width: 2016, height: 1632 });
    assert.deepEqual(await agent.page.evaluate(() => [window.innerWidth, window.innerHeight]), [1008, 816]);
  });
});

describe('the window program', () => {
  let folders;
  let agent;

  before(async () => {
    folders = new AgentFolders();
    agent = await RunningAgent.start(folders, [], process.env.VORNIX_AGENT_E2E, { VORNIX_WINDOW_LINGER_SECONDS: '2' });
  });

  after(async () => {
    await agent?.stop();
    folders?.remove();
  });

  it('ends a while after the window is hidden, and starts again with the pages\' state when it is shown', async () => {
    await agent.page.evaluate(() => window.localStorage.setItem('vornix_profile_fetched_at', '1700000000000'));
    assert.deepEqual(await agent.invoke('resize_window', { width: 600, height: 700 }), { value: null });
    const [first] = windowPrograms();
    assert.ok(first, 'a window program runs');

    await closeWindow(await eventually(mainWindow, 'the window'));
    await eventually(() => windowPrograms().length === 0, 'the window program ended');
    assert.equal(agent.child.exitCode, null, 'the agent runs on');

    await clickTrayIcon(1);
    await agent.connect();
    const [second] = windowPrograms();
    assert.ok(second && second !== first, 'a new window program');
    assert.equal(await agent.page.evaluate(() => window.localStorage.getItem('vornix_profile_fetched_at')),
                 '1700000000000');
    assert.equal((await agent.invoke('get_settings')).value.obsPort, 4455);
    await eventually(async () => isVisible(await mainWindow()), 'the window on screen');
  });
});
