import { screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { fakeBridge, jsonReply, textReply } from './support/fakeBridge';
import { settle } from './support/renderApp';
import { renderCommandCenter } from './support/renderCommandCenter';

vi.mock('../src/bridge');

const targetsPath = '/user/profile/streaming/targets';
const targetPath = '/user/profile/streaming/target';

const kick = { uuid: 't-kick', name: 'kick', stream_key: 'kick-key' };
const twitch = { uuid: 't-twitch', name: 'Twitch', stream_key: 'twitch-key' };
const youtube = { uuid: 't-youtube', name: 'youtube', stream_key: 'youtube-key' };

function listTargets(data: unknown[]) {
  fakeBridge.route('GET', targetsPath, () => jsonReply(200, { data }));
}

function chipLabels() {
  return Array.from(document.querySelectorAll('.chip'), (chip) => chip.textContent);
}

async function openForm() {
  await userEvent.click(screen.getByRole('button', { name: '+ Add Target' }));
}

async function fillAndSave({ platform, key = 'secret-key', customUrl }: { platform?: string; key?: string; customUrl?: string }) {
  if (platform !== undefined) await userEvent.click(screen.getByRole('button', { name: platform }));
  await userEvent.type(screen.getByPlaceholderText('Stream key'), key);
  if (customUrl !== undefined) {
    await userEvent.click(screen.getByRole('button', { name: '▼ Custom RTMP URL (optional)' }));
    await userEvent.type(screen.getByPlaceholderText('rtmp://your-server/live'), customUrl);
  }
  await userEvent.click(screen.getByRole('button', { name: 'Save' }));
  await settle();
}

describe('streaming targets', () => {
  it.each([
    { targets: [], chips: ['Kick', 'Twitch', 'YouTube'], count: '0/3' },
    { targets: [kick, twitch], chips: ['YouTube'], count: '2/3' },
  ])('with $count targets the form offers $chips', async ({ targets, chips, count }) => {
    listTargets(targets);
    await renderCommandCenter();
    expect(screen.getByText(count)).toBeInTheDocument();

    await openForm();

    expect(chipLabels()).toEqual(chips);
    expect(screen.queryByText('limit reached')).toBeNull();
  });

  it('with three targets reads 3/3 and "limit reached", and hides "+ Add Target"', async () => {
    listTargets([kick, twitch, youtube]);
    await renderCommandCenter();

    expect(screen.getByText('3/3')).toBeInTheDocument();
    expect(screen.getByText('limit reached')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: '+ Add Target' })).toBeNull();
  });

  it('offers no chip, but says so, when every addable platform has a target below the limit', async () => {
    listTargets([kick, twitch, youtube]);
    await renderCommandCenter({ maxTargets: 5 });

    await openForm();

    expect(screen.getByText('All platforms already registered')).toBeInTheDocument();
  });

  it('shows each target with its badge colour, masked key and the eye button', async () => {
    listTargets([twitch, { uuid: 't-other', name: 'Other', stream_key: 'other-key' }]);
    await renderCommandCenter();

    const [twitchRow, otherRow] = screen.getAllByTestId('target-row');
    expect(twitchRow).toHaveTextContent('TTWITCH');
    expect(within(twitchRow).getByText('T')).toHaveStyle({ background: '#9146FF' });
    expect(within(otherRow).getByText('O')).toHaveStyle({ background: '#444' });
    const key = within(twitchRow).getByLabelText('Stream key');
    expect(key).toHaveAttribute('type', 'password');
    expect(key).toHaveValue('twitch-key');

    await userEvent.click(within(twitchRow).getByTitle('Show key'));
    expect(key).toHaveAttribute('type', 'text');
    expect(within(otherRow).getByLabelText('Stream key')).toHaveAttribute('type', 'password');
    await userEvent.click(within(twitchRow).getByTitle('Hide key'));
    expect(key).toHaveAttribute('type', 'password');
  });

  it('"Please select a platform" when saving without one, and nothing is sent', async () => {
    await renderCommandCenter();
    await openForm();

    await fillAndSave({});

    expect(screen.getByText('Please select a platform')).toBeInTheDocument();
    expect(fakeBridge.requestsTo('POST', targetPath)).toHaveLength(0);
  });

  it.each([
    { reply: () => jsonReply(422, { message: 'A target for this platform already exists' }), shown: 'A target for this platform already exists' },
    { reply: () => textReply(500, 'Internal Server Error'), shown: 'HTTP 500' },
    { reply: () => jsonReply(400, { error: 'no message' }), shown: 'HTTP 400' },
    { reply: () => Promise.reject('plain refusal'), shown: 'Failed to add target' },
  ])('shows "$shown" in the form when the save fails', async ({ reply, shown }) => {
    fakeBridge.route('POST', targetPath, reply as () => Promise<Response>);
    await renderCommandCenter();
    await openForm();

    await fillAndSave({ platform: 'Kick' });

    expect(screen.getByText(shown)).toHaveClass('error-box');
    expect(screen.getByRole('button', { name: 'Save' })).toBeEnabled();
  });

  it('saves the trimmed fields, reloads the targets and resets the form', async () => {
    fakeBridge.route('POST', targetPath, () => {
      listTargets([{ uuid: 't-new', name: 'twitch', stream_key: 'secret-key' }]);
      return jsonReply(201, {});
    });
    await renderCommandCenter();
    await openForm();

    await fillAndSave({ platform: 'Twitch', key: '  secret-key ', customUrl: ' rtmp://live.example.test/app ' });

    expect(fakeBridge.requestsTo('POST', targetPath).map((request) => request.body)).toEqual([
      { streaming_platform: 'twitch', custom_base_url: 'rtmp://live.example.test/app', stream_key: 'secret-key' },
    ]);
    expect(fakeBridge.requestsTo('GET', targetsPath)).toHaveLength(2);
    expect(screen.queryByPlaceholderText('Stream key')).toBeNull();
    expect(screen.getAllByTestId('target-row')).toHaveLength(1);
    expect(screen.getByText('1/3')).toBeInTheDocument();

    await openForm();
    expect(screen.getByPlaceholderText('Stream key')).toHaveValue('');
    expect(screen.queryByPlaceholderText('rtmp://your-server/live')).toBeNull();
    expect(chipLabels()).toEqual(['Kick', 'YouTube']);
  });

  it('"Cancel" clears the platform and error but keeps the typed key', async () => {
    await renderCommandCenter();
    await openForm();
    await fillAndSave({ key: 'kept' });

    await userEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await openForm();

    expect(screen.queryByText('Please select a platform')).toBeNull();
    expect(screen.getByPlaceholderText('Stream key')).toHaveValue('kept');
    expect(screen.getByRole('button', { name: 'Kick' })).toHaveAttribute('aria-pressed', 'false');
  });

  it('marks the chosen chip in its colour', async () => {
    await renderCommandCenter();
    await openForm();

    await userEvent.click(screen.getByRole('button', { name: 'Kick' }));

    expect(screen.getByRole('button', { name: 'Kick' })).toHaveStyle({ borderColor: '#53FC18', background: '#53FC1828' });
  });

  it('deletes a target whatever status the backend answers, but not when the request fails', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    listTargets([kick, twitch]);
    fakeBridge.route('DELETE', `${targetPath}/t-kick`, () => jsonReply(404, { message: 'gone' }));
    await renderCommandCenter();

    await userEvent.click(screen.getAllByTitle('Delete target')[0]);
    await settle();
    expect(screen.getAllByTestId('target-row').map((row) => row.textContent)).toEqual([expect.stringContaining('TWITCH')]);

    await userEvent.click(screen.getAllByTitle('Delete target')[0]);
    await settle();
    expect(screen.getAllByTestId('target-row')).toHaveLength(1);
    expect(errors).toHaveBeenCalledWith('[CommandCenter] deleteTarget', expect.any(TypeError));
  });

  it('shows "No streaming targets yet." only while the form is closed', async () => {
    await renderCommandCenter();
    expect(screen.getByText('No streaming targets yet.')).toBeInTheDocument();

    await openForm();
    expect(screen.queryByText('No streaming targets yet.')).toBeNull();
  });
});
