interface StatusPanelProps {
  obsConnected: boolean;
  relayConnected: boolean;
}

export function StatusPanel({ obsConnected, relayConnected }: StatusPanelProps) {
  return (
    <div className="status-panel">
      <StatusRow label="OBS" sublabel="WebSocket · localhost" connected={obsConnected} />
      <StatusRow label="Vornix" sublabel="Relay" connected={relayConnected} />
    </div>
  );
}

function StatusRow({ label, sublabel, connected }: { label: string; sublabel: string; connected: boolean }) {
  return (
    <div className="status-row" data-testid={`status-${label}`}>
      <div>
        <div className="status-label">{label}</div>
        <div className="status-sublabel">{sublabel}</div>
      </div>
      <div className="status-state">
        <span className={connected ? 'status-dot status-dot-on' : 'status-dot'} />
        <span className={connected ? 'status-word status-word-on' : 'status-word'}>
          {connected ? 'Connected' : 'Disconnected'}
        </span>
      </div>
    </div>
  );
}
