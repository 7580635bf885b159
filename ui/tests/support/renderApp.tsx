import { act, render } from '@testing-library/react';
import { App } from '../../src/App';

// Lets pending promises and zero-delay work run (real timers only).
export async function settle(): Promise<void> {
  await act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));
}

export async function renderApp() {
  const view = render(<App />);
  await settle();
  return view;
}
