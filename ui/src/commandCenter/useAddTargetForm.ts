import { useState, type FormEvent } from 'react';
import { messageOf } from '../messageOf';
import type { BackendRequest } from './backendRequest';
import { targetPath } from './useStreamingTargets';

// The add-target form: closed, open, saving, and closed again after a save or "Cancel".
export function useAddTargetForm(request: BackendRequest, reloadTargets: () => Promise<void>) {
  const [open, setOpen] = useState(false);
  const [platform, setPlatform] = useState('');
  const [streamKey, setStreamKey] = useState('');
  const [customUrl, setCustomUrl] = useState('');
  const [customUrlShown, setCustomUrlShown] = useState(false);
  const [error, setError] = useState('');
  const [saving, setSaving] = useState(false);

  function toggle() {
    setOpen((wasOpen) => !wasOpen);
    setError('');
  }

  // The typed key and address stay for the next opening.
  function cancel() {
    setOpen(false);
    setPlatform('');
    setError('');
  }

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (platform === '') {
      setError('Please select a platform');
      return;
    }
    setError('');
    setSaving(true);
    try {
      const response = await request('POST', targetPath, {
        streaming_platform: platform.trim().toLowerCase(),
        custom_base_url: customUrl.trim(),
        stream_key: streamKey.trim(),
      });
      if (!response.ok) throw new Error(await refusalOf(response));
      await reloadTargets();
      setOpen(false);
      setPlatform('');
      setStreamKey('');
      setCustomUrl('');
      setCustomUrlShown(false);
    } catch (failure) {
      setError(messageOf(failure, 'Failed to add target'));
    } finally {
      setSaving(false);
    }
  }

  return {
    open, platform, streamKey, customUrl, customUrlShown, error, saving,
    setPlatform, setStreamKey, setCustomUrl, setCustomUrlShown, toggle, cancel, submit,
  };
}

export type AddTargetForm = ReturnType<typeof useAddTargetForm>;

// The backend explains a refusal in "message"; without one the status has to do.
async function refusalOf(response: Response): Promise<string> {
  let reply: unknown = {};
  try {
    reply = await response.json();
  } catch {
    // A body that is not JSON explains nothing.
  }
  const message = typeof reply === 'object' && reply !== null ? (reply as { message?: unknown }).message : undefined;
  return typeof message === 'string' && message !== '' ? message : `HTTP ${response.status}`;
}
