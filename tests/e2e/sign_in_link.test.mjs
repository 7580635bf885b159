// Sign-in links: the agent asks in a native dialog before it takes a link's tokens. "Sign in"
// stores them, connects the relay and tells the pages; "Cancel" changes nothing.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { after, before, describe, it } from 'node:test';

import { AgentFolders, RunningAgent } from './support/agent.mjs';
import { DevBackend } from './support/dev_backend.mjs';
import { dialog, isGone, pressKeysIn } from './support/desktop.mjs';
import { eventually, sleep } from './support/process.mjs';

const dialogTitle = 'Sign in to Vornix Agent';

function openLink(folders, link) {
  const child = spawn(process.env.VORNIX_AGENT_E2E, [link], {
    env: { ...process.env, ...folders.environment, QTWEBENGINE_DISABLE_SANDBOX: '1' },
    stdio: 'ignore',
  });
  return new Promise((resolve) => child.on('exit', resolve));
}

function signInLink({ access_token: access, refresh_token: refresh }) {
  return `vornix://auth?token=${encodeURIComponent(access)}&refresh_token=${encodeURIComponent(refresh)}`;
}

describe('sign-in links', () => {
  let backend;
  let folders;
  let agent;

  before(async () => {
    backend = await DevBackend.start();
    folders = new AgentFolders();
    folders.writeSettings();
    agent = await RunningAgent.start(folders);
  });

  after(async () => {
    await agent?.stop();
    await backend?.stop();
    folders?.remove();
  });

  it('asks about a link given to the first start too', async () => {
    const ownFolders = new AgentFolders();
    const firstStart = await RunningAgent.start(ownFolders, [signInLink(await backend.signIn())]);
    try {
      const asking = await dialog(dialogTitle);
      await pressKeysIn(asking, 'Escape');
      await eventually(() => isGone(asking), 'the dialog gone');
      assert.equal((await firstStart.invoke('get_settings')).value.accessToken, '');
    } finally {
      assert.deepEqual(await firstStart.stop(), { code: 0, signal: null });
      ownFolders.remove();
    }
  });

  it('changes nothing when the user cancels', async () => {
    const before = await agent.invoke('get_settings');
    assert.equal(await openLink(folders, signInLink(await backend.signIn())), 0);

    const asking = await dialog(dialogTitle);
    await pressKeysIn(asking, 'Escape');
    await eventually(() => isGone(asking), 'the dialog gone');

    await sleep(500);
    assert.deepEqual(await agent.invoke('get_settings'), before);
    assert.deepEqual(await agent.events('settings-updated'), []);
    assert.equal((await backend.agentStatus()).agent_connected, false);
  });

  it('does not take Enter alone for "Sign in"', async () => {
    assert.equal(await openLink(folders, signInLink(await backend.signIn())), 0);
    const asking = await dialog(dialogTitle);
    await pressKeysIn(asking, 'Return');
    await eventually(() => isGone(asking), 'the dialog gone');
    await sleep(500);
    assert.deepEqual(await agent.events('settings-updated'), []);
  });

  it('stores the tokens, connects the relay and tells the pages when the user signs in', async () => {
    const session = await backend.signIn();
    assert.equal(await openLink(folders, signInLink(session)), 0);

    const asking = await dialog(dialogTitle);
    await pressKeysIn(asking, 'alt+s');

    const [update] = await eventually(async () => {
      const updates = await agent.events('settings-updated');
      return updates.length > 0 && updates;
    }, 'settings-updated');
    assert.equal(update.payload.accessToken, session.access_token);
    assert.equal(update.payload.refreshToken, session.refresh_token);
    const { value: stored } = await agent.invoke('get_settings');
    assert.equal(stored.accessToken, session.access_token);
    assert.equal(stored.refreshToken, session.refresh_token);
    await eventually(async () => (await backend.agentStatus()).agent_connected, 'the relay connection');
    await eventually(async () => (await agent.events('status-update')).some((e) => e.payload.relayConnected),
                     'the relay status on the page');
    for (const stream of [agent.stdout, agent.stderr]) {
      assert.equal(stream.includes(session.access_token), false, 'no token in the output');
    }
  });
});
