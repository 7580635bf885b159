import type { CredentialStoreStatus } from './bridge';

// Why the secrets live in memory only, when they do.
export type SecretsNotice = 'unreachable' | 'refused';

export function secretsNoticeOf(status: CredentialStoreStatus): SecretsNotice | null {
  if (status.secretsKeptInMemoryOnly !== true) return null;
  return status.reason === 'refused' ? 'refused' : 'unreachable';
}
