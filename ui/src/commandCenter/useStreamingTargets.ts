import { pathSegment, type BackendRequest } from './backendRequest';
import { streamingTargetFrom } from './streamingTarget';
import { sendThenApply, useBackendList } from './useBackendList';

export const targetsPath = '/user/profile/streaming/targets';
export const targetPath = '/user/profile/streaming/target';

export function useStreamingTargets(request: BackendRequest, onUnauthorized: () => void) {
  const list = useBackendList(request, targetsPath, streamingTargetFrom, '[CommandCenter] fetchTargets', onUnauthorized);

  const remove = (uuid: string) =>
    sendThenApply(
      () => request('DELETE', `${targetPath}/${pathSegment(uuid)}`),
      () => list.setItems((targets) => targets.filter((target) => target.uuid !== uuid)),
      '[CommandCenter] deleteTarget',
    );

  return { targets: list.items, loading: list.loading, reload: list.reload, remove };
}
