// OBS Studio with its WebSocket server on a free port and a password, on the tests' display, in a
// home folder of its own.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { freePort } from './agent.mjs';
import { eventually } from './process.mjs';

function acceptsConnections(port) {
  return new Promise((resolve) => {
    const socket = connect({ host: '127.0.0.1', port });
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
  });
}

function globalSettings(port, password) {
  return ['[General]', 'FirstRun=true', '', '[OBSWebSocket]', 'FirstLoad=false', 'ServerEnabled=true',
    `ServerPort=${port}`, 'AlertsEnabled=false', 'AuthRequired=true', `ServerPassword=${password}`, ''].join('\n');
}

export class ObsStudio {
  static async start(password) {
    const obs = new ObsStudio(await freePort(), password);
    await eventually(() => acceptsConnections(obs.port), `OBS Studio's WebSocket port\n${obs.output}`, 90000);
    return obs;
  }

  constructor(port, password) {
    this.port = port;
    this.home = mkdtempSync(join(tmpdir(), 'vornix-e2e-obs-'));
    mkdirSync(join(this.home, '.config', 'obs-studio'), { recursive: true });
    writeFileSync(join(this.home, '.config', 'obs-studio', 'global.ini'), globalSettings(port, password));
    this.output = '';
    this.child = spawn('/usr/bin/obs', ['--minimize-to-tray', '--disable-updater', '--multi'], {
      env: {
        ...process.env,
        HOME: this.home,
        XDG_CONFIG_HOME: join(this.home, '.config'),
        XDG_DATA_HOME: join(this.home, '.local', 'share'),
        XDG_CACHE_HOME: join(this.home, '.cache'),
        LIBGL_ALWAYS_SOFTWARE: '1',
        DBUS_SESSION_BUS_ADDRESS: '',
      },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    this.child.stdout.on('data', (chunk) => { this.output += chunk; });
    this.child.stderr.on('data', (chunk) => { this.output += chunk; });
    this.exited = new Promise((resolve) => this.child.on('exit', resolve));
  }

  async stop() {
    this.child.kill('SIGKILL');
    await this.exited;
    rmSync(this.home, { recursive: true, force: true });
  }
}
