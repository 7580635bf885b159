import { fireEvent, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeBridge, jsonReply, signedInSettings } from './support/fakeBridge';
import { renderApp, settle } from './support/renderApp';

vi.mock('../src/bridge');

const profile = { username: 'demo', email: 'demo@vornix.test' };
const startCommands = ['get_settings', 'get_status', 'get_credential_store_status', 'get_permission_level'];
// The relay's "session expired" close, and its upgrade refused with HTTP 401.
const sessionExpiredErrors = [{ code: 1008 }, { code: 401, reason: 'unauthorized' }];

function commandCenterColumn() {
  return screen.queryByTestId('command-center-column');
}

async function openCommandCenter() {
  await userEvent.click(screen.getByRole('button', { name: '⚙ Settings' }));
  await settle();
}

async function signIn(email = 'demo@vornix.test', password = 'typed password') {
  await userEvent.type(screen.getByPlaceholderText('you@example.com'), email);
  await userEvent.type(screen.getByPlaceholderText('••••••••'), password);
  await userEvent.click(screen.getByRole('button', { name: 'Sign in' }));
  await settle();
}

describe('signing in and out', () => {
  beforeEach(() => {
    vi.spyOn(console, 'info').mockImplementation(() => {});
    fakeBridge.route('GET', '/user/profile', () => jsonReply(200, { data: profile }));
  });

  it('signs in with the typed e-mail and password, saves the tokens, fetches the profile and empties the form', async () => {
    fakeBridge.settings(signedInSettings({ accessToken: '', refreshToken: '' }));
    fakeBridge.answer('login', () => ({ accessToken: 'new-access', refreshToken: 'new-refresh' }));
    await renderApp();

    await signIn(' Demo@Vornix.test', 'p@ss word ');

    expect(fakeBridge.argsOf('login')).toEqual([{ email: 'Demo@Vornix.test', password: 'p@ss word ' }]);
    expect(fakeBridge.argsOf('save_settings')).toEqual([
      { settings: signedInSettings({ accessToken: 'new-access', refreshToken: 'new-refresh' }) },
    ]);
    const [request] = fakeBridge.requestsTo('GET', '/user/profile');
    expect(request.headers.Authorization).toBe('Bearer new-access');
    expect(screen.getByText('Welcome back,')).toBeInTheDocument();
    expect(screen.getAllByText('demo')).toHaveLength(2);
    expect(localStorage.getItem('vornix_user_profile')).not.toBeNull();

    await userEvent.click(screen.getByRole('button', { name: 'Sign out' }));
    await settle();
    // The panel was never opened: the window keeps its width.
    expect(fakeBridge.argsOf('resize_window')).toEqual([]);
    expect(screen.getByPlaceholderText('you@example.com')).toHaveValue('');
    expect(screen.getByPlaceholderText('••••••••')).toHaveValue('');
  });

  it('shows "Login failed" when the core refuses the login, and re-enables the button', async () => {
    fakeBridge.reject('login', 'Login failed: 401 Unauthorized');
    await renderApp();

    await signIn();

    expect(screen.getByText('Login failed')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Sign in' })).toBeEnabled();
    expect(fakeBridge.argsOf('save_settings')).toHaveLength(0);
  });

  it('reads "Signing in…" and is disabled while the login runs', async () => {
    let finishLogin: (tokens: unknown) => void = () => {};
    fakeBridge.answer('login', () => new Promise((resolve) => (finishLogin = resolve)));
    await renderApp();

    await signIn();
    expect(screen.getByRole('button', { name: 'Signing in…' })).toBeDisabled();

    finishLogin({ accessToken: 'a', refreshToken: 'r' });
    await settle();
    expect(screen.getByRole('button', { name: 'Sign out' })).toBeInTheDocument();
  });

  it('"Sign out" with the panel open revokes, disconnects, clears the tokens and the cache, and shrinks the window', async () => {
    fakeBridge.settings(signedInSettings());
    await renderApp();
    await openCommandCenter();
    expect(commandCenterColumn()).toBeVisible();

    await userEvent.click(screen.getByRole('button', { name: 'Sign out' }));
    await settle();

    expect(fakeBridge.commandNames().filter((name) => !startCommands.includes(name))).toEqual([
      'resize_window',
      'logout',
      'disconnect_all',
      'save_settings',
      'resize_window',
    ]);
    expect(fakeBridge.argsOf('save_settings')).toEqual([{ settings: signedInSettings({ accessToken: '', refreshToken: '' }) }]);
    expect(fakeBridge.argsOf('resize_window')).toEqual([
      { width: 1008, height: 816 },
      { width: 504, height: 816 },
    ]);
    expect(localStorage.getItem('vornix_user_profile')).toBeNull();
    expect(localStorage.getItem('vornix_profile_fetched_at')).toBeNull();
    expect(commandCenterColumn()).toBeNull();
    expect(screen.getByRole('button', { name: 'Sign in' })).toBeInTheDocument();
    expect(screen.queryByText('demo')).toBeNull();
  });

  it('"Sign out" goes on when logout fails, and stops before clearing the tokens when disconnect_all fails', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    fakeBridge.settings(signedInSettings());
    fakeBridge.reject('logout', 'backend unreachable');
    fakeBridge.reject('disconnect_all', 'channel closed');
    await renderApp();

    await userEvent.click(screen.getByRole('button', { name: 'Sign out' }));
    await settle();

    expect(fakeBridge.argsOf('disconnect_all')).toHaveLength(1);
    expect(fakeBridge.argsOf('save_settings')).toHaveLength(0);
    expect(screen.getByRole('button', { name: 'Sign out' })).toBeInTheDocument();
  });

  it.each(sessionExpiredErrors)('relay error $code that cannot be renewed signs out with the panel open, keeping the window wide, and the panel returns with the next sign-in', async (relayError) => {
    fakeBridge.settings(signedInSettings());
    fakeBridge.reject('refresh_session', 'No refresh token available');
    fakeBridge.answer('login', () => ({ accessToken: 'again', refreshToken: 'again-r' }));
    await renderApp();
    await openCommandCenter();

    fakeBridge.emit('relay-error', relayError);
    await settle();

    expect(fakeBridge.argsOf('refresh_session')).toHaveLength(1);
    expect(screen.getByRole('button', { name: 'Sign in' })).toBeInTheDocument();
    expect(commandCenterColumn()).toBeNull();
    expect(localStorage.getItem('vornix_user_profile')).toBeNull();
    expect(localStorage.getItem('vornix_profile_fetched_at')).toBeNull();
    expect(fakeBridge.argsOf('save_settings')).toEqual([{ settings: signedInSettings({ accessToken: '', refreshToken: '' }) }]);
    expect(fakeBridge.argsOf('disconnect_all')).toHaveLength(1);
    expect(fakeBridge.argsOf('resize_window')).toEqual([{ width: 1008, height: 816 }]);

    await signIn();
    expect(commandCenterColumn()).toBeVisible();
  });

  it.each(sessionExpiredErrors)('renews the session on relay error $code when the refresh succeeds', async (relayError) => {
    fakeBridge.settings(signedInSettings());
    await renderApp();

    fakeBridge.emit('relay-error', relayError);
    await settle();

    expect(fakeBridge.argsOf('refresh_session')).toHaveLength(1);
    expect(fakeBridge.argsOf('save_settings')).toHaveLength(0);
    expect(screen.getByRole('button', { name: 'Sign out' })).toBeInTheDocument();
  });

  it('a 401 on the targets load signs the page out and removes the panel', async () => {
    fakeBridge.settings(signedInSettings());
    fakeBridge.route('GET', '/user/profile/streaming/targets', () => jsonReply(401, { message: 'expired' }));
    await renderApp();
    await settle();

    expect(screen.getByRole('button', { name: 'Sign in' })).toBeInTheDocument();
    expect(commandCenterColumn()).toBeNull();
    expect(fakeBridge.argsOf('disconnect_all')).toHaveLength(1);
  });

  it('toggling the panel twice resizes the window to 1008 by 816 and back to 504 by 816', async () => {
    fakeBridge.settings(signedInSettings());
    await renderApp();
    expect(commandCenterColumn()).not.toBeVisible();

    await openCommandCenter();
    expect(commandCenterColumn()).toBeVisible();
    await userEvent.click(within(commandCenterColumn()!).getByRole('button', { name: 'Back' }));
    await settle();

    expect(commandCenterColumn()).not.toBeVisible();
    expect(fakeBridge.argsOf('resize_window')).toEqual([
      { width: 1008, height: 816 },
      { width: 504, height: 816 },
    ]);
  });

  it('a settings-updated event without a token shows the login form and removes the panel, keeping the header badge', async () => {
    fakeBridge.settings(signedInSettings());
    await renderApp();
    await settle();
    expect(screen.getAllByText('demo')).toHaveLength(2);

    fakeBridge.emit('settings-updated', signedInSettings({ accessToken: '', refreshToken: '' }));
    await settle();

    expect(screen.getByRole('button', { name: 'Sign in' })).toBeInTheDocument();
    expect(commandCenterColumn()).toBeNull();
    expect(screen.getAllByText('demo')).toHaveLength(1);
  });

  it('shows "?" and "—" for a profile without a user name', async () => {
    fakeBridge.route('GET', '/user/profile', () => jsonReply(200, { data: { email: 'nameless@example.test' } }));
    fakeBridge.settings(signedInSettings());
    await renderApp();
    await settle();

    expect(screen.getAllByText('?')).toHaveLength(2);
    expect(screen.getAllByText('—')).toHaveLength(2);
  });

  it('saves "Launch on startup" as soon as it changes', async () => {
    fakeBridge.settings(signedInSettings());
    await renderApp();

    fireEvent.click(screen.getByRole('checkbox', { name: 'Launch on startup' }));
    await settle();

    expect(fakeBridge.argsOf('save_settings')).toEqual([{ settings: signedInSettings({ launchOnStartup: true }) }]);
    expect(screen.getByRole('checkbox', { name: 'Launch on startup' })).toBeChecked();
  });
});
