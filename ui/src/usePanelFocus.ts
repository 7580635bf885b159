import { useLayoutEffect, useRef, type RefObject } from 'react';

// Keyboard users land in a panel when it opens (on its first button, its Back) and back on what
// opened it when it closes, whichever way it was closed.
export function usePanelFocus(open: boolean, panel: RefObject<HTMLElement | null>): void {
  const opener = useRef<HTMLElement | null>(null);
  const wasOpen = useRef(open);
  useLayoutEffect(() => {
    if (open && !wasOpen.current) {
      opener.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
      panel.current?.querySelector<HTMLElement>('button')?.focus();
    } else if (!open && wasOpen.current) {
      opener.current?.focus();
      opener.current = null;
    }
    wasOpen.current = open;
  }, [open, panel]);
}
