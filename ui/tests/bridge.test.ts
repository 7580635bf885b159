import { afterEach, describe, expect, it, vi } from 'vitest';
import { fetchThroughCore, invoke, listen, platformName } from '../src/bridge';

function installShell() {
  const shell = {
    platform: 'linux',
    invoke: vi.fn(async () => 'answer'),
    listen: vi.fn(async (_event: string, handler: (delivered: { event: string; payload: unknown }) => void) => {
      handler({ event: 'status-update', payload: { obsConnected: true, relayConnected: false } });
      return () => {};
    }),
    fetch: vi.fn(async () => new Response('{}', { status: 201 })),
    openUrl: vi.fn(),
    onLogRecord: vi.fn(),
  };
  Object.defineProperty(window, 'vornixShell', { value: shell, configurable: true });
  return shell;
}

describe('the bridge module', () => {
  afterEach(() => {
    delete (window as { vornixShell?: unknown }).vornixShell;
  });

  it('calls a command with its named arguments, or an empty object when it takes none', async () => {
    const shell = installShell();

    await expect(invoke('resize_window', { width: 1008, height: 816 })).resolves.toBe('answer');
    await invoke('get_settings');

    expect(shell.invoke.mock.calls).toEqual([
      ['resize_window', { width: 1008, height: 816 }],
      ['get_settings', {}],
    ]);
  });

  it('hands a listener the payload of each delivered event', async () => {
    installShell();
    const received: unknown[] = [];

    await listen('status-update', (payload) => received.push(payload));

    expect(received).toEqual([{ obsConnected: true, relayConnected: false }]);
  });

  it('fetches through the core and reads the platform name without a round trip', async () => {
    const shell = installShell();

    const response = await fetchThroughCore('http://localhost:8080/user/profile', { method: 'GET' });

    expect(response.status).toBe(201);
    expect(shell.fetch).toHaveBeenCalledWith('http://localhost:8080/user/profile', { method: 'GET' });
    expect(platformName()).toBe('linux');
  });

  it('fails plainly when the page runs outside the agent', () => {
    expect(() => invoke('get_settings')).toThrow('the window shell API is missing');
  });
});
