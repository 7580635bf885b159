import type { UpdateNotice } from './agentPage';
import type { RelayBlockCode } from './relayError';

const blockMessages: Record<RelayBlockCode, string> = {
  403: 'Connection refused. The agent is not authorized to connect.',
  4000: 'This version of the agent is outdated. Please update to continue.',
  4001: 'This version of the agent has been blocked. Please update immediately.',
};

interface BannersProps {
  relayBlockCode: RelayBlockCode | null;
  updateNotice: UpdateNotice | null;
  onDownloadUpdate: () => void;
}

// A relay refusal outranks the update notice: only one banner shows.
export function Banners({ relayBlockCode, updateNotice, onDownloadUpdate }: BannersProps) {
  if (relayBlockCode !== null) {
    return (
      <div className="banner blocking-banner" role="alert">
        {blockMessages[relayBlockCode]}
      </div>
    );
  }
  if (updateNotice === null) return null;
  return (
    <div className="banner update-banner">
      <span>Version {updateNotice.version} is available.</span>
      <button type="button" className="update-button" onClick={onDownloadUpdate}>
        Download update
      </button>
    </div>
  );
}
