import type { CoreChoice } from '../useCoreChoice';
import { ChoiceError } from './ChoiceError';

// Checked only once the core has the notifications on.
export function StreamNotificationsSwitch({ control }: { control: CoreChoice<boolean> }) {
  return (
    <div className="stream-notifications" data-testid="stream-notifications">
      <label className="notification-option">
        <input
          type="checkbox"
          checked={control.value === true}
          disabled={control.changing}
          onChange={(event) => void control.choose(event.target.checked)}
        />
        <span>Notify me when the service starts or stops the stream or a recording</span>
      </label>
      <ChoiceError error={control.error} />
    </div>
  );
}
