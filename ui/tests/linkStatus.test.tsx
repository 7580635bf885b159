import { screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { Status } from '../src/bridge';
import { linkAnnouncement } from '../src/linkAnnouncement';
import { initialLinks, nextLinks, type LinksChange } from '../src/links';
import { fakeBridge, obsState, startStatus } from './support/fakeBridge';
import { renderApp, settle } from './support/renderApp';

vi.mock('../src/bridge');

const retrying = obsState('retrying', 'localhost', 4455);
const refused = obsState('refused', 'localhost', 4455);
const answer: Status = { obsConnected: false, relayConnected: true, obsState: retrying };

async function emit(event: string, payload: unknown) {
  fakeBridge.emit(event, payload);
  await settle();
}

function obsRow() {
  return screen.getByTestId('status-OBS');
}

function relayRow() {
  return screen.getByTestId('status-Vornix');
}

function obsDetail() {
  return screen.queryByTestId('obs-state-detail');
}

describe('what the page knows of the links', () => {
  const statusUpdate = (obsConnected: boolean, relayConnected: boolean): LinksChange => ({
    kind: 'status-update',
    update: { obsConnected, relayConnected },
  });
  const obsStateChange = (state: ReturnType<typeof obsState>): LinksChange => ({ kind: 'obs-state', obsState: state });
  const statusAnswer: LinksChange = { kind: 'status-answer', status: answer };

  it.each([
    {
      flow: 'the answer alone sets everything',
      changes: [statusAnswer],
      shown: { obsConnected: false, relayConnected: true, obsState: retrying },
    },
    {
      flow: 'a status-update before the answer keeps its connections, the answer gives the OBS state',
      changes: [statusUpdate(true, false), statusAnswer],
      shown: { obsConnected: true, relayConnected: false, obsState: retrying },
    },
    {
      flow: 'an obs-state before the answer keeps its state, the answer gives the connections',
      changes: [obsStateChange(refused), statusAnswer],
      shown: { obsConnected: false, relayConnected: true, obsState: refused },
    },
    {
      flow: 'both events before the answer leave it nothing to set',
      changes: [obsStateChange(refused), statusUpdate(true, false), statusAnswer],
      shown: { obsConnected: true, relayConnected: false, obsState: refused },
    },
    {
      flow: 'events after the answer replace it',
      changes: [statusAnswer, statusUpdate(true, false), obsStateChange(refused)],
      shown: { obsConnected: true, relayConnected: false, obsState: refused },
    },
    {
      flow: 'a second answer sets nothing',
      changes: [{ kind: 'status-answer', status: startStatus }, statusAnswer],
      shown: { obsConnected: false, relayConnected: false, obsState: obsState('idle') },
    },
  ] satisfies { flow: string; changes: LinksChange[]; shown: object }[])('$flow', ({ changes, shown }) => {
    const links = changes.reduce(nextLinks, initialLinks);

    expect(links).toMatchObject(shown);
  });
});

describe('the links at page start', () => {
  it('sets both rows and the OBS line from get_status', async () => {
    fakeBridge.status(answer);
    await renderApp();

    expect(obsRow()).toHaveTextContent('Disconnected');
    expect(relayRow()).toHaveTextContent('Connected');
    expect(relayRow()).not.toHaveTextContent('Disconnected');
    expect(obsDetail()).toHaveTextContent('OBS not reachable at localhost:4455 (retrying)');
    expect(screen.getByTestId('connection-dot').style.background).toBe('rgb(245, 158, 11)');
  });

  it('asks get_status only once the status events are subscribed', async () => {
    const listenersWhenAsked: number[] = [];
    fakeBridge.answer('get_status', () => {
      listenersWhenAsked.push(fakeBridge.listenerCount('status-update'), fakeBridge.listenerCount('obs-state'));
      return answer;
    });
    await renderApp();

    expect(listenersWhenAsked).toEqual([1, 1]);
  });

  it('keeps the events heard while get_status is in flight over its older answer', async () => {
    const giveStatus = fakeBridge.holdAnswer('get_status');
    await renderApp();

    await emit('status-update', { obsConnected: true, relayConnected: false });
    await emit('obs-state', obsState('connected', 'localhost', 4455));
    giveStatus(answer);
    await settle();

    expect(obsRow()).toHaveTextContent('Connected');
    expect(obsRow()).not.toHaveTextContent('Disconnected');
    expect(relayRow()).toHaveTextContent('Disconnected');
    expect(obsDetail()).toBeNull();
  });

  it('without get_status logs the failure, and the events still drive the rows', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    fakeBridge.reject('get_status', 'unknown command: get_status');
    await renderApp();

    expect(errors).toHaveBeenCalledWith('[App] get_status failed', 'unknown command: get_status');
    expect(obsRow()).toHaveTextContent('Disconnected');
    expect(relayRow()).toHaveTextContent('Disconnected');

    await emit('status-update', { obsConnected: false, relayConnected: true });
    await emit('obs-state', refused);
    expect(relayRow()).not.toHaveTextContent('Disconnected');
    expect(obsDetail()).toHaveTextContent('OBS refused the password');
  });
});

describe('the line under a disconnected OBS', () => {
  it.each([
    { obs: obsState('connecting', 'localhost', 4455), line: 'Connecting…', error: false },
    { obs: obsState('retrying', '192.0.2.7', 4460), line: 'OBS not reachable at 192.0.2.7:4460 (retrying)', error: false },
    { obs: obsState('retrying', '::1', 4455), line: 'OBS not reachable at [::1]:4455 (retrying)', error: false },
    { obs: obsState('refused', 'localhost', 4455), line: 'OBS refused the password', error: true },
    { obs: obsState('idle'), line: null, error: false },
    { obs: obsState('connected', 'localhost', 4455), line: null, error: false },
  ])('$obs.state at $obs.host:$obs.port reads $line', async ({ obs, line, error }) => {
    await renderApp();

    await emit('obs-state', obs);

    expect(obsRow()).toHaveTextContent('Disconnected');
    if (line === null) {
      expect(obsDetail()).toBeNull();
    } else {
      expect(obsDetail()).toHaveTextContent(line);
      expect(obsDetail()!.classList.contains('status-detail-error')).toBe(error);
    }
  });

  it('goes away once the row says "Connected", before the OBS state catches up, and comes back with the next failure', async () => {
    await renderApp();
    await emit('obs-state', obsState('connecting', 'localhost', 4455));
    expect(obsDetail()).toHaveTextContent('Connecting…');

    await emit('status-update', { obsConnected: true, relayConnected: false });
    expect(obsDetail()).toBeNull();
    expect(obsRow()).toHaveTextContent('OBSWebSocket · localhostConnected');

    await emit('status-update', { obsConnected: false, relayConnected: false });
    await emit('obs-state', retrying);
    expect(obsDetail()).toHaveTextContent('OBS not reachable at localhost:4455 (retrying)');
  });
});

describe('the relay row', () => {
  it('names the proxy the relay goes through, and only while it is connected through it', async () => {
    await renderApp();

    await emit('status-update', { obsConnected: false, relayConnected: true, relayProxy: '10.77.0.2:8888' });
    expect(relayRow()).toHaveTextContent('Relay · through proxy 10.77.0.2:8888');

    await emit('status-update', { obsConnected: false, relayConnected: false });
    expect(relayRow()).not.toHaveTextContent('proxy');

    await emit('status-update', { obsConnected: false, relayConnected: true });
    expect(relayRow()).toHaveTextContent('VornixRelayConnected');
  });
});

describe('what a screen reader hears of the links', () => {
  const links = (obsConnected: boolean, relayConnected: boolean) => ({ obsConnected, relayConnected });

  it.each([
    { before: links(false, false), after: links(true, false), heard: 'OBS connected.' },
    { before: links(true, true), after: links(false, true), heard: 'OBS disconnected.' },
    { before: links(false, false), after: links(false, true), heard: 'Vornix relay connected.' },
    { before: links(true, true), after: links(false, false), heard: 'OBS disconnected. Vornix relay disconnected.' },
    { before: links(true, false), after: links(true, false), heard: null },
  ])('$before → $after: $heard', ({ before, after, heard }) => {
    expect(linkAnnouncement(before, after)).toBe(heard);
  });

  it('announces changes after the page knows the links, and never the activity', async () => {
    fakeBridge.status(answer);
    await renderApp();
    const region = screen.getByTestId('link-announcement');
    expect(region).toHaveAttribute('aria-live', 'polite');
    expect(region).toHaveTextContent(/^$/);

    await emit('status-update', { obsConnected: true, relayConnected: true });
    expect(region).toHaveTextContent('OBS connected.');

    await emit('activity', { id: 1, requestType: 'GetVersion', outcome: 'answered' });
    expect(region).toHaveTextContent(/^OBS connected\.$/);
    await emit('status-update', { obsConnected: true, relayConnected: false });
    expect(region).toHaveTextContent('Vornix relay disconnected.');
  });
});
