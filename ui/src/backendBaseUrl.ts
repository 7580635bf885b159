// The setting holds the relay's WebSocket URL; the HTTP API lives on the same server.
export function backendBaseUrl(backendUrl: string): string {
  return backendUrl.replace('wss://', 'https://').replace('ws://', 'http://');
}
