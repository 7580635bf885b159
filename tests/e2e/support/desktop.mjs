// The virtual display as a person at it would use it: windows, the tray icon and its menu,
// the keyboard. Everything goes through xdotool (real X input events) except closing a
// window, which vornix-close-window does the way a window manager would.
import { eventually, output, outputOrNothing, sleep } from './process.mjs';

const title = '^Vornix Agent$';

function ids(text) {
  return text.split('\n').filter((line) => line.trim() !== '').map(Number);
}

async function search(...criteria) {
  return ids(await outputOrNothing('xdotool', ['search', ...criteria]));
}

// The window "main": a top-level window with the product's name as title and class (the tray
// icon and the menu have the class too, but no title).
export async function mainWindow() {
  const [window] = await search('--all', '--maxdepth', '1', '--name', '--class', title);
  return window;
}

export async function isVisible(window) {
  return (await search('--all', '--onlyvisible', '--maxdepth', '1', '--name', '--class', title)).includes(window);
}

// The window's size in device pixels: { width, height }.
export async function deviceSize(window) {
  const shell = await output('xdotool', ['getwindowgeometry', '--shell', String(window)]);
  const value = (name) => Number(shell.match(new RegExp(`^${name}=(\\d+)$`, 'm'))[1]);
  return { width: value('WIDTH'), height: value('HEIGHT') };
}

export async function focusedWindow() {
  return Number((await output('xdotool', ['getwindowfocus'])).trim());
}

export async function closeWindow(window) {
  await output(process.env.VORNIX_CLOSE_WINDOW, [String(window)]);
}

// The agent's window that lives inside the tray host rather than at the top.
export async function trayIcon() {
  const topLevel = await search('--maxdepth', '1', '--class', title);
  const shown = await search('--onlyvisible', '--class', title);
  return shown.find((window) => !topLevel.includes(window));
}

async function shownTopLevel() {
  return search('--onlyvisible', '--maxdepth', '1', '--class', '.*');
}

export async function clickTrayIcon(button) {
  const icon = await eventually(trayIcon, 'the tray icon');
  await output('xdotool', ['mousemove', '--window', String(icon), '8', '8', 'click', String(button)]);
}

// Opens the tray menu with the secondary button. Qt closes popups when the application loses
// the focus, which it learns a moment late: a menu opened right after the focused window was
// hidden can vanish again, and is then opened anew.
export async function openTrayMenu() {
  for (let attempt = 1; ; attempt += 1) {
    const before = await shownTopLevel();
    await clickTrayIcon(3);
    try {
      return await eventually(async () => (await shownTopLevel()).find((window) => !before.includes(window)),
                              'the tray menu', 3000);
    } catch (error) {
      if (attempt === 3) throw error;
    }
  }
}

// Picks the `position`-th item of the tray menu with the keyboard, which the open menu holds,
// once the menu has outlived Qt's late notice of a lost focus (400 ms at most).
export async function chooseTrayMenuItem(position) {
  const menu = await openTrayMenu();
  await sleep(600);
  if (await isGone(menu)) return chooseTrayMenuItem(position);
  await output('xdotool', ['key', ...Array(position).fill('Down'), 'Return']);
  // The menu's window comes back for the next opening: it must be gone before that.
  await eventually(() => isGone(menu), 'the tray menu closed');
}

// A dialog of the agent by its title, once it is on screen.
export async function dialog(name) {
  return eventually(async () => {
    const [window] = await search('--onlyvisible', '--maxdepth', '1', '--name', `^${name}$`);
    return window;
  }, `the dialog "${name}"`);
}

export async function pressKeysIn(window, ...keys) {
  await output('xdotool', ['windowfocus', '--sync', String(window)]);
  await output('xdotool', ['key', ...keys]);
}

export async function isGone(window) {
  return !(await shownTopLevel()).includes(window);
}
