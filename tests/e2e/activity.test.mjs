// The Activity view and the permission level on the real agent: requests the dev backend sends
// through the relay show up as they settle, a level refuses what it does not allow before OBS,
// the main view names the level in force, and the level and the stream notifications chosen in
// the pages are still in force after a restart. OBS is not started: a request that is let through
// finds it not connected.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { AgentFolders } from './support/agent.mjs';
import { DevBackend, demoEmail } from './support/dev_backend.mjs';
import { PagesAgent } from './support/pages_agent.mjs';
import { eventually } from './support/process.mjs';

const artifacts = resolve(process.env.VORNIX_E2E_ARTIFACTS ?? 'e2e-artifacts');

describe('the Activity view on the real agent', () => {
  let backend;
  let folders;
  let agent;

  before(async () => {
    mkdirSync(artifacts, { recursive: true });
    // The agent never answers a request OBS did not get: the control API gives up on it soon.
    backend = await DevBackend.start(['--control-timeout', '2s']);
    folders = new AgentFolders();
    folders.writeSettings({ obsHost: '127.0.0.1' });
    agent = await PagesAgent.start(folders);
    await agent.signIn(demoEmail, backend.demoPassword);
  });

  after(async () => {
    await agent?.stop();
    await backend?.stop();
    folders?.remove();
  });

  const rows = () => agent.page.getByTestId('activity-row');
  const level = (name) => agent.page.getByRole('radio', { name });
  const notify = () => agent.page.getByRole('checkbox',
    { name: 'Notify me when the service starts or stops the stream or a recording' });

  // The main view's Remote Activity entry, with the panel closed.
  async function mainViewNamesLevel(name) {
    await agent.page.getByText(`Permission level: ${name}`, { exact: true }).waitFor();
  }

  async function openActivity() {
    await agent.page.getByRole('button', { name: '☰ Activity' }).click();
    await agent.page.getByTestId('activity-panel').waitFor();
  }

  async function closeActivity() {
    await agent.page.getByRole('button', { name: 'Back' }).click();
    await agent.page.getByTestId('activity-panel').waitFor({ state: 'detached' });
  }

  async function choose(name) {
    await level(name).click();
    await eventually(() => level(name).isChecked(), `"${name}" in force`);
  }

  it('shows a request from the service as it settles, once, and again after the panel reopens', async () => {
    await openActivity();
    await agent.page.getByText('No requests from the service yet').waitFor();
    assert.equal(await level('Full control').isChecked(), true);
    assert.equal(await notify().isChecked(), false, 'no notifications at first');

    const { status, body } = await backend.obsRequest('GetVersion');
    assert.equal(status, 200, 'OBS is not connected, so the agent answers at once without data');
    assert.equal(body.responseData, null);
    assert.equal(body.why, 'OBS is not connected to the agent');

    const row = rows().first();
    await eventually(async () => (await row.getAttribute('data-outcome')) === 'not_connected', 'the settled row');
    assert.equal(await rows().count(), 1);
    assert.equal(await row.locator('.activity-type').textContent(), 'GetVersion');
    assert.equal(await row.locator('.outcome-chip').textContent(), '⊝Not connected');

    await closeActivity();
    await openActivity();
    await eventually(async () => (await rows().count()) === 1, 'the loaded log');
    assert.equal(await rows().first().getAttribute('data-outcome'), 'not_connected');
  });

  it('refuses under "Stream control" what it does not allow, before OBS, and marks it "Refused here"', async () => {
    await choose('Stream control');

    const { status } = await backend.obsRequest('SaveSourceScreenshot', {
      sourceName: 'Scene', imageFormat: 'png', imageFilePath: '/tmp/shot.png',
    });
    assert.equal(status, 200, 'the agent answers a refusal at once');

    const row = rows().first();
    await eventually(async () => (await row.getAttribute('data-outcome')) === 'refused', 'the refused row');
    assert.equal(await row.locator('.activity-type').textContent(), 'SaveSourceScreenshot');
    assert.equal(await row.locator('.outcome-chip').textContent(), '⊘Refused here');
    assert.deepEqual(await rows().evaluateAll((all) => all.map((each) => each.dataset.outcome)),
                     ['refused', 'not_connected']);
    await agent.page.screenshot({ path: join(artifacts, 'activity.png') });
  });

  it('names the level in force on the main view', async () => {
    await closeActivity();
    await mainViewNamesLevel('Stream control');
    await openActivity();
  });

  it('keeps "Watch only" and the notifications on across a restart, and refuses a scene change then', async () => {
    await choose('Watch only');
    assert.deepEqual(JSON.parse(folders.read('data', 'com.vornix.agent', 'permission_level.json')),
                     { level: 'watch_only' });
    // Checked only once the core has them on, so a click is followed by a wait, not by check().
    await notify().click();
    await eventually(() => notify().isChecked(), 'the notifications on');

    await agent.stop();
    agent = await PagesAgent.start(folders);
    await agent.relayConnected();
    await mainViewNamesLevel('Watch only');
    await openActivity();

    await eventually(() => level('Watch only').isChecked(), '"Watch only" after the restart');
    assert.equal(await level('Stream control').isChecked(), false);
    await eventually(() => notify().isChecked(), 'the notifications on after the restart');
    await agent.page.getByText('No requests from the service yet').waitFor();

    const { status } = await backend.obsRequest('SetCurrentProgramScene', { sceneName: 'Scene' });
    assert.equal(status, 200);
    await eventually(async () => (await rows().first().getAttribute('data-outcome')) === 'refused',
                     'the scene change refused');
    assert.equal(await rows().first().locator('.activity-type').textContent(), 'SetCurrentProgramScene');
  });
});
