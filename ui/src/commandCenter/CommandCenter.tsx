import { useEffect } from 'react';
import { useBackendRequest } from './backendRequest';
import { RefreshButton } from './RefreshButton';
import { StreamingTargets } from './StreamingTargets';
import type { UserEntry } from './userEntry';
import { UserSearch } from './UserSearch';
import { useStreamingTargets } from './useStreamingTargets';
import { useUserSearch } from './useUserSearch';
import { useWhitelist } from './useWhitelist';
import { Whitelist } from './Whitelist';

export interface CommandCenterProps {
  backendUrl: string;
  accessToken: string;
  onClose: () => void;
  onUnauthorized: () => void;
  maxTargets: number;
}

// The second column: who may control this user's OBS, and the user's streaming targets. It talks
// to the backend's HTTP API itself.
export function CommandCenter({ backendUrl, accessToken, onClose, onUnauthorized, maxTargets }: CommandCenterProps) {
  const request = useBackendRequest({ backendUrl, accessToken });
  const whitelist = useWhitelist(request, onUnauthorized);
  const search = useUserSearch(request);
  const targets = useStreamingTargets(request, onUnauthorized);

  // Both reloads are stable, so the lists load once per panel; later loads come from the
  // Refresh buttons and a saved target.
  const { reload: reloadWhitelist } = whitelist;
  const { reload: reloadTargets } = targets;
  useEffect(() => {
    void reloadWhitelist();
    void reloadTargets();
  }, [reloadWhitelist, reloadTargets]);

  const choose = async (user: UserEntry) => {
    await whitelist.add(user);
    search.clear();
  };

  return (
    <div className="command-center">
      <div className="panel-header">
        <button type="button" className="back-button" onClick={onClose} aria-label="Back">
          ←
        </button>
        <h2 className="panel-title">Command Center Users</h2>
      </div>
      <div className="divider" />
      <p className="panel-note">Users on this list can send commands to your OBS via the Control Center.</p>
      <UserSearch search={search} onChoose={(user) => void choose(user)} />
      <Whitelist users={whitelist.users} loading={whitelist.loading} onRemove={(uuid) => void whitelist.remove(uuid)} />
      <RefreshButton loading={whitelist.loading} onRefresh={() => void whitelist.reload()} />
      <StreamingTargets request={request} targets={targets} maxTargets={maxTargets} />
    </div>
  );
}
