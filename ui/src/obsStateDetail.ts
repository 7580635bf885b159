import type { ObsState } from './bridge';

export const obsServerOffAdvice =
  "OBS's WebSocket server is switched off: in OBS, Tools → WebSocket Server Settings → Enable WebSocket server";

export interface StatusDetail {
  text: string;
  isError: boolean;
}

// Why the OBS link is not connected, for the line under "Disconnected"; null when there is
// nothing to explain.
export function obsStateDetail(obsState: ObsState): StatusDetail | null {
  switch (obsState.state) {
    case 'connecting':
      return { text: 'Connecting…', isError: false };
    case 'retrying':
      if (obsState.serverOff === true) return { text: obsServerOffAdvice, isError: true };
      return { text: `OBS not reachable at ${hostAndPort(obsState)} (retrying)`, isError: false };
    case 'refused':
      return { text: 'OBS refused the password', isError: true };
    default:
      // "idle", "connected", and any state a newer core may add.
      return null;
  }
}

// An IPv6 address is bracketed, or its port would read as one more group of the address.
function hostAndPort({ host, port }: ObsState): string {
  return host.includes(':') ? `[${host}]:${port}` : `${host}:${port}`;
}
