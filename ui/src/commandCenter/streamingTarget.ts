// A streaming target as the backend returns it.
export interface StreamingTarget {
  uuid: string;
  name: string;
  stream_key: string;
}

// Reads the fields the panel shows; a field of another type shows as empty rather than
// breaking the page.
export function streamingTargetFrom(value: unknown): StreamingTarget {
  const fields = (typeof value === 'object' && value !== null ? value : {}) as Record<string, unknown>;
  return { uuid: textField(fields.uuid), name: textField(fields.name), stream_key: textField(fields.stream_key) };
}

function textField(value: unknown): string {
  return typeof value === 'string' ? value : '';
}
