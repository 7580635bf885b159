import type { ActivityOutcome } from '../bridge';

// How a row shows its outcome: a word and a sign besides the colour of its tone, so that the
// colour is never the only clue.
export interface OutcomeLook {
  label: string;
  sign: string;
  explanation: string;
}

export const outcomeLooks: Record<ActivityOutcome, OutcomeLook> = {
  pending: { label: 'Pending', sign: '◌', explanation: 'On its way to OBS, or waiting for its answer' },
  answered: { label: 'Done', sign: '✓', explanation: 'OBS did it' },
  failed: { label: 'Failed', sign: '✕', explanation: 'OBS answered that it could not do it' },
  not_connected: {
    label: 'Not connected',
    sign: '⊝',
    explanation: 'OBS was not connected, or the connection ended before its answer',
  },
  dropped: { label: 'Dropped', sign: '↯', explanation: 'OBS was not keeping up, so the request was dropped' },
  refused: {
    label: 'Refused here',
    sign: '⊘',
    explanation: 'Stopped on this computer by the permission level: it never reached OBS',
  },
};
