import { act, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { CommandCenter } from '../src/commandCenter/CommandCenter';
import { fakeBridge, jsonReply, textReply } from './support/fakeBridge';
import { settle } from './support/renderApp';
import { commandCenterProps, renderCommandCenter } from './support/renderCommandCenter';

vi.mock('../src/bridge');

const whitelistPath = '/user/obs-agent/whitelist';
const searchPath = '/user/public/search';

function listWhitelist(data: unknown) {
  fakeBridge.route('GET', whitelistPath, () => jsonReply(200, { data }));
}

function searchBox() {
  return screen.getByPlaceholderText('Search username to add…');
}

function whitelistNames() {
  return screen.queryAllByTestId('whitelist-row').map((row) => row.textContent);
}

describe('the whitelist', () => {
  it('lists users given as objects, by id, or as bare strings, and removes a bare string by itself', async () => {
    fakeBridge.route('DELETE', `${whitelistPath}/bare-user`, () => jsonReply(200, {}));
    listWhitelist([{ uuid: 'u-1', username: 'alice' }, { id: 'u-2' }, 'bare-user']);
    const { props } = await renderCommandCenter();

    expect(whitelistNames()).toEqual(['👤alice✕ Remove', '👤u-2✕ Remove', '👤bare-user✕ Remove']);
    const [listing] = fakeBridge.requestsTo('GET', whitelistPath);
    expect(listing.url).toBe('http://localhost:8080/user/obs-agent/whitelist');
    expect(listing.headers).toEqual({ 'Content-Type': 'application/json', Authorization: `Bearer ${props.accessToken}` });

    await userEvent.click(screen.getAllByRole('button', { name: '✕ Remove' })[2]);
    await settle();

    expect(fakeBridge.requestsTo('DELETE', `${whitelistPath}/bare-user`)).toHaveLength(1);
    expect(whitelistNames()).toEqual(['👤alice✕ Remove', '👤u-2✕ Remove']);
  });

  it('removes an entry whatever status the backend answers, but not when the request fails', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    listWhitelist([{ uuid: 'u-1', username: 'alice' }, { uuid: 'u-2', username: 'bob' }]);
    fakeBridge.route('DELETE', `${whitelistPath}/u-1`, () => jsonReply(404, { message: 'not on the list' }));
    await renderCommandCenter();

    await userEvent.click(screen.getAllByRole('button', { name: '✕ Remove' })[0]);
    await settle();
    expect(whitelistNames()).toEqual(['👤bob✕ Remove']);

    await userEvent.click(screen.getAllByRole('button', { name: '✕ Remove' })[0]);
    await settle();
    expect(whitelistNames()).toEqual(['👤bob✕ Remove']);
    expect(errors).toHaveBeenCalledWith('[CommandCenter] remove', expect.any(TypeError));
  });

  it('shows "No users added yet." for an empty or missing list, and keeps the list when a reload fails', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    fakeBridge.route('GET', whitelistPath, () => jsonReply(200, { data: null }));
    await renderCommandCenter();
    expect(screen.getByText('No users added yet.')).toBeInTheDocument();

    listWhitelist(['carol']);
    await userEvent.click(screen.getAllByRole('button', { name: '↻Refresh' })[0]);
    await settle();
    expect(whitelistNames()).toEqual(['👤carol✕ Remove']);

    fakeBridge.route('GET', whitelistPath, () => textReply(502, '<html>bad gateway</html>'));
    await userEvent.click(screen.getAllByRole('button', { name: '↻Refresh' })[0]);
    await settle();
    expect(whitelistNames()).toEqual(['👤carol✕ Remove']);
    expect(errors).toHaveBeenCalledWith('[CommandCenter] fetchWhitelist', expect.any(SyntaxError));
  });

  it('disables Refresh and turns its sign while the list loads', async () => {
    let answer: (reply: Response) => void = () => {};
    fakeBridge.route('GET', whitelistPath, () => new Promise<Response>((resolve) => (answer = resolve)));
    await renderCommandCenter();

    const refresh = screen.getAllByRole('button', { name: '↻Refresh' })[0];
    expect(refresh).toBeDisabled();
    expect(refresh.querySelector('.refresh-sign')).toHaveClass('turning');
    expect(screen.getAllByText('Loading…').length).toBeGreaterThan(0);

    answer(jsonReply(200, { data: [] }));
    await settle();
    expect(refresh).toBeEnabled();
    expect(refresh.querySelector('.refresh-sign')).not.toHaveClass('turning');
  });

  it('calls onUnauthorized on a 401 from the whitelist load', async () => {
    fakeBridge.route('GET', whitelistPath, () => jsonReply(401, { message: 'expired' }));
    const { props } = await renderCommandCenter();

    expect(props.onUnauthorized).toHaveBeenCalledTimes(1);
  });

  it('sends every request with the token and backend URL current when it is sent', async () => {
    const props = commandCenterProps();
    const view = render(<CommandCenter {...props} />);
    await settle();

    view.rerender(<CommandCenter {...props} accessToken="renewed-token" backendUrl="wss://api.example.test" />);
    fakeBridge.route('GET', whitelistPath, () => jsonReply(200, { data: [] }));
    await userEvent.click(screen.getAllByRole('button', { name: '↻Refresh' })[0]);
    await settle();

    const last = fakeBridge.requests.at(-1)!;
    expect(last.url).toBe('https://api.example.test/user/obs-agent/whitelist');
    expect(last.headers.Authorization).toBe('Bearer renewed-token');
  });

  it('closes through the back button', async () => {
    const { props } = await renderCommandCenter();
    await userEvent.click(screen.getByRole('button', { name: 'Back' }));
    expect(props.onClose).toHaveBeenCalledTimes(1);
  });
});

describe('the user search', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });

  async function typeInSearch(text: string, pauseMs: number) {
    for (const character of text) {
      fireEvent.change(searchBox(), { target: { value: (searchBox() as HTMLInputElement).value + character } });
      await act(() => vi.advanceTimersByTimeAsync(pauseMs));
    }
  }

  async function advance(ms: number) {
    await act(() => vi.advanceTimersByTimeAsync(ms));
  }

  it('sends one search with the full text after three quick keystrokes', async () => {
    fakeBridge.route('POST', searchPath, () => jsonReply(200, { data: [{ uuid: 'u-9', username: 'zed' }] }));
    await renderCommandCenterWithFakeTimers();

    await typeInSearch('zed', 399);
    expect(fakeBridge.requestsTo('POST', searchPath)).toHaveLength(0);
    await advance(1);

    const searches = fakeBridge.requestsTo('POST', searchPath);
    expect(searches.map((request) => request.body)).toEqual([
      { filters: [{ field: 'username', mode: 'like', value: 'zed' }] },
    ]);
    expect(screen.getByRole('option', { name: 'zed' })).toBeInTheDocument();
  });

  it('sends nothing and closes the dropdown when the box is cleared before the timer fires', async () => {
    fakeBridge.route('POST', searchPath, () => jsonReply(200, { data: ['zed'] }));
    await renderCommandCenterWithFakeTimers();
    await typeInSearch('ze', 0);
    await advance(400);
    expect(screen.getByRole('listbox')).toBeInTheDocument();

    await typeInSearch('d', 100);
    fireEvent.change(searchBox(), { target: { value: '   ' } });
    await advance(1000);

    expect(fakeBridge.requestsTo('POST', searchPath)).toHaveLength(1);
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('keeps leading blanks in the search text', async () => {
    fakeBridge.route('POST', searchPath, () => jsonReply(200, { data: [] }));
    await renderCommandCenterWithFakeTimers();

    fireEvent.change(searchBox(), { target: { value: '  al' } });
    await advance(400);

    expect(fakeBridge.requestsTo('POST', searchPath)[0].body).toEqual({
      filters: [{ field: 'username', mode: 'like', value: '  al' }],
    });
    expect(screen.getByText('No users found')).toBeInTheDocument();
  });

  it.each([
    { reply: () => jsonReply(500, { message: 'boom' }), shown: 'HTTP 500' },
    { reply: () => textReply(200, 'not json'), shown: 'not valid JSON' },
    { reply: () => Promise.reject('plain refusal'), shown: 'Search failed' },
  ])('shows the search failure in the dropdown ($shown)', async ({ reply, shown }) => {
    fakeBridge.route('POST', searchPath, reply as () => Promise<Response>);
    await renderCommandCenterWithFakeTimers();

    fireEvent.change(searchBox(), { target: { value: 'al' } });
    await advance(400);

    expect(screen.getByRole('listbox')).toHaveTextContent(shown);
  });

  it('adds a chosen user on pointer down, keeps a single entry for a duplicate, and resets the search', async () => {
    listWhitelist([{ uuid: 'u-1', username: 'alice' }]);
    fakeBridge.route('POST', searchPath, () =>
      jsonReply(200, { data: [{ uuid: 'u-1', username: 'alice' }, { uuid: 'u-2', username: 'bob' }] }),
    );
    fakeBridge.route('POST', whitelistPath, () => jsonReply(201, {}));
    await renderCommandCenterWithFakeTimers();

    for (const name of ['alice', 'bob']) {
      fireEvent.change(searchBox(), { target: { value: 'a' } });
      await advance(400);
      fireEvent.pointerDown(screen.getByRole('option', { name }));
      await advance(0);
    }

    expect(fakeBridge.requestsTo('POST', whitelistPath).map((request) => request.body)).toEqual([
      { user_id: 'u-1' },
      { user_id: 'u-2' },
    ]);
    expect(whitelistNames()).toEqual(['👤alice✕ Remove', '👤bob✕ Remove']);
    expect(searchBox()).toHaveValue('');
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('chooses a user with the arrow keys and Enter, and Escape closes only the list', async () => {
    fakeBridge.route('POST', searchPath, () =>
      jsonReply(200, { data: [{ uuid: 'u-1', username: 'alice' }, { uuid: 'u-2', username: 'bob' }] }),
    );
    fakeBridge.route('POST', whitelistPath, () => jsonReply(201, {}));
    await renderCommandCenterWithFakeTimers();
    searchBox().focus();

    fireEvent.change(searchBox(), { target: { value: 'a' } });
    await advance(400);
    fireEvent.keyDown(searchBox(), { key: 'Escape' });
    expect(screen.queryByRole('listbox')).toBeNull();

    fireEvent.change(searchBox(), { target: { value: 'b' } });
    await advance(400);
    for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowUp', 'ArrowDown']) {
      fireEvent.keyDown(searchBox(), { key });
    }
    expect(searchBox()).toHaveAttribute('aria-activedescendant', screen.getByRole('option', { name: 'bob' }).id);
    expect(screen.getByRole('option', { name: 'bob' })).toHaveAttribute('aria-selected', 'true');
    fireEvent.keyDown(searchBox(), { key: 'Enter' });
    await advance(0);

    expect(fakeBridge.requestsTo('POST', whitelistPath).map((request) => request.body)).toEqual([{ user_id: 'u-2' }]);
    expect(document.activeElement).toBe(searchBox());
  });

  it('closes the dropdown 150 ms after the box loses focus and reopens it on focus when there are results', async () => {
    fakeBridge.route('POST', searchPath, () => jsonReply(200, { data: ['zed'] }));
    await renderCommandCenterWithFakeTimers();
    fireEvent.change(searchBox(), { target: { value: 'z' } });
    await advance(400);

    fireEvent.blur(searchBox());
    await advance(149);
    expect(screen.getByRole('listbox')).toBeInTheDocument();
    await advance(1);
    expect(screen.queryByRole('listbox')).toBeNull();

    fireEvent.focus(searchBox());
    await advance(0);
    expect(screen.getByRole('option', { name: 'zed' })).toBeInTheDocument();
  });
});

async function renderCommandCenterWithFakeTimers() {
  const props = commandCenterProps();
  const view = render(<CommandCenter {...props} />);
  await act(() => vi.advanceTimersByTimeAsync(0));
  return view;
}
