import { invoke, listen, type PermissionLevel } from '../bridge';
import { useCoreChoice, type CoreChoice, type CoreChoiceSource } from '../useCoreChoice';

const permissionLevel: CoreChoiceSource<PermissionLevel> = {
  follow: (show) => listen('permission-level', ({ level }) => show(level)),
  read: async () => (await invoke('get_permission_level')).level,
  change: async (level) => (await invoke('set_permission_level', { level })).level,
  readFailure: 'The permission level could not be read.',
  changeFailure: 'The permission level could not be changed.',
};

// What the core lets the service do with OBS.
export function usePermissionLevel(): CoreChoice<PermissionLevel> {
  return useCoreChoice(permissionLevel);
}
