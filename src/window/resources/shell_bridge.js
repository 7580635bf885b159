// The window shell's page-side functions, injected into the pages of the private origin before
// any of their own scripts run, right after qwebchannel.js. The shell calls this function with
// the platform name. Everything goes through one QWebChannel object, "shell"; its calls answer
// with the JSON text {"ok": true, "value": ...} or {"ok": false, "error": "..."}.
(function (platform) {
  'use strict';
  if (window.vornixShell !== undefined) return;

  const handlers = new Map();  // event name -> Set of handlers

  function deliver(event, payloadText) {
    const subscribed = handlers.get(event);
    if (subscribed === undefined) return;
    let payload;
    try {
      payload = JSON.parse(payloadText);
    } catch (error) {
      return;
    }
    for (const handler of [...subscribed]) {
      try {
        handler({ event, payload });
      } catch (error) {
        console.error(error);
      }
    }
  }

  const shell = new Promise((resolve) => {
    new QWebChannel(qt.webChannelTransport, (channel) => {
      channel.objects.shell.eventEmitted.connect(deliver);
      resolve(channel.objects.shell);
    });
  });

  function settle(answerText) {
    const answer = JSON.parse(answerText);
    if (answer.ok) return answer.value;
    throw answer.error;
  }

  async function call(method, ...args) {
    const object = await shell;
    const answerText = await new Promise((resolve) => object[method](...args, resolve));
    return settle(answerText);
  }

  // Calls a core command with one object of named arguments. Resolves with its JSON value;
  // rejects with its error text.
  function invoke(command, args = {}) {
    return call('invoke', String(command), JSON.stringify(args));
  }

  // Resolves with the function that ends the subscription, once it is in place.
  async function listen(event, handler) {
    const name = String(event);
    if (!handlers.has(name)) handlers.set(name, new Set());
    const subscription = (delivered) => handler(delivered);
    handlers.get(name).add(subscription);
    await shell;
    return () => {
      const subscribed = handlers.get(name);
      if (subscribed !== undefined) subscribed.delete(subscription);
    };
  }

  const nullBodyStatuses = new Set([101, 204, 205, 304]);

  // The page HTTP plug-in: fetch semantics, carried out by the core. Any status resolves; a
  // failure to connect, or a URL outside the allowed scope, rejects with a TypeError.
  async function fetchThroughShell(input, init = {}) {
    const request = new Request(input, init);
    const body = init.body === undefined || init.body === null ? null : await request.text();
    let answer;
    try {
      answer = await call('fetch', JSON.stringify({
        method: request.method,
        url: request.url,
        headers: [...request.headers],
        body,
      }));
    } catch (error) {
      throw new TypeError(String(error));
    }
    const headers = new Headers();
    for (const [name, value] of answer.headers) {
      try {
        headers.append(name, value);
      } catch (error) {
        // A header the page's Headers cannot hold is left out, as a browser would.
      }
    }
    return new Response(nullBodyStatuses.has(answer.status) ? null : answer.body,
                        { status: answer.status, headers });
  }

  // Opens an http or https URL in the user's default handler; rejects anything else.
  function openUrl(url) {
    return call('openUrl', String(url));
  }

  function startDragging() {
    return call('startDragging');
  }

  function toggleMaximize() {
    return call('toggleMaximize');
  }

  // Records of the shell's logging reach the pages only through a target that delivers them;
  // the shell has none, so this subscription stays silent.
  function onLogRecord(handler) {
    return listen('log-record', (delivered) => handler(delivered.payload));
  }

  // The shell counts the pages as shown from their first contentful paint.
  new PerformanceObserver((entries, observer) => {
    if (entries.getEntriesByName('first-contentful-paint').length === 0) return;
    observer.disconnect();
    call('pagesPainted').catch(() => {});
  }).observe({ type: 'paint', buffered: true });

  // Elements marked data-vornix-drag-region move the window when pressed with the primary
  // button, and maximize or restore it on a double click.
  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    if (!event.target.hasAttribute('data-vornix-drag-region')) return;
    if (event.detail === 2) {
      toggleMaximize().catch(() => {});
    } else {
      startDragging().catch(() => {});
    }
  });

  Object.defineProperty(window, 'vornixShell', {
    value: Object.freeze({
      platform, invoke, listen, fetch: fetchThroughShell, openUrl, startDragging, toggleMaximize,
      onLogRecord,
    }),
    enumerable: true,
  });
})
