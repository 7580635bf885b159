import { invoke, listen } from '../bridge';
import { useCoreChoice, type CoreChoice, type CoreChoiceSource } from '../useCoreChoice';

const streamNotifications: CoreChoiceSource<boolean> = {
  follow: (show) => listen('stream-notifications', ({ enabled }) => show(enabled)),
  read: async () => (await invoke('get_stream_notifications')).enabled,
  change: async (enabled) => (await invoke('set_stream_notifications', { enabled })).enabled,
  readFailure: 'Whether to notify you could not be read.',
  changeFailure: 'The notifications could not be changed.',
};

// Whether the tray notifies the user when the service starts or stops the stream or a recording.
export function useStreamNotifications(): CoreChoice<boolean> {
  return useCoreChoice(streamNotifications);
}
