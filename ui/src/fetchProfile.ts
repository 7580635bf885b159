import { backendBaseUrl } from './backendBaseUrl';
import { fetchThroughCore } from './bridge';
import { isProfile, type UserProfile } from './userProfile';

export type ProfileFetchOutcome =
  | { kind: 'fetched'; profile: UserProfile }
  | { kind: 'unauthorized' }
  // A failed request or an error status: the profile on screen and in storage stays.
  | { kind: 'unchanged' };

export async function fetchProfile(token: string, backendUrl: string): Promise<ProfileFetchOutcome> {
  try {
    const url = `${backendBaseUrl(backendUrl)}/user/profile`;
    console.info(`[App] fetchProfile → ${url}`);
    const response = await fetchThroughCore(url, {
      method: 'GET',
      headers: { Authorization: `Bearer ${token}` },
    });
    console.info(`[App] fetchProfile ← ${response.status}`);
    if (response.status === 401) return { kind: 'unauthorized' };
    if (!response.ok) {
      console.error(`[App] fetchProfile failed: ${response.status}`);
      return { kind: 'unchanged' };
    }
    return { kind: 'fetched', profile: profileFromReply(await response.json()) };
  } catch (error) {
    console.error('[App] fetchProfile error', error);
    return { kind: 'unchanged' };
  }
}

// The backend wraps the profile in "data"; a reply without it is the profile itself.
function profileFromReply(reply: unknown): UserProfile {
  const data = isProfile(reply) ? (reply as { data?: unknown }).data : undefined;
  const profile = data === undefined || data === null ? reply : data;
  if (!isProfile(profile)) throw new TypeError('the profile reply is not an object');
  return profile;
}
