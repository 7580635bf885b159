// A user as the panel lists it.
export interface UserEntry {
  uuid: string;
  username: string;
}

// The backend returns users either as bare strings or as objects with "uuid" (or "id") and
// "username".
export function normalizeUser(value: unknown): UserEntry {
  if (typeof value === 'object' && value !== null) {
    const fields = value as { uuid?: unknown; id?: unknown; username?: unknown };
    const uuid = textOf(fields.uuid ?? fields.id ?? '');
    return { uuid, username: textOf(fields.username ?? uuid) };
  }
  const text = textOf(value);
  return { uuid: text, username: text };
}

function textOf(value: unknown): string {
  return typeof value === 'string' ? value : String(value);
}
