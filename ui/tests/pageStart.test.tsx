import { screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeBridge, jsonReply, signedInSettings } from './support/fakeBridge';
import { renderApp, settle } from './support/renderApp';

vi.mock('../src/bridge');

const hour = 3_600_000;
const now = Date.UTC(2025, 0, 15, 12, 0, 0);
const cachedProfile = { username: 'cached-user', email: 'cached@example.test' };

function cacheProfile(ageMs: number) {
  localStorage.setItem('vornix_user_profile', JSON.stringify(cachedProfile));
  localStorage.setItem('vornix_profile_fetched_at', String(now - ageMs));
}

describe('page start', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(now);
    vi.spyOn(console, 'info').mockImplementation(() => {});
    fakeBridge.route('GET', '/user/profile', () =>
      jsonReply(200, { data: { username: 'fresh-user', email: 'fresh@example.test' } }),
    );
  });

  it.each([
    { cache: 'fetched 23 hours ago', prepare: () => cacheProfile(23 * hour), requests: 0, shown: 'cached-user' },
    { cache: 'fetched 25 hours ago', prepare: () => cacheProfile(25 * hour), requests: 1, shown: 'fresh-user' },
    { cache: 'absent', prepare: () => {}, requests: 1, shown: 'fresh-user' },
    {
      cache: 'unreadable',
      prepare: () => {
        localStorage.setItem('vornix_user_profile', '{not json');
        localStorage.setItem('vornix_profile_fetched_at', String(now - hour));
      },
      requests: 1,
      shown: 'fresh-user',
    },
  ])('signed in with the cached profile $cache asks the backend $requests time(s)', async ({ prepare, requests, shown }) => {
    prepare();
    fakeBridge.settings(signedInSettings({ accessToken: 'token-abc' }));
    await renderApp();
    await settle();

    expect(fakeBridge.requestsTo('GET', '/user/profile')).toHaveLength(requests);
    expect(screen.getAllByText(shown).length).toBeGreaterThan(0);
  });

  it('fetches the profile from the HTTP origin of the relay URL with the access token and caches it', async () => {
    fakeBridge.settings(signedInSettings({ accessToken: 'token-abc', vornixBackendUrl: 'ws://localhost:8080' }));
    await renderApp();
    await settle();

    const [request] = fakeBridge.requestsTo('GET', '/user/profile');
    expect(request.url).toBe('http://localhost:8080/user/profile');
    expect(request.headers.Authorization).toBe('Bearer token-abc');
    expect(JSON.parse(localStorage.getItem('vornix_user_profile')!)).toEqual({
      username: 'fresh-user',
      email: 'fresh@example.test',
    });
    expect(localStorage.getItem('vornix_profile_fetched_at')).toBe(String(now));
    expect(screen.getByText('Welcome back,')).toBeInTheDocument();
    expect(screen.getByText('fresh@example.test')).toBeInTheDocument();
  });

  it('signed out with a cached profile shows the cached user in the header and asks nothing', async () => {
    cacheProfile(30 * hour);
    await renderApp();

    expect(screen.getByText('cached-user')).toBeInTheDocument();
    expect(fakeBridge.requests).toHaveLength(0);
    expect(screen.getByRole('button', { name: 'Sign in' })).toBeInTheDocument();
  });

  it('takes a profile reply without "data" as the profile itself', async () => {
    fakeBridge.route('GET', '/user/profile', () => jsonReply(200, { username: 'bare-user' }));
    fakeBridge.settings(signedInSettings());
    await renderApp();
    await settle();

    expect(screen.getAllByText('bare-user')).toHaveLength(2);
  });

  it('keeps the cached profile when the profile request fails or answers an error status', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    cacheProfile(25 * hour);
    fakeBridge.route('GET', '/user/profile', () => jsonReply(500, { message: 'down' }));
    fakeBridge.settings(signedInSettings());
    await renderApp();
    await settle();

    expect(screen.getAllByText('cached-user')).toHaveLength(2);
    expect(localStorage.getItem('vornix_profile_fetched_at')).toBe(String(now - 25 * hour));
    expect(errors).toHaveBeenCalledWith('[App] fetchProfile failed: 500');
  });

  it('signs out locally when the profile request answers 401', async () => {
    cacheProfile(25 * hour);
    fakeBridge.route('GET', '/user/profile', () => jsonReply(401, { message: 'expired' }));
    fakeBridge.settings(signedInSettings());
    await renderApp();
    await settle();

    expect(screen.getByRole('button', { name: 'Sign in' })).toBeInTheDocument();
    expect(localStorage.getItem('vornix_user_profile')).toBeNull();
    expect(fakeBridge.argsOf('save_settings')).toEqual([
      { settings: expect.objectContaining({ accessToken: '', refreshToken: '' }) },
    ]);
    expect(fakeBridge.argsOf('disconnect_all')).toHaveLength(1);
  });

  it('shows the signed-out view with the initial settings when get_settings fails', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    fakeBridge.reject('get_settings', 'store unavailable');
    await renderApp();

    expect(screen.getByRole('button', { name: 'Sign in' })).toBeInTheDocument();
    expect(screen.getByPlaceholderText('localhost')).toHaveValue('localhost');
    expect(screen.getByPlaceholderText('4455')).toHaveValue(4455);
  });

  it('subscribes to the six events and ends the subscriptions when the view goes away', async () => {
    const view = await renderApp();
    const events = [
      'status-update',
      'settings-updated',
      'version-available',
      'relay-error',
      'obs-state',
      'credential-store-status',
    ];
    expect(events.map((event) => fakeBridge.listenerCount(event))).toEqual([1, 1, 1, 1, 1, 1]);

    view.unmount();
    await settle();
    expect(events.map((event) => fakeBridge.listenerCount(event))).toEqual([0, 0, 0, 0, 0, 0]);
  });
});
