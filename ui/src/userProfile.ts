// The signed-in user's profile as the backend describes it; the page reads these fields.
export interface UserProfile {
  username?: string;
  email?: string;
  picture_url?: string;
}

export function isProfile(value: unknown): value is UserProfile {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// The capital letter shown in place of a missing picture.
export function profileInitial(profile: UserProfile | null): string {
  const name = profile?.username;
  return typeof name === 'string' && name !== '' ? name.charAt(0).toUpperCase() : '?';
}

export function profileName(profile: UserProfile | null): string {
  const name = profile?.username;
  return typeof name === 'string' && name !== '' ? name : '—';
}
