// An exception object's own message; anything else that was thrown (the core's commands reject
// with plain strings) gives the fallback.
export function messageOf(failure: unknown, fallback: string): string {
  return failure instanceof Error ? failure.message : fallback;
}
