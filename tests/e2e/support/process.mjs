// Running programs and waiting for things, for the end-to-end tests.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const execFileAsync = promisify(execFile);

// The standard output of a program that must succeed.
export async function output(program, args) {
  const { stdout } = await execFileAsync(program, args);
  return stdout;
}

// The standard output of a program, or '' when it fails (xdotool search finds nothing so).
export async function outputOrNothing(program, args) {
  try {
    return await output(program, args);
  } catch {
    return '';
  }
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `condition` (sync or async) until it answers something truthy, and answers that. The
// limit is a hang guard, not a measure of speed.
export async function eventually(condition, what, limitMs = 20000) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}
