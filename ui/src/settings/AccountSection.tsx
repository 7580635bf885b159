import type { AgentSettings } from '../agentSettings';
import type { UserProfile } from '../userProfile';
import { LoginForm } from './LoginForm';
import { ProfileCard } from './ProfileCard';
import { Section } from './Section';

interface AccountSectionProps {
  signedIn: boolean;
  profile: UserProfile | null;
  onSave: (partial: Partial<AgentSettings>) => Promise<void>;
  onSignOut: () => Promise<void>;
}

export function AccountSection({ signedIn, profile, onSave, onSignOut }: AccountSectionProps) {
  return (
    <Section title="Vornix Account">
      {signedIn ? <ProfileCard profile={profile} onSignOut={onSignOut} /> : <LoginForm onSave={onSave} />}
    </Section>
  );
}
