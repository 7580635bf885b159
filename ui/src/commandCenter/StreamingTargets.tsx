import { useState } from 'react';
import { AddTargetFormView } from './AddTargetFormView';
import type { BackendRequest } from './backendRequest';
import { offeredPlatforms } from './platforms';
import { RefreshButton } from './RefreshButton';
import { TargetRow } from './TargetRow';
import { useAddTargetForm } from './useAddTargetForm';
import type { useStreamingTargets } from './useStreamingTargets';

interface StreamingTargetsProps {
  request: BackendRequest;
  targets: ReturnType<typeof useStreamingTargets>;
  maxTargets: number;
}

export function StreamingTargets({ request, targets, maxTargets }: StreamingTargetsProps) {
  const form = useAddTargetForm(request, targets.reload);
  const [shownKeys, setShownKeys] = useState<ReadonlySet<string>>(new Set());
  const count = targets.targets.length;
  const limitReached = count >= maxTargets;

  const toggleKey = (uuid: string) =>
    setShownKeys((shown) => {
      const next = new Set(shown);
      if (!next.delete(uuid)) next.add(uuid);
      return next;
    });

  return (
    <div className="streaming-targets">
      <div className="targets-header">
        <h3 className="panel-subtitle">Streaming Targets</h3>
        <div className="targets-header-right">
          <span className="target-count">
            {count}/{maxTargets}
          </span>
          {!limitReached && !targets.loading && (
            <button type="button" className={form.open ? 'add-button add-button-open' : 'add-button'} onClick={form.toggle}>
              + Add Target
            </button>
          )}
          {limitReached && <span className="limit-note">limit reached</span>}
        </div>
      </div>
      {form.open && <AddTargetFormView form={form} offered={offeredPlatforms(targets.targets.map((target) => target.name))} />}
      {targets.loading && <div className="note">Loading…</div>}
      {!targets.loading && count === 0 && !form.open && <div className="note">No streaming targets yet.</div>}
      {targets.targets.map((target, index) => (
        <TargetRow
          key={`${index}:${target.uuid}`}
          target={target}
          keyShown={shownKeys.has(target.uuid)}
          onToggleKey={() => toggleKey(target.uuid)}
          onDelete={() => void targets.remove(target.uuid)}
        />
      ))}
      <RefreshButton loading={targets.loading} onRefresh={() => void targets.reload()} />
    </div>
  );
}
