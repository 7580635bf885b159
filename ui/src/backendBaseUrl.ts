// The setting holds the relay's WebSocket URL; the HTTP API lives on the same server. The rule is
// the core's (tests/data/backend_url_cases.json holds the cases both must agree on): every
// "wss://", then every "ws://", takes its HTTP form, and trailing slashes go, so that an endpoint
// path starting with "/" can follow directly.
export function backendBaseUrl(backendUrl: string): string {
  return backendUrl.replaceAll('wss://', 'https://').replaceAll('ws://', 'http://').replace(/\/+$/, '');
}
