import { isProfile, type UserProfile } from './userProfile';

// The profile is kept in the web view's local storage so that the header shows the user at once
// and the backend is asked again only once a day.
const profileKey = 'vornix_user_profile';
const fetchedAtKey = 'vornix_profile_fetched_at';
export const profileCacheAgeLimitMs = 86_400_000;

export interface CachedProfile {
  profile: UserProfile | null;
  // Milliseconds since the epoch of the last successful fetch; 0 when unknown.
  fetchedAt: number;
}

export function readCachedProfile(): CachedProfile {
  return { profile: storedProfile(), fetchedAt: storedFetchTime() };
}

function storedProfile(): UserProfile | null {
  const text = localStorage.getItem(profileKey);
  if (text === null) return null;
  try {
    const parsed: unknown = JSON.parse(text);
    return isProfile(parsed) ? parsed : null;
  } catch {
    return null;
  }
}

function storedFetchTime(): number {
  const fetchedAt = Number(localStorage.getItem(fetchedAtKey) ?? 0);
  return Number.isFinite(fetchedAt) ? fetchedAt : 0;
}

// Whether a signed-in page should ask the backend for the profile at start.
export function isCacheStale(cached: CachedProfile, now: number): boolean {
  return cached.profile === null || now - cached.fetchedAt > profileCacheAgeLimitMs;
}

export function writeCachedProfile(profile: UserProfile, now: number): void {
  localStorage.setItem(profileKey, JSON.stringify(profile));
  localStorage.setItem(fetchedAtKey, String(now));
}

export function clearCachedProfile(): void {
  localStorage.removeItem(profileKey);
  localStorage.removeItem(fetchedAtKey);
}
