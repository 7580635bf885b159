// The pages on the real agent: sign-in against the dev backend, OBS Studio connected through the
// page, a request from the backend answered by OBS, the Command Center's lists, and sign-out.
// Screenshots of the main states go to VORNIX_E2E_ARTIFACTS (CTest: build/tests/e2e/artifacts).
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { AgentFolders } from './support/agent.mjs';
import { DevBackend, backendUrl, demoEmail } from './support/dev_backend.mjs';
import { ObsStudio } from './support/obs_studio.mjs';
import { PagesAgent } from './support/pages_agent.mjs';
import { eventually } from './support/process.mjs';

const artifacts = resolve(process.env.VORNIX_E2E_ARTIFACTS ?? 'e2e-artifacts');
const demoUsername = 'demo_streamer';
const version = readFileSync(new URL('../../VERSION', import.meta.url), 'utf8').trim();
// A throwaway secret of this run only.
const obsPassword = `obs-${randomBytes(9).toString('hex')}`;

// Sends an OBS request through the demo account's connected agent (the dev backend's control API).
async function obsRequestThroughBackend(requestType) {
  const response = await fetch(`${backendUrl}/control/obs-request`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email: demoEmail, requestType }),
  });
  return { status: response.status, body: await response.json() };
}

describe('the pages on the real agent', () => {
  let backend;
  let obs;
  let folders;
  let agent;
  let page;

  before(async () => {
    mkdirSync(artifacts, { recursive: true });
    backend = await DevBackend.start();
    obs = await ObsStudio.start(obsPassword);
    folders = new AgentFolders();
    folders.writeSettings({ obsHost: '127.0.0.1', obsPort: obs.port });
    agent = await PagesAgent.start(folders);
    page = agent.page;
  });

  after(async () => {
    await agent?.stop();
    await obs?.stop();
    await backend?.stop();
    folders?.remove();
  });

  function statusRow(label) {
    return page.getByTestId(`status-${label}`);
  }

  it('shows the signed-out window', async () => {
    await page.getByRole('button', { name: 'Sign in' }).waitFor();
    await assertText(page.locator('.version'), `v${version}`);
    await page.screenshot({ path: join(artifacts, 'signed-out.png') });
  });

  it('signs in with the demo account and connects the relay', async () => {
    await page.getByPlaceholder('you@example.com').fill(demoEmail);
    await page.getByPlaceholder('••••••••').fill(backend.demoPassword);
    await page.getByRole('button', { name: 'Sign in' }).click();

    await page.getByText('Welcome back,').waitFor();
    await page.locator('.profile-name', { hasText: demoUsername }).waitFor();
    await statusRow('Vornix').getByText('Connected', { exact: true }).waitFor();
  });

  it('connects OBS Studio from the page; both rows read "Connected"', async () => {
    await assertValue(page.getByPlaceholder('4455'), String(obs.port));
    await page.getByPlaceholder('Leave empty if none').fill(obsPassword);
    await page.getByRole('button', { name: 'Connect OBS' }).click();

    await statusRow('OBS').getByText('Connected', { exact: true }).waitFor({ timeout: 30000 });
    await statusRow('Vornix').getByText('Connected', { exact: true }).waitFor();
    await page.getByRole('button', { name: 'Disconnect OBS' }).waitFor();
    await eventually(async () => (await page.getByTestId('connection-dot').getAttribute('data-state')) === 'all',
                     'the header dot to turn green');
    await page.screenshot({ path: join(artifacts, 'signed-in.png') });
  });

  it("answers a request from the backend with OBS's own answer", async () => {
    const { status, body } = await obsRequestThroughBackend('GetVersion');
    assert.equal(status, 200, JSON.stringify(body));
    assert.match(JSON.stringify(body), /obsWebSocketVersion/);
  });

  it('tells the desktop when the service starts and stops a recording, once asked to in the Activity panel', async () => {
    await page.getByRole('button', { name: '☰ Activity' }).click();
    const notify = page.getByRole('checkbox', { name: 'Notify me when the service starts or stops the stream or a recording' });
    await notify.click();
    await eventually(() => notify.isChecked(), 'the notifications on');
    await page.getByRole('button', { name: 'Back' }).click();

    for (const [requestType, active] of [['StartRecord', true], ['StopRecord', false]]) {
      assert.equal((await obsRequestThroughBackend(requestType)).status, 200);
      await eventually(async () => (await obsRequestThroughBackend('GetRecordStatus')).body.responseData?.outputActive === active,
                       `the recording ${active ? 'started' : 'stopped'}`);
    }
    // The tray records each notification it shows.
    const log = () => folders.read('state', 'com.vornix.agent', 'Vornix Agent.log');
    await eventually(() => log().includes('notification: Vornix started recording') &&
                           log().includes('notification: Vornix stopped recording'), 'both notifications');
  });

  it('shows both links as they are after a reload, when no event is left to tell it', async () => {
    await page.reload();

    await statusRow('OBS').getByText('Connected', { exact: true }).waitFor({ timeout: 30000 });
    await statusRow('Vornix').getByText('Connected', { exact: true }).waitFor();
  });

  it('says why OBS is not connected while the agent keeps trying', async () => {
    await obs.stop();

    await statusRow('OBS').getByText('Disconnected', { exact: true }).waitFor({ timeout: 30000 });
    await page.getByTestId('obs-state-detail')
      .filter({ hasText: `OBS not reachable at 127.0.0.1:${obs.port} (retrying)` })
      .waitFor({ timeout: 30000 });
  });

  it('opens the Command Center, adds and removes a whitelist user', async () => {
    await page.getByRole('button', { name: '⚙ Settings' }).click();
    await eventually(() => page.evaluate(() => window.innerWidth === 1008), 'the window to widen to 1008');

    await page.getByPlaceholder('Search username to add…').fill('alice');
    await page.getByRole('option', { name: 'alice_live' }).click();
    const row = page.getByTestId('whitelist-row').filter({ hasText: 'alice_live' });
    await row.waitFor();
    await page.screenshot({ path: join(artifacts, 'command-center.png') });

    await row.getByRole('button', { name: '✕ Remove' }).click();
    await row.waitFor({ state: 'detached' });
    await page.getByText('No users added yet.').waitFor();
  });

  it('adds and deletes a streaming target', async () => {
    await page.getByRole('button', { name: '+ Add Target' }).click();
    await page.getByRole('button', { name: 'Twitch' }).click();
    await page.getByPlaceholder('Stream key').fill(`live_${randomBytes(6).toString('hex')}`);
    await page.getByRole('button', { name: 'Save' }).click();

    const row = page.getByTestId('target-row').filter({ hasText: 'TWITCH' });
    await row.waitFor();
    await page.getByText('1/3').waitFor();
    await page.screenshot({ path: join(artifacts, 'streaming-target.png') });

    await row.getByTitle('Delete target').click();
    await row.waitFor({ state: 'detached' });
    await page.getByText('No streaming targets yet.').waitFor();
  });

  it('"Sign out" returns to the login form and narrows the window', async () => {
    await page.getByRole('button', { name: 'Sign out' }).click();

    await page.getByRole('button', { name: 'Sign in' }).waitFor();
    await eventually(() => page.evaluate(() => window.innerWidth === 504), 'the window to narrow to 504');
    assert.equal(await page.evaluate(() => localStorage.getItem('vornix_user_profile')), null);
  });
});

async function assertText(locator, expected) {
  await eventually(async () => (await locator.textContent()) === expected, `the text "${expected}"`);
}

async function assertValue(locator, expected) {
  await eventually(async () => (await locator.inputValue()) === expected, `the value "${expected}"`);
}
