import { screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { fakeBridge, jsonReply, signedInSettings } from './support/fakeBridge';
import { renderApp, settle } from './support/renderApp';

vi.mock('../src/bridge');

// Presses a key on the control the keyboard is on.
async function press(key: string) {
  await userEvent.keyboard(key);
  await settle();
}

describe('the panels from the keyboard', () => {
  it.each([
    { panel: 'the Activity panel', opener: '☰ Activity', open: () => screen.queryByTestId('activity-panel') },
    {
      panel: 'the Command Center',
      opener: '⚙ Settings',
      open: () => {
        const column = screen.queryByTestId('command-center-column');
        return column !== null && column.style.display !== 'none' ? column : null;
      },
    },
  ])('$panel opens on Enter with the keyboard in it, and Escape closes it and returns there', async ({ opener, open }) => {
    fakeBridge.settings(signedInSettings());
    fakeBridge.route('GET', '/user/profile', () => jsonReply(200, { data: { username: 'demo' } }));
    await renderApp();
    const button = screen.getByRole('button', { name: opener });

    button.focus();
    await press('{Enter}');
    expect(open()).not.toBeNull();
    expect(document.activeElement).toHaveAccessibleName('Back');

    await press('{Escape}');
    expect(open()).toBeNull();
    expect(document.activeElement).toBe(button);
  });

  it('returns to the opener when the panel closes with its Back button too', async () => {
    await renderApp();
    const button = screen.getByRole('button', { name: '☰ Activity' });
    button.focus();
    await press('{Enter}');

    await press('{Enter}');

    expect(screen.queryByTestId('activity-panel')).toBeNull();
    expect(document.activeElement).toBe(button);
  });
});
