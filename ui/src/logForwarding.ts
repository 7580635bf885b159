import { onLogRecord, type LogRecord } from './bridge';

// Terminal colour sequences mean nothing in the web console.
const colourSequences = /\u001b\[[0-9;]*m/g;

const writers: Record<number, (message: string) => void> = {
  1: (message) => console.debug(message),
  2: (message) => console.debug(message),
  3: (message) => console.info(message),
  4: (message) => console.warn(message),
  5: (message) => console.error(message),
};

export function writeLogRecord(record: LogRecord): void {
  const write = writers[record.level] ?? writers[3];
  write(String(record.message).replace(colourSequences, ''));
}

// The shell's log records, written to the web console at their level. The shell delivers none
// to the pages today, so this stays silent unless a target is added.
export function forwardLogRecords(): void {
  onLogRecord(writeLogRecord).catch(() => {
    // Without the subscription the console simply shows no records.
  });
}
