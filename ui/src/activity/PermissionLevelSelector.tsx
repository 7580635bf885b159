import { useId } from 'react';
import type { PermissionLevel } from '../bridge';
import type { CoreChoice } from '../useCoreChoice';
import { ChoiceError } from './ChoiceError';
import { permissionLevelChoices } from './permissionLevels';

// The three levels as radio cards; the checked one is the level in force.
export function PermissionLevelSelector({ control }: { control: CoreChoice<PermissionLevel> }) {
  const id = useId();
  const choose = (level: PermissionLevel) => {
    void control.choose(level);
  };
  return (
    <div className="permission-levels" role="radiogroup" aria-label="What the service may do" data-testid="permission-levels">
      {permissionLevelChoices.map((choice) => {
        const chosen = control.value === choice.level;
        return (
          <label
            key={choice.level}
            className={chosen ? 'level-option level-option-chosen' : 'level-option'}
            data-level={choice.level}
          >
            <input
              type="radio"
              name={`${id}-level`}
              value={choice.level}
              checked={chosen}
              disabled={control.changing}
              aria-labelledby={`${id}-${choice.level}-name`}
              aria-describedby={`${id}-${choice.level}-allows`}
              onChange={() => choose(choice.level)}
            />
            <span className="level-text">
              <span className="level-name" id={`${id}-${choice.level}-name`}>
                {choice.name}
              </span>
              <span className="level-allows" id={`${id}-${choice.level}-allows`}>
                {choice.allows}
              </span>
            </span>
          </label>
        );
      })}
      <ChoiceError error={control.error} />
    </div>
  );
}
