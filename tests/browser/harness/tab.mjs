// A page that can really go hidden. Playwright keeps its own pages visible whatever happens (it
// emulates focus on each, and a page so emulated counts as shown), so headless Chromium never
// hides them: not behind another tab, not minimised, not frozen. A tab in a browser context made
// over the DevTools protocol, outside Playwright, behaves as a phone's browser tab does: another
// tab brought to the front hides it (visibilitychange, no more animation frames), and brought
// back it is visible again.
//
// The tab is driven over the protocol by this small client and offers the part of Playwright's
// page that the game harness uses: on('console'), goto, evaluate, waitForFunction, waitForTimeout,
// and context().newCDPSession() for touch input.

const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function openTab(browser) {
  const root = await browser.newBrowserCDPSession();
  const { browserContextId } = await root.send('Target.createBrowserContext');
  const { targetId } = await root.send('Target.createTarget', { url: 'about:blank', browserContextId, newWindow: true });
  const { sessionId } = await root.send('Target.attachToTarget', { targetId, flatten: false });

  let nextId = 1;
  const pending = new Map();
  const listeners = { console: [], pageerror: [] };
  root.on('Target.receivedMessageFromTarget', (e) => {
    if (e.sessionId !== sessionId) return;
    const m = JSON.parse(e.message);
    if (m.id !== undefined) {
      const p = pending.get(m.id);
      pending.delete(m.id);
      if (!p) return;
      if (m.error) p.reject(new Error(`${p.method}: ${m.error.message}`));
      else p.resolve(m.result);
    } else if (m.method === 'Runtime.consoleAPICalled') {
      const text = m.params.args.map((a) => (a.value !== undefined ? String(a.value) : a.description ?? '')).join(' ');
      const message = { text: () => text, type: () => (m.params.type === 'error' ? 'error' : m.params.type) };
      for (const f of listeners.console) f(message);
    } else if (m.method === 'Runtime.exceptionThrown') {
      const d = m.params.exceptionDetails;
      const error = new Error(d.exception?.description ?? d.text);
      for (const f of listeners.pageerror) f(error);
    }
  });
  const call = (method, params = {}) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject, method });
      root.send('Target.sendMessageToTarget', { sessionId, message: JSON.stringify({ id, method, params }) }).catch(reject);
    });
  await call('Runtime.enable');
  await call('Page.enable');
  await call('Emulation.setDeviceMetricsOverride', { width: 540, height: 960, deviceScaleFactor: 1, mobile: true });
  await call('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });

  const evaluate = async (fn, arg) => {
    const expression = `(${fn})(${arg === undefined ? '' : JSON.stringify(arg)})`;
    const r = await call('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (r.exceptionDetails) throw new Error(`evaluate: ${r.exceptionDetails.exception?.description ?? r.exceptionDetails.text}`);
    return r.result.value;
  };
  let front = null; // the tab brought in front of this one, while it is hidden
  const tab = {
    on(event, f) {
      listeners[event]?.push(f);
    },
    async goto(url) {
      await call('Page.navigate', { url });
    },
    evaluate,
    async waitForFunction(fn, arg, { timeout = 20_000 } = {}) {
      const until = Date.now() + timeout;
      for (;;) {
        try {
          if (await evaluate(fn, arg ?? undefined)) return;
        } catch {
          // the page is between documents
        }
        if (Date.now() > until) throw new Error(`waitForFunction: not true within ${timeout} ms`);
        await wait(100);
      }
    },
    waitForTimeout: wait,
    // What touchDrag() needs: a protocol session on this tab.
    context: () => ({ newCDPSession: async () => ({ send: call, detach: async () => {} }) }),
    // Another tab of the same window to the front: this one is hidden, as a phone hides a
    // browser tab that another app or tab covers.
    async hide() {
      if (front) return;
      front = await root.send('Target.createTarget', { url: 'about:blank', browserContextId, newWindow: false });
      await root.send('Target.activateTarget', { targetId: front.targetId });
    },
    async show() {
      if (!front) return;
      await root.send('Target.activateTarget', { targetId });
      await root.send('Target.closeTarget', { targetId: front.targetId });
      front = null;
    },
    async close() {
      await root.send('Target.disposeBrowserContext', { browserContextId }).catch(() => {});
      await root.detach().catch(() => {});
    },
  };
  return tab;
}
