// Every view of the real window checked by axe-core in the agent's own web engine: WCAG 2.0 and
// 2.1, levels A and AA, and axe's best practices, with no violation allowed. The views: signed
// out, signed in with the OBS row's reason line, the Command Center and its forms, the Activity
// panel with the permission level, and the banners.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { after, before, describe, it } from 'node:test';

import { AgentFolders } from './support/agent.mjs';
import { DevBackend, demoEmail } from './support/dev_backend.mjs';
import { PagesAgent } from './support/pages_agent.mjs';

const version = readFileSync(new URL('../../VERSION', import.meta.url), 'utf8').trim();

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

describe('accessibility of every view of the real window', () => {
  let backend;
  let folders;
  let agent;
  let page;

  before(async () => {
    // A newer version announced: the update banner shows once signed in.
    backend = await DevBackend.start(['--announce-version', '9.9.9']);
    folders = new AgentFolders();
    // No OBS runs there: the OBS row says why it is not connected.
    folders.writeSettings({ obsHost: '127.0.0.1', obsPort: 9 });
    agent = await PagesAgent.start(folders);
    page = agent.page;
  });

  after(async () => {
    await agent?.stop();
    await backend?.stop();
    folders?.remove();
  });

  it('signed out', async () => {
    await page.getByRole('button', { name: 'Sign in' }).waitFor();
    await assertNoViolations(page, 'signed out');
  });

  it('signed in, with the update banner and the OBS row trying to reach OBS', async () => {
    await agent.signIn(demoEmail, backend.demoPassword);
    await page.getByRole('button', { name: 'Connect OBS' }).click();
    await page.getByTestId('obs-state-detail').waitFor();
    await assertNoViolations(page, 'signed in');
  });

  it('the Command Center, its user search and its target form', async () => {
    await page.getByRole('button', { name: '⚙ Settings' }).click();
    await page.getByPlaceholder('Search username to add…').fill('alice');
    await page.getByRole('option', { name: 'alice_live' }).waitFor();
    await page.getByRole('button', { name: '+ Add Target' }).click();
    await page.getByPlaceholder('Stream key').waitFor();
    await assertNoViolations(page, 'Command Center');
  });

  it('the Activity panel and the permission level', async () => {
    await page.getByRole('button', { name: '⚙ Settings' }).click();
    await page.getByRole('button', { name: '☰ Activity' }).click();
    await page.getByTestId('activity-panel').waitFor();
    await assertNoViolations(page, 'Activity');
  });
});

describe('accessibility of the banners that stop the agent or warn of its secrets', () => {
  let backend;
  let folders;
  let agent;

  before(async () => {
    // This version blocked by the backend, and no Secret Service: the secrets stay in memory.
    backend = await DevBackend.start(['--blocked-agent-version', version]);
    folders = new AgentFolders();
    folders.writeSettings();
    agent = await PagesAgent.start(folders, { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent' });
  });

  after(async () => {
    await agent?.stop();
    await backend?.stop();
    folders?.remove();
  });

  it('the blocked version and the secrets kept in memory', async () => {
    const page = agent.page;
    await page.getByPlaceholder('you@example.com').fill(demoEmail);
    await page.getByPlaceholder('••••••••').fill(backend.demoPassword);
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.getByText('This version of the agent has been blocked.', { exact: false }).waitFor({ timeout: 30000 });
    await page.getByText('kept in memory only', { exact: false }).waitFor();
    await assertNoViolations(page, 'banners');
  });
});
