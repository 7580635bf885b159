import { screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { formatBytes, formatClock, formatObsTime } from '../src/activity/activityFormat';
import { activityLogCapacity, initialActivityLog, nextActivityLog } from '../src/activity/activityLog';
import type { ActivityEntry, ActivityOutcome } from '../src/bridge';
import { activityEntry, fakeBridge } from './support/fakeBridge';
import { renderApp, settle } from './support/renderApp';

vi.mock('../src/bridge');

async function openActivity() {
  await userEvent.click(screen.getByRole('button', { name: '☰ Activity' }));
  await settle();
}

async function emit(event: string, payload: unknown) {
  fakeBridge.emit(event, payload);
  await settle();
}

// Each row as "requestType outcome-label", top to bottom.
function rows() {
  return screen.queryAllByTestId('activity-row').map((row) => {
    const [type, outcome] = [row.querySelector('.activity-type'), row.querySelector('.outcome-chip')];
    return `${type?.textContent} ${outcome?.textContent}`;
  });
}

function level(name: string) {
  return screen.getByRole('radio', { name });
}

describe('the Activity panel in the main window', () => {
  it('opens from the main view in place of the settings, loading only then, and gives them back as they were', async () => {
    await renderApp();
    expect(fakeBridge.commandNames()).not.toContain('get_activity');
    await userEvent.type(screen.getByPlaceholderText('you@example.com'), 'half@typed');

    await openActivity();

    expect(screen.getByTestId('activity-panel')).toBeVisible();
    expect(screen.queryByRole('button', { name: 'Sign in' })).toBeNull();
    expect(fakeBridge.commandNames()).toEqual(
      expect.arrayContaining(['get_activity', 'get_permission_level', 'get_stream_notifications']),
    );
    expect(screen.getByText('No requests from the service yet')).toBeInTheDocument();
    expect(fakeBridge.listenerCount('activity')).toBe(1);

    await userEvent.click(screen.getByRole('button', { name: 'Back' }));
    await settle();

    expect(screen.queryByTestId('activity-panel')).toBeNull();
    expect(screen.getByPlaceholderText('you@example.com')).toHaveValue('half@typed');
    // The panel's subscriptions end with it; the main view's entry still follows the level.
    const listeners = ['activity', 'permission-level', 'stream-notifications'].map((event) => fakeBridge.listenerCount(event));
    expect(listeners).toEqual([0, 1, 0]);
    // The window keeps its size: the panel lives in the settings' column.
    expect(fakeBridge.argsOf('resize_window')).toEqual([]);
  });

  it('follows the events: a new entry goes on top, a settled one changes in place, none twice', async () => {
    fakeBridge.activity([
      activityEntry(3, { requestType: 'GetSceneList' }),
      activityEntry(2, { requestType: 'SetCurrentProgramScene', outcome: 'pending', obsMs: null, bytesOut: 0 }),
      activityEntry(1, { requestType: 'SaveSourceScreenshot', outcome: 'refused', obsMs: null, bytesOut: 0 }),
    ]);
    await renderApp();
    await openActivity();
    expect(rows()).toEqual([
      'GetSceneList ✓Done',
      'SetCurrentProgramScene ◌Pending',
      'SaveSourceScreenshot ⊘Refused here',
    ]);

    const pending = activityEntry(4, { requestType: 'GetStats', outcome: 'pending', obsMs: null, bytesOut: 0 });
    await emit('activity', pending);
    await emit('activity', activityEntry(2, { requestType: 'SetCurrentProgramScene', outcome: 'failed', obsMs: 12.4 }));
    await emit('activity', pending);

    expect(rows()).toEqual([
      'GetStats ◌Pending',
      'GetSceneList ✓Done',
      'SetCurrentProgramScene ✕Failed',
      'SaveSourceScreenshot ⊘Refused here',
    ]);
    const settled = screen.getAllByTestId('activity-row')[2];
    expect(settled).toHaveAttribute('data-outcome', 'failed');
    expect(within(settled).getByText('OBS 12 ms')).toBeInTheDocument();
  });

  it('keeps an entry that settled while get_activity was on its way, whichever came first', async () => {
    const giveActivity = fakeBridge.holdAnswer('get_activity');
    await renderApp();
    await openActivity();
    expect(screen.getByText('Loading…')).toBeInTheDocument();

    await emit('activity', activityEntry(7, { outcome: 'not_connected', obsMs: null, bytesOut: 0 }));
    giveActivity({
      entries: [
        activityEntry(7, { outcome: 'pending', obsMs: null, bytesOut: 0 }),
        activityEntry(6, { requestType: 'GetStats' }),
      ],
    });
    await settle();

    expect(rows()).toEqual(['GetVersion ⊝Not connected', 'GetStats ✓Done']);
  });

  it('shows the core\'s reason when the log cannot be read', async () => {
    fakeBridge.reject('get_activity', 'no activity here');
    await renderApp();
    await openActivity();

    expect(screen.getByText('No activity here')).toBeInTheDocument();
    expect(screen.queryByText('No requests from the service yet')).toBeNull();
  });
});

describe('an Activity row', () => {
  const outcomes: { outcome: ActivityOutcome; chip: string }[] = [
    { outcome: 'pending', chip: '◌Pending' },
    { outcome: 'answered', chip: '✓Done' },
    { outcome: 'failed', chip: '✕Failed' },
    { outcome: 'not_connected', chip: '⊝Not connected' },
    { outcome: 'dropped', chip: '↯Dropped' },
    { outcome: 'refused', chip: '⊘Refused here' },
  ];

  it('names every outcome in words and a sign besides its colour', async () => {
    fakeBridge.activity(outcomes.map(({ outcome }, index) => activityEntry(outcomes.length - index, { outcome })));
    await renderApp();
    await openActivity();

    const shown = screen.getAllByTestId('activity-row');
    expect(shown.map((row) => row.querySelector('.outcome-chip')?.textContent)).toEqual(outcomes.map(({ chip }) => chip));
    expect(shown.map((row) => row.className)).toEqual(outcomes.map(({ outcome }) => `activity-row outcome-${outcome}`));
    // Every chip says in a tooltip what its word means; a refusal says it never reached OBS.
    expect(within(shown[5]).getByTitle(/never reached OBS/)).toHaveTextContent('Refused here');
  });

  it("shows the time, OBS's time when known and both sizes, and says when no answer was asked for", async () => {
    const time = new Date(2025, 0, 15, 9, 5, 7).getTime();
    fakeBridge.activity([
      activityEntry(2, { time, obsMs: 0.384, bytesIn: 96, bytesOut: 2_560 }),
      activityEntry(1, { time, outcome: 'refused', obsMs: null, bytesIn: 1_500_000, bytesOut: 0, hasCorrelationId: false }),
    ]);
    await renderApp();
    await openActivity();

    const [answered, refused] = screen.getAllByTestId('activity-row');
    expect(answered.querySelector('.activity-details')?.textContent).toMatch(/^(Jan 15 )?09:05:07OBS 0\.38 ms96 B in2\.5 KB out$/);
    expect(refused.querySelector('.activity-details')?.textContent).toMatch(/^(Jan 15 )?09:05:071\.4 MB inno reply asked$/);
  });
});

describe('the activity log', () => {
  const entry = (id: number, outcome: ActivityOutcome = 'answered'): ActivityEntry => activityEntry(id, { outcome });
  const ids = (entries: ActivityEntry[]) => entries.map((each) => `${each.id}:${each.outcome}`);

  it.each([
    { case: 'an event newer than all goes on top', before: [entry(2), entry(1)], event: entry(3, 'pending'), after: ['3:pending', '2:answered', '1:answered'] },
    { case: 'a settled entry replaces its pending one', before: [entry(2, 'pending'), entry(1)], event: entry(2, 'refused'), after: ['2:refused', '1:answered'] },
    { case: 'a repeated entry is shown once', before: [entry(2), entry(1)], event: entry(2), after: ['2:answered', '1:answered'] },
    { case: 'a late pending copy never undoes an outcome', before: [entry(2, 'dropped')], event: entry(2, 'pending'), after: ['2:dropped'] },
    { case: 'an older entry goes in its place', before: [entry(5), entry(1)], event: entry(3), after: ['5:answered', '3:answered', '1:answered'] },
  ])('$case', ({ before, event, after }) => {
    const log = nextActivityLog({ ...initialActivityLog, entries: before }, { kind: 'entry', entry: event });
    expect(ids(log.entries)).toEqual(after);
  });

  it(`keeps the newest ${activityLogCapacity}, newest first`, () => {
    const loaded = Array.from({ length: activityLogCapacity }, (_, index) => entry(activityLogCapacity - index));
    let log = nextActivityLog(initialActivityLog, { kind: 'loaded', entries: loaded });
    log = nextActivityLog(log, { kind: 'entry', entry: entry(activityLogCapacity + 1, 'pending') });

    expect(log.entries).toHaveLength(activityLogCapacity);
    expect(log.entries[0].id).toBe(activityLogCapacity + 1);
    expect(log.entries.at(-1)?.id).toBe(2);
    expect(log.loading).toBe(false);
  });
});

describe('the figures of a row', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [10_240, '10 KB'],
    [64 * 1024 * 1024, '64 MB'],
  ])('%i bytes read %s', (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });

  it.each([
    [0.384, '0.38 ms'],
    [3.46, '3.5 ms'],
    [123.6, '124 ms'],
    [1534, '1.53 s'],
  ])("OBS's %f ms read %s", (ms, text) => {
    expect(formatObsTime(ms)).toBe(text);
  });

  it('names the day only when it is not today', () => {
    const evening = new Date(2025, 0, 14, 23, 59, 58).getTime();
    expect(formatClock(evening, new Date(2025, 0, 14, 8).toDateString())).toBe('23:59:58');
    expect(formatClock(evening, new Date(2025, 0, 15, 0, 1).toDateString())).toBe('Jan 14 23:59:58');
  });
});

describe('the permission level selector', () => {
  beforeEach(() => {
    fakeBridge.answer('get_permission_level', () => ({ level: 'stream_control' }));
  });

  it('shows the level in force, and follows the core when it changes', async () => {
    await renderApp();
    await openActivity();

    expect(level('Stream control')).toBeChecked();
    expect(level('Full control')).not.toBeChecked();
    expect(level('Watch only')).toHaveAccessibleDescription(/Reads only/);

    await emit('permission-level', { level: 'watch_only' });
    expect(level('Watch only')).toBeChecked();
    expect(level('Stream control')).not.toBeChecked();
  });

  it('sets the chosen level through the core', async () => {
    const giveAnswer = fakeBridge.holdAnswer('set_permission_level');
    await renderApp();
    await openActivity();

    await userEvent.click(screen.getByText('Watch only'));
    expect(fakeBridge.argsOf('set_permission_level')).toEqual([{ level: 'watch_only' }]);
    // Shown once the core has it in force, and no second change meanwhile.
    expect(level('Stream control')).toBeChecked();
    expect(level('Full control')).toBeDisabled();

    giveAnswer({ level: 'watch_only' });
    await settle();
    expect(level('Watch only')).toBeChecked();
    expect(level('Full control')).toBeEnabled();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('shows why a change failed, and the level the core says is in force', async () => {
    // The core puts the level in force and says so before it finds it cannot save it, once.
    let saveFails = true;
    fakeBridge.answer('set_permission_level', (args) => {
      fakeBridge.emit('permission-level', args);
      if (!saveFails) return args;
      saveFails = false;
      return Promise.reject('the level is in force, but it could not be saved for the next start');
    });
    await renderApp();
    await openActivity();

    await userEvent.click(level('Full control'));
    await settle();

    expect(screen.getByRole('alert')).toHaveTextContent('The level is in force, but it could not be saved for the next start');
    expect(level('Full control')).toBeChecked();

    await userEvent.click(level('Watch only'));
    await settle();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(level('Watch only')).toBeChecked();
  });

  it('says so when the level cannot be read, with no level checked', async () => {
    fakeBridge.reject('get_permission_level', 'no permission level here');
    await renderApp();
    await openActivity();

    expect(screen.getByRole('alert')).toHaveTextContent('No permission level here');
    expect(screen.getAllByRole('radio').filter((radio) => (radio as HTMLInputElement).checked)).toEqual([]);
  });
});

describe('the stream notifications switch', () => {
  const notify = () => screen.getByRole('checkbox', { name: 'Notify me when the service starts or stops the stream or a recording' });

  it('shows whether they are on, and follows the core when it changes', async () => {
    await renderApp();
    await openActivity();
    expect(notify()).not.toBeChecked();

    await emit('stream-notifications', { enabled: true });
    expect(notify()).toBeChecked();
    await emit('stream-notifications', { enabled: false });
    expect(notify()).not.toBeChecked();
  });

  it.each([
    { from: false, to: true },
    { from: true, to: false },
  ])('turns them from $from to $to through the core, and allows no second change meanwhile', async ({ from, to }) => {
    fakeBridge.answer('get_stream_notifications', () => ({ enabled: from }));
    const giveAnswer = fakeBridge.holdAnswer('set_stream_notifications');
    await renderApp();
    await openActivity();
    expect((notify() as HTMLInputElement).checked).toBe(from);

    await userEvent.click(notify());
    expect(fakeBridge.argsOf('set_stream_notifications')).toEqual([{ enabled: to }]);
    expect((notify() as HTMLInputElement).checked).toBe(from);
    expect(notify()).toBeDisabled();

    giveAnswer({ enabled: to });
    await settle();
    expect((notify() as HTMLInputElement).checked).toBe(to);
    expect(notify()).toBeEnabled();
  });

  it('shows why a change failed, and the choice the core says is in force', async () => {
    // The core puts the choice in force and says so before it finds it cannot save it, once.
    let saveFails = true;
    fakeBridge.answer('set_stream_notifications', (args) => {
      fakeBridge.emit('stream-notifications', args);
      if (!saveFails) return args;
      saveFails = false;
      return Promise.reject('notifications are on, but the choice could not be saved for the next start');
    });
    await renderApp();
    await openActivity();
    const section = screen.getByTestId('stream-notifications');

    await userEvent.click(notify());
    await settle();
    expect(within(section).getByRole('alert')).toHaveTextContent(
      'Notifications are on, but the choice could not be saved for the next start',
    );
    expect(notify()).toBeChecked();
    expect(screen.getByTestId('permission-levels').querySelector('[role="alert"]')).toBeNull();

    await userEvent.click(notify());
    await settle();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(notify()).not.toBeChecked();
  });
});

describe('the main view\'s Remote Activity entry', () => {
  const levelInForce = () => screen.queryByText(/^Permission level: /)?.textContent ?? null;

  it('names the level in force once the core has told it, and follows the core', async () => {
    const giveLevel = fakeBridge.holdAnswer('get_permission_level');
    await renderApp();
    expect(screen.getByText('See what the service does with your OBS, and limit it')).toBeVisible();
    expect(levelInForce()).toBeNull();

    giveLevel({ level: 'stream_control' });
    await settle();
    expect(levelInForce()).toBe('Permission level: Stream control');

    await emit('permission-level', { level: 'watch_only' });
    expect(levelInForce()).toBe('Permission level: Watch only');
  });

  it('names no level, and shows no error, when the core cannot tell it', async () => {
    fakeBridge.reject('get_permission_level', 'no permission level here');
    await renderApp();

    expect(levelInForce()).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
