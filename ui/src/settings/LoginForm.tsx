import { useState, type FormEvent } from 'react';
import type { AgentSettings } from '../agentSettings';
import { invoke } from '../bridge';
import { messageOf } from '../messageOf';

export function LoginForm({ onSave }: { onSave: (partial: Partial<AgentSettings>) => Promise<void> }) {
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [error, setError] = useState('');
  const [signingIn, setSigningIn] = useState(false);

  async function signIn(event: FormEvent) {
    event.preventDefault();
    setError('');
    setSigningIn(true);
    try {
      const tokens = await invoke('login', { email, password });
      await onSave({ accessToken: tokens.accessToken, refreshToken: tokens.refreshToken });
      setEmail('');
      setPassword('');
    } catch (failure) {
      // The core rejects with plain text, which never reaches the user.
      setError(messageOf(failure, 'Login failed'));
    } finally {
      setSigningIn(false);
    }
  }

  return (
    <form className="login-form" onSubmit={(event) => void signIn(event)}>
      <label className="field">
        <span className="label">Email</span>
        <input
          type="email"
          required
          placeholder="you@example.com"
          value={email}
          onChange={(event) => setEmail(event.target.value)}
        />
      </label>
      <label className="field">
        <span className="label">Password</span>
        <input
          type="password"
          required
          placeholder="••••••••"
          value={password}
          onChange={(event) => setPassword(event.target.value)}
        />
      </label>
      {error !== '' && <div className="error-box">{error}</div>}
      <button type="submit" className="button-primary full-width" disabled={signingIn}>
        {signingIn ? 'Signing in…' : 'Sign in'}
      </button>
    </form>
  );
}
