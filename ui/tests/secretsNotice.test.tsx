import { screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { fakeBridge } from './support/fakeBridge';
import { renderApp, settle } from './support/renderApp';

vi.mock('../src/bridge');

const unreachableText =
  'Your sign-in and OBS password are kept in memory only: the system keychain could not be reached. ' +
  'They will be lost when the agent quits.';
const refusedText =
  'Your sign-in or OBS password is kept in memory only: the system keychain refused to store it. ' +
  'It will be lost when the agent quits.';

const inKeychain = { reason: 'none', secretsKeptInMemoryOnly: false };
const unreachable = { reason: 'unreachable', secretsKeptInMemoryOnly: true };
const refused = { reason: 'refused', secretsKeptInMemoryOnly: true };

async function emit(event: string, payload: unknown) {
  fakeBridge.emit(event, payload);
  await settle();
}

function notice(): string | null {
  return screen.queryByRole('status')?.textContent ?? null;
}

describe('the notice that secrets are kept in memory only', () => {
  it.each([
    { status: inKeychain, shown: null },
    { status: unreachable, shown: unreachableText },
    { status: refused, shown: refusedText },
  ])('a page that loads while the core reports $status.reason shows $shown', async ({ status, shown }) => {
    fakeBridge.answer('get_credential_store_status', () => status);
    await renderApp();

    expect(notice()).toBe(shown);
  });

  it('follows the credential-store-status events and shows beside the relay banner', async () => {
    await renderApp();

    await emit('credential-store-status', unreachable);
    await emit('relay-error', { code: 4001 });
    expect(notice()).toBe(unreachableText);
    expect(screen.getByRole('alert')).toHaveTextContent('This version of the agent has been blocked.');

    await emit('credential-store-status', refused);
    expect(notice()).toBe(refusedText);

    await emit('credential-store-status', inKeychain);
    expect(notice()).toBeNull();
  });

  it('asks the core only once the event is subscribed, so that no change falls in between', async () => {
    const subscribedWhenAsked: number[] = [];
    fakeBridge.answer('get_credential_store_status', () => {
      subscribedWhenAsked.push(fakeBridge.listenerCount('credential-store-status'));
      return unreachable;
    });
    await renderApp();

    expect(subscribedWhenAsked).toEqual([1]);
  });

  it('without the command logs the failure, and the events still drive the notice', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    fakeBridge.reject('get_credential_store_status', 'unknown command: get_credential_store_status');
    await renderApp();

    expect(notice()).toBeNull();
    expect(errors).toHaveBeenCalledWith(
      '[App] get_credential_store_status failed',
      'unknown command: get_credential_store_status',
    );

    await emit('credential-store-status', unreachable);
    expect(notice()).toBe(unreachableText);
  });
});
