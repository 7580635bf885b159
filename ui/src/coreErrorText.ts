// The text of a core command's failure, for the places where the core's own words help the user
// (the commands reject with plain strings); anything else gives the fallback.
export function coreErrorText(failure: unknown, fallback: string): string {
  const text = typeof failure === 'string' ? failure : failure instanceof Error ? failure.message : '';
  if (text.trim() === '') return fallback;
  return text.charAt(0).toUpperCase() + text.slice(1);
}
