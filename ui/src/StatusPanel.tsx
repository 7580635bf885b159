import type { ReactNode } from 'react';
import type { ObsState } from './bridge';
import { obsStateDetail } from './obsStateDetail';

interface StatusPanelProps {
  obsConnected: boolean;
  relayConnected: boolean;
  relayProxy: string | null;
  obsState: ObsState;
}

export function StatusPanel({ obsConnected, relayConnected, relayProxy, obsState }: StatusPanelProps) {
  return (
    <div className="status-panel">
      <StatusRow label="OBS" sublabel="WebSocket · localhost" connected={obsConnected}>
        <ObsStateDetail obsState={obsState} />
      </StatusRow>
      <StatusRow
        label="Vornix"
        sublabel={relayConnected && relayProxy !== null ? `Relay · through proxy ${relayProxy}` : 'Relay'}
        connected={relayConnected}
      />
    </div>
  );
}

interface StatusRowProps {
  label: string;
  sublabel: string;
  connected: boolean;
  // Why the link is down; shown only while it is.
  children?: ReactNode;
}

function StatusRow({ label, sublabel, connected, children }: StatusRowProps) {
  return (
    <div className="status-row" data-testid={`status-${label}`}>
      <div>
        <div className="status-label">{label}</div>
        <div className="status-sublabel">{sublabel}</div>
      </div>
      <div className="status-side">
        <div className="status-state">
          <span className={connected ? 'status-dot status-dot-on' : 'status-dot'} />
          <span className={connected ? 'status-word status-word-on' : 'status-word'}>
            {connected ? 'Connected' : 'Disconnected'}
          </span>
        </div>
        {!connected && children}
      </div>
    </div>
  );
}

function ObsStateDetail({ obsState }: { obsState: ObsState }) {
  const detail = obsStateDetail(obsState);
  if (detail === null) return null;
  return (
    <div
      className={detail.isError ? 'status-detail status-detail-error' : 'status-detail'}
      data-testid="obs-state-detail"
    >
      {detail.text}
    </div>
  );
}
