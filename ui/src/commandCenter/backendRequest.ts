import { useCallback, useRef } from 'react';
import { backendBaseUrl } from '../backendBaseUrl';
import { fetchThroughCore } from '../bridge';

export interface BackendSession {
  backendUrl: string;
  accessToken: string;
}

export type BackendRequest = (method: string, path: string, body?: unknown) => Promise<Response>;

// A request to the backend's HTTP API through the core, with the token and backend URL current
// when it is sent (the core renews tokens while the panel lives).
export function useBackendRequest(session: BackendSession): BackendRequest {
  const current = useRef(session);
  current.current = session;
  return useCallback((method: string, path: string, body?: unknown) => {
    const { backendUrl, accessToken } = current.current;
    return fetchThroughCore(`${backendBaseUrl(backendUrl)}${path}`, {
      method,
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${accessToken}` },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
  }, []);
}

// The "data" list of a reply; missing or null is an empty list.
export function listFrom(reply: unknown): unknown[] {
  const data = typeof reply === 'object' && reply !== null ? (reply as { data?: unknown }).data : undefined;
  if (data === undefined || data === null) return [];
  if (!Array.isArray(data)) throw new TypeError('the reply\'s "data" is not a list');
  return data;
}

// A path segment made of an identifier from the backend.
export function pathSegment(identifier: string): string {
  return encodeURIComponent(identifier);
}
