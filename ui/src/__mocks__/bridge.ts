// The bridge module as unit tests see it (vi.mock('../src/bridge')): every call goes to the
// scripted FakeBridge of the tests.
import type * as Bridge from '../bridge';
import { fakeBridge } from '../../tests/support/fakeBridge';

export const invoke = ((command: string, args?: unknown) =>
  fakeBridge.invoke(command, args ?? {})) as typeof Bridge.invoke;

export const listen = ((event: string, handler: (payload: unknown) => void) =>
  fakeBridge.listen(event, handler)) as typeof Bridge.listen;

export const fetchThroughCore: typeof Bridge.fetchThroughCore = (url, init) => fakeBridge.fetch(url, init);

export const platformName: typeof Bridge.platformName = () => fakeBridge.platform;

export const openUrl: typeof Bridge.openUrl = (url) => fakeBridge.openUrl(url);

export const onLogRecord: typeof Bridge.onLogRecord = (handler) => fakeBridge.onLogRecord(handler);
