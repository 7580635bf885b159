export interface Platform {
  id: string;
  label: string;
}

// The platforms a target can be added for, in the order they are offered.
export const platforms: readonly Platform[] = [
  { id: 'kick', label: 'Kick' },
  { id: 'twitch', label: 'Twitch' },
  { id: 'youtube', label: 'YouTube' },
];

export const platformColors: ReadonlyMap<string, string> = new Map([
  ['twitch', '#9146FF'],
  ['youtube', '#FF0000'],
  ['facebook', '#1877F2'],
  ['kick', '#53FC18'],
  ['instagram', '#E1306C'],
  ['tiktok', '#010101'],
  ['x', '#000000'],
  ['twitter', '#1DA1F2'],
]);

// Black chips would vanish on the dark panel; they are drawn grey.
const invisibleOnDark = new Set(['#000000', '#010101']);

export function chipColor(platformId: string): string {
  const color = platformColors.get(platformId);
  return color === undefined || invisibleOnDark.has(color) ? '#888' : color;
}

export function badgeColor(platformName: string): string {
  return platformColors.get(platformName.toLowerCase()) ?? '#444';
}

// The platforms that have no target yet.
export function offeredPlatforms(targetNames: readonly string[]): Platform[] {
  const taken = new Set(targetNames.map((name) => name.toLowerCase()));
  return platforms.filter((platform) => !taken.has(platform.id));
}
