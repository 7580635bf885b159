import { useEffect, useRef, useState } from 'react';
import type { Links } from './links';

type Connections = Pick<Links, 'obsConnected' | 'relayConnected'>;

// What a screen reader is told when the links change: which of the two connected or went away,
// and nothing else (the activity is never announced). Null when neither changed.
export function linkAnnouncement(before: Connections, after: Connections): string | null {
  const changes: string[] = [];
  if (before.obsConnected !== after.obsConnected) {
    changes.push(after.obsConnected ? 'OBS connected' : 'OBS disconnected');
  }
  if (before.relayConnected !== after.relayConnected) {
    changes.push(after.relayConnected ? 'Vornix relay connected' : 'Vornix relay disconnected');
  }
  return changes.length === 0 ? null : `${changes.join('. ')}.`;
}

// The latest announcement, for a polite live region. The state the page starts with is not news:
// changes count from the moment the page first knows both connections.
export function useLinkAnnouncement(links: Links): string {
  const [announcement, setAnnouncement] = useState('');
  const known = useRef<Connections | null>(null);
  useEffect(() => {
    if (links.answerMaySet.connections) return;
    if (known.current !== null) {
      const text = linkAnnouncement(known.current, links);
      if (text !== null) setAnnouncement(text);
    }
    known.current = { obsConnected: links.obsConnected, relayConnected: links.relayConnected };
  }, [links]);
  return announcement;
}
