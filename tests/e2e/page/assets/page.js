// The end-to-end tests' stand-in for the pages: it subscribes to the core's events the way the
// pages do and keeps what arrives, so that a test can read it over the debugging protocol.
const eventNames = [
  'status-update', 'settings-updated', 'version-available', 'relay-error', 'obs-status', 'relay-status',
];

window.receivedEvents = [];
window.logRecords = [];

await Promise.all([
  ...eventNames.map((name) => window.vornixShell.listen(name, (event) => window.receivedEvents.push(event))),
  window.vornixShell.onLogRecord((record) => window.logRecords.push(record)),
]);

document.getElementById('root').textContent = `ready on ${window.vornixShell.platform}`;
window.pageReady = true;
