// The dev backend on localhost:8080, the local address inside the pages' HTTP scope. The tests
// run in a network namespace of their own, so the port is theirs.
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';

import { eventually } from './process.mjs';

export const backendUrl = 'http://localhost:8080';
export const demoEmail = 'demo@vornix.test';

export class DevBackend {
  // `options` are more of the backend's command-line options.
  static async start(options = []) {
    const backend = new DevBackend(options);
    await eventually(() => backend.output.includes('listening on '), `the dev backend\n${backend.output}`);
    return backend;
  }

  constructor(options = []) {
    // Generated per run: no password is written down anywhere.
    this.demoPassword = `e2e-${randomBytes(12).toString('hex')}`;
    this.output = '';
    this.child = spawn(process.env.VORNIX_DEV_BACKEND, ['--port', '8080', '--demo-password', this.demoPassword, ...options],
                       { stdio: ['ignore', 'pipe', 'pipe'] });
    this.child.stdout.on('data', (chunk) => { this.output += chunk; });
    this.child.stderr.on('data', (chunk) => { this.output += chunk; });
    this.exited = new Promise((resolve) => this.child.on('exit', resolve));
  }

  // A fresh session of the demo account: { access_token, refresh_token }.
  async signIn() {
    const response = await fetch(`${backendUrl}/user/auth/login`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ email: demoEmail, password: this.demoPassword }),
    });
    if (response.status !== 200) throw new Error(`login answered ${response.status}`);
    return response.json();
  }

  // Sends an OBS request through the demo account's connected agent: { status, body }.
  async obsRequest(requestType, requestData) {
    const response = await fetch(`${backendUrl}/control/obs-request`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ email: demoEmail, requestType, ...(requestData ? { requestData } : {}) }),
    });
    return { status: response.status, body: await response.json().catch(() => null) };
  }

  async agentStatus() {
    const response = await fetch(`${backendUrl}/control/agent-status?email=${encodeURIComponent(demoEmail)}`);
    return response.json();
  }

  async stop() {
    this.child.kill('SIGTERM');
    await this.exited;
  }
}
