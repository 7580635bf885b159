// Takes screenshots of the agent's window and of its tray menu on the current (virtual)
// display, for a person to look at. Run through scripts/screenshot.
//
//   node screenshot.mjs OUTPUT_FOLDER AGENT_PROGRAM
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { chromium } from 'playwright-core';

import { AgentFolders } from './support/agent.mjs';
import { isVisible, mainWindow, openTrayMenu } from './support/desktop.mjs';
import { eventually, output } from './support/process.mjs';

const [outputFolder, program] = process.argv.slice(2).map((path) => resolve(path));
mkdirSync(outputFolder, { recursive: true });

const folders = new AgentFolders();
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
  await page.evaluate(() => document.fonts.ready.then(() => new Promise((done) => requestAnimationFrame(() => done()))));
  await browser.close();

  await output('import', ['-window', String(window), join(outputFolder, 'window.png')]);
  await openTrayMenu();
  await output('import', ['-window', 'root', join(outputFolder, 'tray-menu.png')]);
  await output('xdotool', ['key', 'Escape']);
  console.log(`screenshot: ${join(outputFolder, 'window.png')} and ${join(outputFolder, 'tray-menu.png')}`);
} finally {
  agent.kill('SIGTERM');
  await exited;
  folders.remove();
}
