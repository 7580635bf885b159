import type { UserEntry } from './userEntry';

interface WhitelistProps {
  users: UserEntry[];
  loading: boolean;
  onRemove: (uuid: string) => void;
}

export function Whitelist({ users, loading, onRemove }: WhitelistProps) {
  return (
    <div className="whitelist">
      {loading && <div className="note">Loading…</div>}
      {!loading && users.length === 0 && <div className="note">No users added yet.</div>}
      {users.map((user, index) => (
        <div key={`${index}:${user.uuid}`} className="list-row" data-testid="whitelist-row">
          <span className="row-icon">👤</span>
          <span className="row-name">{user.username}</span>
          <button type="button" className="danger-button" onClick={() => onRemove(user.uuid)}>
            ✕ Remove
          </button>
        </div>
      ))}
    </div>
  );
}
