import { agentVersion } from './agentSettings';
import { Avatar } from './Avatar';
import symbolUrl from './assets/vornix-symbol.png';
import { profileName, type UserProfile } from './userProfile';

interface HeaderProps {
  profile: UserProfile | null;
  obsConnected: boolean;
  relayConnected: boolean;
}

// The header is the window's drag region; its contents let the press through to it.
export function Header({ profile, obsConnected, relayConnected }: HeaderProps) {
  return (
    <header className="header" data-vornix-drag-region="">
      <img className="header-symbol" src={symbolUrl} width={22} height={22} alt="Vornix" />
      <div className="header-title">
        <h1 className="product-name">VORNIX AGENT</h1>
        <div className="version">v{agentVersion}</div>
      </div>
      <div className="header-right">
        {profile !== null && (
          <div className="user-badge">
            <Avatar profile={profile} size={24} />
            <span className="user-badge-name">{profileName(profile)}</span>
          </div>
        )}
        <ConnectionDot connectedCount={Number(obsConnected) + Number(relayConnected)} />
      </div>
    </header>
  );
}

const dotLooks = [
  { state: 'none', background: '#555', boxShadow: undefined },
  { state: 'partial', background: '#F59E0B', boxShadow: undefined },
  { state: 'all', background: '#10E08B', boxShadow: '0 0 6px #10E08B' },
];

function ConnectionDot({ connectedCount }: { connectedCount: number }) {
  const look = dotLooks[connectedCount];
  return (
    <span
      className="connection-dot"
      data-testid="connection-dot"
      data-state={look.state}
      style={{ background: look.background, boxShadow: look.boxShadow }}
    />
  );
}
