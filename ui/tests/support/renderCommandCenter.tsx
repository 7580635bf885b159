import { render } from '@testing-library/react';
import { vi } from 'vitest';
import { CommandCenter, type CommandCenterProps } from '../../src/commandCenter/CommandCenter';
import { settle } from './renderApp';

export function commandCenterProps(overrides: Partial<CommandCenterProps> = {}): CommandCenterProps {
  return {
    backendUrl: 'ws://localhost:8080',
    accessToken: 'panel-token',
    onClose: vi.fn(),
    onUnauthorized: vi.fn(),
    maxTargets: 3,
    ...overrides,
  };
}

export async function renderCommandCenter(overrides: Partial<CommandCenterProps> = {}) {
  const props = commandCenterProps(overrides);
  const view = render(<CommandCenter {...props} />);
  await settle();
  return { ...view, props };
}
