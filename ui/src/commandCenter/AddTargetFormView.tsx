import { chipColor, type Platform } from './platforms';
import type { AddTargetForm } from './useAddTargetForm';

export function AddTargetFormView({ form, offered }: { form: AddTargetForm; offered: Platform[] }) {
  return (
    <form className="add-target-form" onSubmit={(event) => void form.submit(event)}>
      <div className="caption">SELECT PLATFORM</div>
      {offered.length === 0 ? (
        <div className="note">All platforms already registered</div>
      ) : (
        <div className="chip-grid">
          {offered.map((platform) => (
            <PlatformChip
              key={platform.id}
              platform={platform}
              selected={form.platform === platform.id}
              onSelect={() => form.setPlatform(platform.id)}
            />
          ))}
        </div>
      )}
      <input
        type="password"
        required
        placeholder="Stream key"
        value={form.streamKey}
        onChange={(event) => form.setStreamKey(event.target.value)}
      />
      <button type="button" className="text-button" onClick={() => form.setCustomUrlShown(!form.customUrlShown)}>
        {form.customUrlShown ? '▲ Hide' : '▼ Custom RTMP URL (optional)'}
      </button>
      {form.customUrlShown && (
        <input
          type="text"
          placeholder="rtmp://your-server/live"
          value={form.customUrl}
          onChange={(event) => form.setCustomUrl(event.target.value)}
        />
      )}
      {form.error !== '' && <div className="error-box">{form.error}</div>}
      <div className="form-buttons">
        <button type="submit" className="button-primary" disabled={form.saving}>
          {form.saving ? 'Saving…' : 'Save'}
        </button>
        <button type="button" className="button-outline" onClick={form.cancel}>
          Cancel
        </button>
      </div>
    </form>
  );
}

function PlatformChip({ platform, selected, onSelect }: { platform: Platform; selected: boolean; onSelect: () => void }) {
  const color = chipColor(platform.id);
  const style = selected ? { borderColor: color, background: `${color}28` } : undefined;
  return (
    <button type="button" className="chip" style={style} aria-pressed={selected} onClick={onSelect}>
      <span className="chip-square" style={{ background: color }} />
      {platform.label}
    </button>
  );
}
