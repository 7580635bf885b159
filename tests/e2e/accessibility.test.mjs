// Every view of the real window checked by axe-core in the agent's own web engine: WCAG 2.0 and
// 2.1, levels A and AA, and axe's best practices, with no violation allowed. The views: signed
// out, signed in with the OBS row's reason line, the Command Center and its forms, the Activity
// panel with the permission level, and the banners. Then the flows with the keyboard alone (with
// a real OBS Studio to connect), and the window at 200 % text size (screenshots at 100 % and 200 % go to VORNIX_E2E_ARTIFACTS).
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { AgentFolders } from './support/agent.mjs';
import { DevBackend, demoEmail } from './support/dev_backend.mjs';
import { ObsStudio } from './support/obs_studio.mjs';
import { PagesAgent } from './support/pages_agent.mjs';
import { eventually } from './support/process.mjs';

const version = readFileSync(new URL('../../VERSION', import.meta.url), 'utf8').trim();

const artifacts = resolve(process.env.VORNIX_E2E_ARTIFACTS ?? 'e2e-artifacts');
mkdirSync(artifacts, { recursive: true });
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const rules = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'];

// The violations axe finds in the page as it stands, each with the elements it names. Evaluated
// over the debugging protocol, which the pages' content security policy does not govern.
async function violationsOf(page) {
  await page.evaluate(axeSource);
  return page.evaluate(async (tags) => {
    const result = await window.axe.run(document, { runOnly: { type: 'tag', values: tags } });
    return result.violations.map((violation) => ({
      rule: violation.id,
      impact: violation.impact,
      help: violation.help,
      elements: violation.nodes.map((node) => node.target.join(' ')),
    }));
  }, rules);
}

async function assertNoViolations(page, view) {
  const violations = await violationsOf(page);
  assert.ok(violations.length === 0, `${view}:\n${JSON.stringify(violations, null, 2)}`);
}

// A dev backend and the agent's window on it for one describe, stopped after its tests.
function openWindow({ backendOptions = [], settings = {}, environment = {} } = {}) {
  const opened = {};
  before(async () => {
    opened.backend = await DevBackend.start(backendOptions);
    opened.folders = new AgentFolders();
    opened.folders.writeSettings(settings);
    opened.agent = await PagesAgent.start(opened.folders, environment);
    opened.page = opened.agent.page;
  });
  after(async () => {
    await opened.agent?.stop();
    await opened.backend?.stop();
    opened.folders?.remove();
  });
  return opened;
}

describe('accessibility of every view of the real window', () => {
  // A newer version announced: the update banner shows once signed in. No OBS runs at the
  // configured address: the OBS row says why it is not connected.
  const running = openWindow({ backendOptions: ['--announce-version', '9.9.9'],
    settings: { obsHost: '127.0.0.1', obsPort: 9 } });

  it('signed out', async () => {
    const { page } = running;
    await page.getByRole('button', { name: 'Sign in' }).waitFor();
    await assertNoViolations(page, 'signed out');
  });

  it('signed in, with the update banner and the OBS row trying to reach OBS', async () => {
    const { page, agent, backend } = running;
    await agent.signIn(demoEmail, backend.demoPassword);
    await page.getByRole('button', { name: 'Connect OBS' }).click();
    await page.getByTestId('obs-state-detail').waitFor();
    await assertNoViolations(page, 'signed in');
  });

  it('the Command Center, its user search and its target form', async () => {
    const { page } = running;
    await page.getByRole('button', { name: '⚙ Settings' }).click();
    await page.getByPlaceholder('Search username to add…').fill('alice');
    await page.getByRole('option', { name: 'alice_live' }).waitFor();
    await page.getByRole('button', { name: '+ Add Target' }).click();
    await page.getByPlaceholder('Stream key').waitFor();
    await assertNoViolations(page, 'Command Center');
  });

  it('the Activity panel and the permission level', async () => {
    const { page } = running;
    await page.getByRole('button', { name: '⚙ Settings' }).click();
    await page.getByRole('button', { name: '☰ Activity' }).click();
    await page.getByTestId('activity-panel').waitFor();
    await assertNoViolations(page, 'Activity');
  });
});

describe('accessibility of the banners that stop the agent or warn of its secrets', () => {
  // This version blocked by the backend, and no Secret Service: the secrets stay in memory.
  const running = openWindow({ backendOptions: ['--blocked-agent-version', version],
    environment: { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent' } });

  it('the blocked version and the secrets kept in memory', async () => {
    const { page, backend } = running;
    await page.getByPlaceholder('you@example.com').fill(demoEmail);
    await page.getByPlaceholder('••••••••').fill(backend.demoPassword);
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.getByText('This version of the agent has been blocked.', { exact: false }).waitFor({ timeout: 30000 });
    await page.getByText('kept in memory only', { exact: false }).waitFor();
    await assertNoViolations(page, 'banners');
  });
});

// The name a keyboard user hears for the focused control: its label, else its own text.
function focusedName(page) {
  return page.evaluate(() => {
    const element = document.activeElement;
    if (element === null || element === document.body) return '(nothing)';
    return (element.getAttribute('aria-label') ?? element.labels?.[0]?.textContent ??
      element.getAttribute('placeholder') ?? element.textContent ?? '').trim();
  });
}

// Waits for the keyboard to be on the control named `name` (a panel moves it as it renders).
async function focusReaches(page, name) {
  await eventually(async () => (await focusedName(page)) === name, `the focus on "${name}"`, 5000);
}

// Presses Tab until the control whose name starts with `name` has the focus, as a keyboard user
// would (a radio card's name goes on with its description).
async function tabTo(page, name) {
  const passed = [];
  for (let presses = 0; presses < 40; presses += 1) {
    await page.keyboard.press('Tab');
    const focused = await focusedName(page);
    if (focused.startsWith(name)) return;
    passed.push(focused);
  }
  assert.fail(`no control named "${name}" within 40 presses of Tab: ${JSON.stringify(passed)}`);
}

// Controls and texts that reach beyond the window's right edge, which a user could neither see
// nor scroll to (a text shortened with an ellipsis stays within its box).
function cutOff(page) {
  return page.evaluate(() => [...document.querySelectorAll('body *')]
    .filter((element) => element.matches('button, input, select, textarea, a[href]') ||
      [...element.childNodes].some((node) => node.nodeType === Node.TEXT_NODE && node.textContent.trim() !== ''))
    .filter((element) => element.getClientRects().length > 0)
    .filter((element) => element.getBoundingClientRect().right > document.documentElement.clientWidth + 1)
    .map((element) => element.getAttribute('aria-label') ?? element.textContent?.trim() ?? element.outerHTML));
}

describe('the window with the keyboard alone, and at 200 % text size', () => {
  const running = openWindow();
  const obsPassword = `obs-${randomBytes(9).toString('hex')}`;
  let obs;
  before(async () => {
    obs = await ObsStudio.start(obsPassword);
  });
  after(async () => {
    await obs?.stop();
  });

  it('goes through the signed-out view in reading order', async () => {
    const { page } = running;
    await page.getByRole('button', { name: 'Sign in' }).waitFor();
    await page.evaluate(() => document.activeElement?.blur());
    const order = [];
    for (let presses = 0; presses < 10; presses += 1) {
      await page.keyboard.press('Tab');
      order.push(await focusedName(page));
    }
    assert.deepEqual(order, ['Email', 'Password', 'Sign in', 'Host', 'Port', 'Password', 'Find OBS settings',
      'Connect OBS', '☰ Activity', 'Launch on startup']);
  });

  it('connects OBS Studio', async () => {
    const { page } = running;
    await page.evaluate(() => document.activeElement?.blur());
    await tabTo(page, 'Host');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('127.0.0.1');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Control+A');
    await page.keyboard.type(String(obs.port));
    await page.keyboard.press('Tab');
    await page.keyboard.type(obsPassword);
    await tabTo(page, 'Connect OBS');
    await page.keyboard.press('Enter');
    await page.getByTestId('status-OBS').getByText('Connected', { exact: true }).waitFor({ timeout: 30000 });
  });

  it('signs in, chooses a level, turns notifications on and uses both panels, Escape returning each time', async () => {
    const { page, agent, backend } = running;
    await page.evaluate(() => document.activeElement?.blur());
    await tabTo(page, 'Email');
    await page.keyboard.type(demoEmail);
    await page.keyboard.press('Tab');
    await page.keyboard.type(backend.demoPassword);
    await page.keyboard.press('Enter');
    await agent.relayConnected();

    await tabTo(page, '☰ Activity');
    await page.keyboard.press('Enter');
    await focusReaches(page, 'Back');
    await tabTo(page, 'Full control');
    await page.keyboard.press('ArrowDown');
    // The core takes the level (and the switch below) and the pages show what it took.
    await eventually(() => page.getByRole('radio', { name: /Stream control/ }).isChecked(), 'the level chosen');
    const notify = page.getByRole('checkbox',
      { name: 'Notify me when the service starts or stops the stream or a recording' });
    await tabTo(page, 'Notify me when the service starts or stops the stream or a recording');
    await page.keyboard.press('Space');
    await eventually(() => notify.isChecked(), 'notifications on');
    await page.keyboard.press('Escape');
    await page.getByTestId('activity-panel').waitFor({ state: 'detached' });
    await focusReaches(page, '☰ Activity');

    await tabTo(page, '⚙ Settings');
    await page.keyboard.press('Enter');
    await focusReaches(page, 'Back');
    await page.keyboard.press('Escape');
    await focusReaches(page, '⚙ Settings');
  });

  it('cuts nothing off at 200 % text size, signed in and signed out', async () => {
    const { page } = running;
    await page.screenshot({ path: join(artifacts, 'text-100.png') });
    await page.evaluate(() => { document.documentElement.style.zoom = '2'; });
    assert.deepEqual(await cutOff(page), [], 'signed in');
    await page.screenshot({ path: join(artifacts, 'text-200.png') });

    await tabTo(page, 'Sign out');
    await page.keyboard.press('Enter');
    await page.getByRole('button', { name: 'Sign in' }).waitFor();
    assert.deepEqual(await cutOff(page), [], 'signed out');
    await page.screenshot({ path: join(artifacts, 'text-200-signed-out.png') });
    await page.evaluate(() => { document.documentElement.style.zoom = ''; });
  });
});
