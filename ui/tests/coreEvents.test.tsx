import { screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeBridge, jsonReply, signedInSettings } from './support/fakeBridge';
import { renderApp, settle } from './support/renderApp';

vi.mock('../src/bridge');

const outdated = 'This version of the agent is outdated. Please update to continue.';
const blockTexts = {
  403: 'Connection refused. The agent is not authorized to connect.',
  4000: outdated,
  4001: 'This version of the agent has been blocked. Please update immediately.',
};

async function emit(event: string, payload: unknown) {
  fakeBridge.emit(event, payload);
  await settle();
}

function announceVersion(links: { macos?: string; windows?: string } = {}) {
  return emit('version-available', {
    latest_version: '1.1.0',
    macos_download_link: links.macos ?? 'https://downloads.example.test/agent.dmg',
    windows_download_link: links.windows ?? 'https://downloads.example.test/agent.exe',
  });
}

describe('relay errors and the banners', () => {
  beforeEach(() => {
    vi.spyOn(console, 'info').mockImplementation(() => {});
    fakeBridge.route('GET', '/user/profile', () => jsonReply(200, { data: { username: 'demo' } }));
    fakeBridge.settings(signedInSettings());
  });

  it.each([
    { code: 403, commandCenterShown: false },
    { code: 4000, commandCenterShown: true },
    { code: 4001, commandCenterShown: true },
  ] as const)('relay error $code shows its banner over the update banner', async ({ code, commandCenterShown }) => {
    await renderApp();
    await announceVersion();
    expect(screen.getByText('Version 1.1.0 is available.')).toBeInTheDocument();

    await emit('relay-error', { code });

    expect(screen.getByRole('alert')).toHaveTextContent(blockTexts[code]);
    expect(screen.queryByText('Version 1.1.0 is available.')).toBeNull();
    expect(screen.queryByText('Manage who can control your OBS') !== null).toBe(commandCenterShown);
  });

  it('only a status-update with the relay connected clears the blocking banner, and the update banner returns', async () => {
    await renderApp();
    await announceVersion();
    await emit('relay-error', { code: 4000 });

    await emit('status-update', { obsConnected: true, relayConnected: false });
    expect(screen.getByText(outdated)).toBeInTheDocument();

    await emit('status-update', { obsConnected: false, relayConnected: true });
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByText('Version 1.1.0 is available.')).toBeInTheDocument();
  });

  it('signing out does not clear the blocking banner', async () => {
    await renderApp();
    await emit('relay-error', { code: 4001 });

    await userEvent.click(screen.getByRole('button', { name: 'Sign out' }));
    await settle();

    expect(screen.getByRole('alert')).toHaveTextContent(blockTexts[4001]);
  });

  it('relay error 1006 changes nothing', async () => {
    const view = await renderApp();
    const before = view.container.innerHTML;
    const startCommands = fakeBridge.commandNames();

    await emit('relay-error', { code: 1006 });

    expect(view.container.innerHTML).toBe(before);
    expect(fakeBridge.commandNames()).toEqual(startCommands);
  });

  it('a later version announcement replaces the earlier one', async () => {
    await renderApp();
    await announceVersion();
    await emit('version-available', { latest_version: '1.2.0', macos_download_link: '', windows_download_link: '' });

    expect(screen.getByText('Version 1.2.0 is available.')).toBeInTheDocument();
    expect(screen.queryByText('Version 1.1.0 is available.')).toBeNull();
  });
});

describe('"Download update"', () => {
  beforeEach(() => {
    vi.spyOn(console, 'info').mockImplementation(() => {});
  });

  it.each([
    { platform: 'windows', opened: 'https://downloads.example.test/agent.exe' },
    { platform: 'macos', opened: 'https://downloads.example.test/agent.dmg' },
    { platform: 'linux', opened: 'https://downloads.example.test/agent.dmg' },
  ])('on $platform opens $opened', async ({ platform, opened }) => {
    fakeBridge.platform = platform;
    await renderApp();
    await announceVersion();

    await userEvent.click(screen.getByRole('button', { name: 'Download update' }));
    await settle();

    expect(fakeBridge.opened).toEqual([opened]);
  });

  it('with an empty link for the platform opens nothing and warns', async () => {
    const warnings = vi.spyOn(console, 'warn').mockImplementation(() => {});
    fakeBridge.platform = 'windows';
    await renderApp();
    await announceVersion({ windows: '' });

    await userEvent.click(screen.getByRole('button', { name: 'Download update' }));
    await settle();

    expect(fakeBridge.opened).toEqual([]);
    expect(warnings).toHaveBeenCalledWith('[Update] no download link available for platform:', 'windows');
  });

  it('logs a failure to open the link', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    fakeBridge.openFailure = 'refused';
    await renderApp();
    await announceVersion();

    await userEvent.click(screen.getByRole('button', { name: 'Download update' }));
    await settle();

    expect(errors).toHaveBeenCalledWith('[Update] open failed:', 'refused');
  });
});

describe('OBS section and status', () => {
  it('connects with the typed fields; an empty port is sent as 0', async () => {
    await renderApp();
    const host = screen.getByPlaceholderText('localhost');
    await userEvent.clear(host);
    await userEvent.type(host, '192.0.2.7');
    await userEvent.clear(screen.getByPlaceholderText('4455'));
    await userEvent.type(screen.getByPlaceholderText('Leave empty if none'), 'obs secret');

    await userEvent.click(screen.getByRole('button', { name: 'Connect OBS' }));
    await settle();

    expect(fakeBridge.argsOf('connect_obs')).toEqual([{ host: '192.0.2.7', port: 0, password: 'obs secret' }]);
    expect(fakeBridge.argsOf('save_settings')).toEqual([]);
  });

  it('shows each link state in its row, the header dot and the OBS button', async () => {
    await renderApp();
    const dot = screen.getByTestId('connection-dot');
    const states = [
      { obsConnected: false, relayConnected: false, dot: 'rgb(85, 85, 85)', obs: 'Disconnected', relay: 'Disconnected' },
      { obsConnected: true, relayConnected: false, dot: 'rgb(245, 158, 11)', obs: 'Connected', relay: 'Disconnected' },
      { obsConnected: false, relayConnected: true, dot: 'rgb(245, 158, 11)', obs: 'Disconnected', relay: 'Connected' },
      { obsConnected: true, relayConnected: true, dot: 'rgb(16, 224, 139)', obs: 'Connected', relay: 'Connected' },
    ];
    for (const state of states) {
      await emit('status-update', { obsConnected: state.obsConnected, relayConnected: state.relayConnected });
      expect(dot.style.background).toBe(state.dot);
      expect(screen.getByTestId('status-OBS')).toHaveTextContent(`OBSWebSocket · localhost${state.obs}`);
      expect(screen.getByTestId('status-Vornix')).toHaveTextContent(`VornixRelay${state.relay}`);
      expect(screen.getByRole('button', { name: state.obsConnected ? 'Disconnect OBS' : 'Connect OBS' })).toBeInTheDocument();
    }

    await userEvent.click(screen.getByRole('button', { name: 'Disconnect OBS' }));
    expect(fakeBridge.argsOf('disconnect_obs')).toHaveLength(1);
  });

  it('a settings-updated event replaces the host being edited with the stored one', async () => {
    await renderApp();
    const host = screen.getByPlaceholderText('localhost');
    await userEvent.clear(host);
    await userEvent.type(host, 'half-typed');

    await emit('settings-updated', signedInSettings({ accessToken: '', obsHost: 'stored-host', obsPort: 4460 }));

    expect(host).toHaveValue('stored-host');
    expect(screen.getByPlaceholderText('4455')).toHaveValue(4460);
  });
});
