// The compact figures of an Activity row.

function twoDigits(value: number): string {
  return String(value).padStart(2, '0');
}

// The local time of day; the day too when it is not `today` (a Date's toDateString()).
export function formatClock(time: number, today: string): string {
  const at = new Date(time);
  const clock = `${twoDigits(at.getHours())}:${twoDigits(at.getMinutes())}:${twoDigits(at.getSeconds())}`;
  if (at.toDateString() === today) return clock;
  return `${at.toLocaleDateString('en', { month: 'short', day: 'numeric' })} ${clock}`;
}

// OBS's time, with the precision that still means something at its size.
export function formatObsTime(ms: number): string {
  if (ms < 1) return `${ms.toFixed(2)} ms`;
  if (ms < 10) return `${ms.toFixed(1)} ms`;
  if (ms < 1000) return `${Math.round(ms)} ms`;
  return `${(ms / 1000).toFixed(2)} s`;
}

const units = ['B', 'KB', 'MB', 'GB'];

export function formatBytes(bytes: number): string {
  let size = bytes;
  let unit = 0;
  while (size >= 1024 && unit < units.length - 1) {
    size /= 1024;
    unit += 1;
  }
  if (unit === 0) return `${size} B`;
  return `${size < 10 ? size.toFixed(1) : Math.round(size)} ${units[unit]}`;
}
