import type { UpdateNotice } from './agentPage';
import type { RelayBlockCode } from './relayError';
import type { SecretsNotice } from './secretsNotice';

const blockMessages: Record<RelayBlockCode, string> = {
  403: 'Connection refused. The agent is not authorized to connect.',
  4000: 'This version of the agent is outdated. Please update to continue.',
  4001: 'This version of the agent has been blocked. Please update immediately.',
};

const secretsMessages: Record<SecretsNotice, string> = {
  unreachable:
    'Your sign-in and OBS password are kept in memory only: the system keychain could not be reached. ' +
    'They will be lost when the agent quits.',
  refused:
    'Your sign-in or OBS password is kept in memory only: the system keychain refused to store it. ' +
    'It will be lost when the agent quits.',
};

interface BannersProps {
  relayBlockCode: RelayBlockCode | null;
  updateNotice: UpdateNotice | null;
  secretsNotice: SecretsNotice | null;
  onDownloadUpdate: () => void;
}

// The secrets notice concerns this computer, not the relay: it shows beside the other banners.
export function Banners({ secretsNotice, ...linkBanners }: BannersProps) {
  return (
    <>
      {secretsNotice !== null && (
        <div className="banner secrets-banner" role="status">
          {secretsMessages[secretsNotice]}
        </div>
      )}
      <LinkBanners {...linkBanners} />
    </>
  );
}

type LinkBannersProps = Omit<BannersProps, 'secretsNotice'>;

// A relay refusal outranks the update notice: only one of them shows.
function LinkBanners({ relayBlockCode, updateNotice, onDownloadUpdate }: LinkBannersProps) {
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
