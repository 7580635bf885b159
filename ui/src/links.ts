import type { ObsState, Status, StatusUpdate } from './bridge';

// What the page knows of the OBS and relay links, and which of it get_status's answer may still set.
export interface Links {
  obsConnected: boolean;
  relayConnected: boolean;
  relayProxy: string | null;
  obsState: ObsState;
  // The page listens before it asks, so an event heard before the answer is newer than the
  // answer: the answer only fills what no event has set yet.
  answerMaySet: { connections: boolean; obsState: boolean };
}

export type LinksChange =
  | { kind: 'status-update'; update: StatusUpdate }
  | { kind: 'obs-state'; obsState: ObsState }
  | { kind: 'status-answer'; status: Status };

export const initialLinks: Links = {
  obsConnected: false,
  relayConnected: false,
  relayProxy: null,
  obsState: { state: 'idle', host: '', port: 0 },
  answerMaySet: { connections: true, obsState: true },
};

export function nextLinks(links: Links, change: LinksChange): Links {
  switch (change.kind) {
    case 'status-update':
      return {
        ...links,
        ...connectionsOf(change.update),
        answerMaySet: { ...links.answerMaySet, connections: false },
      };
    case 'obs-state':
      return { ...links, obsState: change.obsState, answerMaySet: { ...links.answerMaySet, obsState: false } };
    case 'status-answer':
      return {
        ...links,
        ...(links.answerMaySet.connections ? connectionsOf(change.status) : {}),
        ...(links.answerMaySet.obsState ? { obsState: change.status.obsState } : {}),
        answerMaySet: { connections: false, obsState: false },
      };
  }
}

function connectionsOf(update: StatusUpdate): Pick<Links, 'obsConnected' | 'relayConnected' | 'relayProxy'> {
  return {
    obsConnected: update.obsConnected,
    relayConnected: update.relayConnected,
    relayProxy: update.relayProxy ?? null,
  };
}
