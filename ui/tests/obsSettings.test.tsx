import { screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import type { ObsSettingsFound } from '../src/bridge';
import { fakeBridge, obsState } from './support/fakeBridge';
import { renderApp, settle } from './support/renderApp';

vi.mock('../src/bridge');

const serverOffAdvice =
  "OBS's WebSocket server is switched off: in OBS, Tools → WebSocket Server Settings → Enable WebSocket server";

const found: ObsSettingsFound = {
  host: '127.0.0.1',
  port: 4460,
  passwordFound: true,
  serverEnabled: true,
  source: '/home/streamer/.config/obs-studio/global.ini',
};

async function findObsSettings() {
  await userEvent.click(screen.getByRole('button', { name: 'Find OBS settings' }));
  await settle();
  return screen.getByTestId('obs-settings-note');
}

describe('Find OBS settings', () => {
  it.each([
    {
      outcome: 'found',
      answer: () => found,
      note: 'Found port 4460 with its password in /home/streamer/.config/obs-studio/global.ini.',
      error: false,
    },
    {
      outcome: 'found with the server switched off',
      answer: () => ({ ...found, serverEnabled: false, advice: serverOffAdvice }),
      note: serverOffAdvice,
      error: true,
    },
    {
      outcome: 'not found',
      answer: () => Promise.reject("OBS Studio's WebSocket settings were not found (looked in /home/streamer)"),
      note: "OBS Studio's WebSocket settings were not found (looked in /home/streamer)",
      error: true,
    },
  ])('says what it came to: $outcome', async ({ answer, note, error }) => {
    fakeBridge.answer('find_obs_settings', answer);
    await renderApp();

    const shown = await findObsSettings();

    expect(shown).toHaveTextContent(note);
    expect(shown.classList.contains('field-note-error')).toBe(error);
    expect(fakeBridge.argsOf('find_obs_settings')).toHaveLength(1);
  });
});

describe('the OBS row', () => {
  it('says the server is switched off instead of "not reachable" when OBS\'s settings say so', async () => {
    await renderApp();

    fakeBridge.emit('obs-state', { ...obsState('retrying', '127.0.0.1', 4455), serverOff: true });
    await settle();

    const detail = screen.getByTestId('obs-state-detail');
    expect(detail).toHaveTextContent(serverOffAdvice);
    expect(detail.classList.contains('status-detail-error')).toBe(true);
  });
});
