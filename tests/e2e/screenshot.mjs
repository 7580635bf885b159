// Takes screenshots of the agent's window and of its tray menu on the current (virtual)
// display, for a person to look at. Run through scripts/screenshot.
//
//   node screenshot.mjs OUTPUT_FOLDER AGENT_PROGRAM
//
// With the pages' build, and VORNIX_DEV_BACKEND naming the dev backend, it also signs in to the
// dev backend on localhost:8080 (scripts/screenshot gives it a network namespace of its own),
// connects a real OBS Studio, has the backend send it a few requests, and shoots the Activity
// view and the permission level selector.
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { chromium } from 'playwright-core';

import { AgentFolders } from './support/agent.mjs';
import { isVisible, mainWindow, openTrayMenu } from './support/desktop.mjs';
import { DevBackend, demoEmail } from './support/dev_backend.mjs';
import { ObsStudio } from './support/obs_studio.mjs';
import { polyfillEveryContext } from './support/pages_agent.mjs';
import { eventually, output } from './support/process.mjs';

const [outputFolder, program] = process.argv.slice(2).map((path) => resolve(path));
mkdirSync(outputFolder, { recursive: true });
const withActivity = Boolean(process.env.VORNIX_DEV_BACKEND);

const folders = new AgentFolders();
if (withActivity) {
  // The default settings, but for the backend.
  folders.writeSettings();
}
const obsPassword = `obs-${randomBytes(9).toString('hex')}`;

const debugPort = 9229 + Math.floor(Math.random() * 500);
const agent = spawn(program, [], {
  env: {
    ...process.env,
    ...folders.environment,
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${debugPort}`,
    QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu',
  },
  stdio: 'inherit',
});
const exited = new Promise((done) => agent.on('exit', (code) => done(code)));
let backend;
let obs;

try {
  const window = await eventually(mainWindow, 'the window');
  await eventually(() => isVisible(window), 'the window on screen');

  // Shot once the page has loaded and drawn a frame.
  const browser = await eventually(
    () => chromium.connectOverCDP(`http://127.0.0.1:${debugPort}`, { noDefaults: true }).catch(() => undefined),
    'the debugging port');
  const page = await eventually(
    () => browser.contexts().flatMap((context) => context.pages()).find((p) => p.url().startsWith('vornix-app://')),
    'the page');
  await eventually(() => page.evaluate(() => document.readyState === 'complete').catch(() => false), 'the page loaded');
  // The test page has no Activity view; the pages' build names the level once the core answers.
  const pagesBuild = await page.evaluate(() => document.querySelector('.product-name') !== null);
  if (pagesBuild) {
    await eventually(() => page.evaluate(() => document.body.textContent.includes('Permission level:')), 'the level named');
  }
  await drawn(page);

  await output('import', ['-window', String(window), join(outputFolder, 'window.png')]);
  await openTrayMenu();
  await output('import', ['-window', 'root', join(outputFolder, 'tray-menu.png')]);
  await output('xdotool', ['key', 'Escape']);
  console.log(`screenshot: ${join(outputFolder, 'window.png')} and ${join(outputFolder, 'tray-menu.png')}`);

  if (withActivity && pagesBuild) {
    backend = await DevBackend.start();
    obs = await ObsStudio.start(obsPassword);
    await shootActivity(page, window);
  } else if (withActivity) {
    console.log('screenshot: this agent carries the test page, so no Activity view to shoot');
  }
  await browser.close();
} finally {
  agent.kill('SIGTERM');
  await exited;
  await obs?.stop();
  await backend?.stop();
  folders.remove();
}

async function drawn(page) {
  await page.evaluate(() => document.fonts.ready.then(() => new Promise((done) => requestAnimationFrame(() => done()))));
}

// Signed in, OBS connected, a few requests of each outcome OBS can give and one the level
// refuses, then the Activity view.
async function shootActivity(page, window) {
  await polyfillEveryContext(page);

  await page.getByPlaceholder('you@example.com').fill(demoEmail);
  await page.getByPlaceholder('••••••••').fill(backend.demoPassword);
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.getByTestId('status-Vornix').getByText('Connected', { exact: true }).waitFor({ timeout: 30000 });

  await page.getByPlaceholder('4455').fill(String(obs.port));
  await page.getByPlaceholder('Leave empty if none').fill(obsPassword);
  await page.getByRole('button', { name: 'Connect OBS' }).click();
  await page.getByTestId('status-OBS').getByText('Connected', { exact: true }).waitFor({ timeout: 30000 });

  await page.getByRole('button', { name: '☰ Activity' }).click();
  await backend.obsRequest('GetVersion');
  await backend.obsRequest('GetSceneList');
  await backend.obsRequest('SetCurrentProgramScene', { sceneName: 'Scene' });
  await backend.obsRequest('SetCurrentProgramScene', { sceneName: 'Intermission' });
  await page.getByRole('radio', { name: 'Stream control' }).click();
  await eventually(() => page.getByRole('radio', { name: 'Stream control' }).isChecked(), 'stream control in force');
  await backend.obsRequest('SaveSourceScreenshot', {
    sourceName: 'Scene', imageFormat: 'png', imageFilePath: join(folders.root, 'screenshot.png'),
  });
  await backend.obsRequest('GetStats');
  await eventually(async () => (await page.getByTestId('activity-row').count()) === 6, 'six rows');
  // The mouse leaves the selector it clicked.
  await page.mouse.move(0, 0);
  await drawn(page);

  await output('import', ['-window', String(window), join(outputFolder, 'activity.png')]);
  // The selector with its title, and a margin of the page around it.
  const box = await page.locator('.permission-level-section').boundingBox();
  const margin = 12;
  await page.screenshot({
    path: join(outputFolder, 'permission-level.png'),
    clip: { x: box.x - margin, y: box.y - margin, width: box.width + 2 * margin, height: box.height + 2 * margin },
  });
  console.log(`screenshot: ${join(outputFolder, 'activity.png')} and ${join(outputFolder, 'permission-level.png')}`);
}
