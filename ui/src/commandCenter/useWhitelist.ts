import { pathSegment, type BackendRequest } from './backendRequest';
import { sendThenApply, useBackendList } from './useBackendList';
import { normalizeUser, type UserEntry } from './userEntry';

const whitelistPath = '/user/obs-agent/whitelist';

// The users who may send commands to this user's OBS.
export function useWhitelist(request: BackendRequest, onUnauthorized: () => void) {
  const list = useBackendList(request, whitelistPath, normalizeUser, '[CommandCenter] fetchWhitelist', onUnauthorized);

  const add = (user: UserEntry) =>
    sendThenApply(
      () => request('POST', whitelistPath, { user_id: user.uuid }),
      () => list.setItems((users) => (users.some((listed) => listed.uuid === user.uuid) ? users : [...users, user])),
      '[CommandCenter] add',
    );

  const remove = (uuid: string) =>
    sendThenApply(
      () => request('DELETE', `${whitelistPath}/${pathSegment(uuid)}`),
      () => list.setItems((users) => users.filter((listed) => listed.uuid !== uuid)),
      '[CommandCenter] remove',
    );

  return { users: list.items, loading: list.loading, reload: list.reload, add, remove };
}
