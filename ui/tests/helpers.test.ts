import { describe, expect, it, vi } from 'vitest';
import { backendBaseUrl } from '../src/backendBaseUrl';
// The same table the core's tests read: the pages and the core derive one URL from one setting.
import urlCases from '../../tests/data/backend_url_cases.json';
import { normalizeUser } from '../src/commandCenter/userEntry';
import { badgeColor, chipColor } from '../src/commandCenter/platforms';
import { forwardLogRecords } from '../src/logForwarding';
import { fakeBridge } from './support/fakeBridge';

vi.mock('../src/bridge');

describe('backendBaseUrl', () => {
  it.each(urlCases.bases)('$name: $stored → $base', ({ stored, base }) => {
    expect(backendBaseUrl(stored)).toBe(base);
  });

  it.each(urlCases.joined)('$name: $stored + $path → $url', ({ stored, path, url }) => {
    expect(`${backendBaseUrl(stored)}${path}`).toBe(url);
  });
});

describe('normalizeUser', () => {
  it.each([
    ['bare', { uuid: 'bare', username: 'bare' }],
    [{ uuid: 'u-1', username: 'alice' }, { uuid: 'u-1', username: 'alice' }],
    [{ id: 'i-2', username: 'bob' }, { uuid: 'i-2', username: 'bob' }],
    [{ uuid: 'u-3' }, { uuid: 'u-3', username: 'u-3' }],
    [{ username: 'nobody' }, { uuid: '', username: 'nobody' }],
  ])('%j → %j', (value, entry) => {
    expect(normalizeUser(value)).toEqual(entry);
  });
});

describe('platform colours', () => {
  it.each([
    ['twitch', '#9146FF', '#9146FF'],
    ['kick', '#53FC18', '#53FC18'],
    ['x', '#888', '#000000'],
    ['tiktok', '#888', '#010101'],
    ['unknown', '#888', '#444'],
    ['constructor', '#888', '#444'],
  ])('%s: chip %s, badge %s', (platform, chip, badge) => {
    expect(chipColor(platform)).toBe(chip);
    expect(badgeColor(platform)).toBe(badge);
  });

  it('looks the badge colour up by the lower-cased name', () => {
    expect(badgeColor('YouTube')).toBe('#FF0000');
  });
});

describe('log records', () => {
  it('are written to the console at their level without colour sequences', async () => {
    const info = vi.spyOn(console, 'info').mockImplementation(() => {});
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    forwardLogRecords();
    await Promise.resolve();

    fakeBridge.emitLogRecord({ level: 3, message: '\u001b[32mready\u001b[0m' });
    fakeBridge.emitLogRecord({ level: 5, message: '\u001b[1;31mbroken\u001b[0m' });
    fakeBridge.emitLogRecord({ level: 4, message: 'careful' });

    expect(info).toHaveBeenCalledWith('ready');
    expect(error).toHaveBeenCalledWith('broken');
    expect(warn).toHaveBeenCalledWith('careful');
  });
});
