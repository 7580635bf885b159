// The relay refusals that the blocking banner explains.
export type RelayBlockCode = 403 | 4000 | 4001;
const relayBlockCodes: readonly number[] = [403, 4000, 4001];
// The relay's "session expired" close, and its upgrade refused with HTTP 401 (an expired or
// revoked token): both mean the core may be able to renew the tokens.
const sessionExpiredCodes: readonly number[] = [1008, 401];

export type RelayErrorResponse =
  | { kind: 'renew-session' }
  | { kind: 'block'; code: RelayBlockCode }
  | { kind: 'none' };

export function relayErrorResponse(code: number): RelayErrorResponse {
  if (sessionExpiredCodes.includes(code)) return { kind: 'renew-session' };
  if (relayBlockCodes.includes(code)) return { kind: 'block', code: code as RelayBlockCode };
  return { kind: 'none' };
}
