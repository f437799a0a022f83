// The browser build of the game (build/web) in headless Chromium, served by the collector under
// /game/: open it, read what it reports, touch it, look at its pixels.

import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';
import { startCollector } from './collector.mjs';

// The web build's folder, as ctest passes it in.
export function webBuildDir() {
  const dir = process.env.SANDBAG_WEB_BUILD;
  if (!dir) throw new Error('SANDBAG_WEB_BUILD is not set (ctest sets it to build/web)');
  if (!existsSync(join(dir, 'sandbag.wasm'))) throw new Error(`${dir} holds no sandbag.wasm: run scripts/build web`);
  return dir;
}

// The folder the server serves: the build's staged page (only the files the page needs).
export function siteDir() {
  return join(webBuildDir(), 'site');
}

// A collector that serves the game under /game/ and takes its uploads.
export function startGameServer(flags = []) {
  return startCollector(['--serve', siteDir(), ...flags]);
}

// The page's URL: ?arg= for each game argument, ?script= for an input script, and the switches
// of index.html (noendpoint, nosw).
export function gameUrl(base, { args = [], script, endpoint = true, serviceWorker = false } = {}) {
  const q = new URLSearchParams();
  for (const a of args) q.append('arg', a);
  if (script) q.set('script', script);
  if (!endpoint) q.set('noendpoint', '');
  if (!serviceWorker) q.set('nosw', '');
  return `${base}/game/?${q}`;
}

// Polls `check` (it may be async) every 100 ms until it answers true; rejects with `what` after
// `ms`. For states that no bus event announces (stored settings, pixels, the page's DOM).
export async function until(check, what, ms = 60_000) {
  const deadline = Date.now() + ms;
  for (;;) {
    if (await check()) return;
    if (Date.now() > deadline) throw new Error(`${what} (waited ${ms} ms)`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// Opens the game with its bus events traced to the console; resolves once it draws frames.
// `trace` holds every event seen so far. waitFor(name) resolves with the first one of that name;
// waitForFrames(n) once the game has run n more frames (some event is traced on every frame).
// A wait for frames, not for milliseconds: a loaded machine draws fewer frames a second, and a
// scripted page's game time is its frame count. The time limits only end a wait that would
// otherwise hang; ctest's own time-out is the real bound.
export async function openGame(page, url, { timeout = 60_000 } = {}) {
  const game = { page, trace: [], lines: [] };
  const waiters = [];
  page.on('console', (m) => {
    const text = m.text();
    game.lines.push(text);
    if (!text.startsWith('{"frame"')) return;
    let e;
    try {
      e = JSON.parse(text);
    } catch {
      return;
    }
    game.trace.push(e);
    for (const w of [...waiters]) {
      if (w.match(e)) {
        waiters.splice(waiters.indexOf(w), 1);
        w.resolve(e);
      }
    }
  });
  const waitForEvent = (match, what, ms) => {
    const seen = game.trace.find(match);
    if (seen) return Promise.resolve(seen);
    return new Promise((resolve, reject) => {
      const w = { match, resolve };
      waiters.push(w);
      setTimeout(() => {
        if (waiters.includes(w)) {
          waiters.splice(waiters.indexOf(w), 1);
          reject(new Error(`${what} in ${ms} ms`));
        }
      }, ms);
    });
  };
  game.waitFor = (name, ms = timeout) => waitForEvent((e) => e.name === name, `no ${name} event`, ms);
  game.waitForFrames = (n, ms = timeout) => {
    const target = (game.trace.at(-1)?.frame ?? 0) + n;
    return waitForEvent((e) => e.frame >= target, `frame ${target} not reached`, ms);
  };
  game.settings = () => page.evaluate(() => window.sandbagSettings());
  const withTrace = new URL(url);
  withTrace.searchParams.append('arg', '--trace');
  withTrace.searchParams.append('arg', '/dev/stdout');
  await page.goto(withTrace.toString());
  await page.waitForFunction(() => window.sandbagStartMs !== undefined, null, { timeout });
  return game;
}

// Game-view pixels (540 x 960, origin bottom left) to page pixels of a 540 x 960 viewport.
export function toPage(x, y) {
  return { x, y: 960 - y };
}

// A finger drag through `points` (game-view pixels), one touch event per point, `stepMs` apart,
// sent as real touch events through the DevTools protocol.
export async function touchDrag(page, points, stepMs = 17) {
  const cdp = await page.context().newCDPSession(page);
  const at = (p) => [{ ...toPage(p.x, p.y), id: 1, radiusX: 4, radiusY: 4, force: 1 }];
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: at(points[0]) });
  for (const p of points.slice(1)) {
    await page.waitForTimeout(stepMs);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: at(p) });
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

// Decodes a PNG as Chromium writes screenshots (8-bit RGB or RGBA, not interlaced) into
// { width, height, at(x, y) -> [r, g, b] } with page coordinates.
export function pngPixels(buffer) {
  let pos = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const idat = [];
  while (pos < buffer.length) {
    const length = buffer.readUInt32BE(pos);
    const type = buffer.toString('ascii', pos + 4, pos + 8);
    const data = buffer.subarray(pos + 8, pos + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || data[12] !== 0) throw new Error('only 8-bit, non-interlaced PNGs');
      channels = { 2: 3, 6: 4 }[data[9]];
      if (!channels) throw new Error(`PNG colour type ${data[9]} not handled`);
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    pos += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const px = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? px[y * stride + i - channels] : 0;
      const b = y > 0 ? px[(y - 1) * stride + i] : 0;
      const c = i >= channels && y > 0 ? px[(y - 1) * stride + i - channels] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      px[y * stride + i] = v & 0xff;
    }
  }
  return {
    width,
    height,
    at: (x, y) => {
      const o = y * stride + x * channels;
      return [px[o], px[o + 1], px[o + 2]];
    },
  };
}

// How far a pixel is from a colour (largest channel difference).
export function colourDistance(a, b) {
  return Math.max(Math.abs(a[0] - b[0]), Math.abs(a[1] - b[1]), Math.abs(a[2] - b[2]));
}
