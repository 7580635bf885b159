import { Avatar } from '../Avatar';
import { profileName, type UserProfile } from '../userProfile';

export function ProfileCard({ profile, onSignOut }: { profile: UserProfile | null; onSignOut: () => Promise<void> }) {
  const email = profile?.email;
  const signOut = () => {
    onSignOut().catch((error: unknown) => console.error('[App] sign out failed', error));
  };
  return (
    <div className="profile-card">
      <div className="profile-avatar">
        <Avatar profile={profile} size={52} />
        <span className="online-dot" />
      </div>
      <div className="profile-text">
        <div className="welcome">Welcome back,</div>
        <div className="profile-name">{profileName(profile)}</div>
        {typeof email === 'string' && email !== '' && <div className="profile-email">{email}</div>}
      </div>
      <button type="button" className="button-outline sign-out" onClick={signOut}>
        Sign out
      </button>
    </div>
  );
}
