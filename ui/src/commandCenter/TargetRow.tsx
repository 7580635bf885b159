import { badgeColor } from './platforms';
import type { StreamingTarget } from './streamingTarget';

interface TargetRowProps {
  target: StreamingTarget;
  keyShown: boolean;
  onToggleKey: () => void;
  onDelete: () => void;
}

export function TargetRow({ target, keyShown, onToggleKey, onDelete }: TargetRowProps) {
  return (
    <div className="target-row" data-testid="target-row">
      <span className="target-badge" style={{ background: badgeColor(target.name) }}>
        {target.name.charAt(0).toUpperCase()}
      </span>
      <div className="target-main">
        <div className="target-name">{target.name.toUpperCase()}</div>
        <div className="key-field">
          <input type={keyShown ? 'text' : 'password'} readOnly value={target.stream_key} aria-label="Stream key" />
          <button type="button" className="eye-button" title={keyShown ? 'Hide key' : 'Show key'} onClick={onToggleKey}>
            {keyShown ? '🙈' : '👁'}
          </button>
        </div>
      </div>
      <button type="button" className="danger-button" title="Delete target" onClick={onDelete}>
        🗑
      </button>
      <span className="active-tag">ACTIVE</span>
    </div>
  );
}
