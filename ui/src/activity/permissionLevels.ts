import type { PermissionLevel } from '../bridge';

export interface PermissionLevelChoice {
  level: PermissionLevel;
  name: string;
  // What the service may do at this level, in one sentence.
  allows: string;
}

// From the most to the least the service may do.
export const permissionLevelChoices: PermissionLevelChoice[] = [
  {
    level: 'full_control',
    name: 'Full control',
    allows: 'Everything the service sends reaches OBS, as always (the default).',
  },
  {
    level: 'stream_control',
    name: 'Stream control',
    allows:
      'Scenes, sources, transitions, audio, streaming, recording, replays and reads; ' +
      'no secrets, screenshots, files, destinations, profiles, settings, hotkeys or plugins, ' +
      'and no removing sources, filters or scenes.',
  },
  {
    level: 'watch_only',
    name: 'Watch only',
    allows: 'Reads only, without secrets or screenshots: the service can look, but change nothing.',
  },
];

// A level this page does not know reads as the core names it.
export function permissionLevelName(level: PermissionLevel): string {
  return permissionLevelChoices.find((choice) => choice.level === level)?.name ?? level;
}
