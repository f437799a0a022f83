// The browser build's life as a phone lives it: what it stored survives reloads and killed
// renderers, a hidden page saves, and after one load it plays offline and uploads later.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { crc32 } from 'node:zlib';
import { watchProblems } from './harness/browser.mjs';
import { sql } from './harness/collector.mjs';
import { openGame, touchDrag } from './harness/game.mjs';
import { gameSuite, level1, scriptPath } from './harness/suite.mjs';

const eventLog = 'sandbag:file:/data/tw_an_el5';

// Asks the game in a Playwright page to save, as hiding the page does. Playwright's pages never
// really hide (harness/tab.mjs), so here the page's own visibility says hidden and the browser's
// visibilitychange event goes to the game as a browser would send it. Only tests that hide a page
// to make it save use this, because they need a Playwright page (a renderer killed through it, or
// storage seeded in its context); the hiding itself is tested with a real hidden tab.
async function hide(page) {
  await page.evaluate(() => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    document.dispatchEvent(new Event('visibilitychange'));
  });
}

// The event log's file as the game writes it: "SBDF", version 1, a list, the entry count and the
// payload size, each entry as its length and bytes, and the CRC-32 of everything before it.
function encodeList(texts) {
  const entries = texts.map((t) => {
    const b = Buffer.from(t, 'utf8');
    const n = Buffer.alloc(4);
    n.writeUInt32LE(b.length);
    return Buffer.concat([n, b]);
  });
  const payload = Buffer.concat(entries);
  const head = Buffer.alloc(16);
  head.write('SBDF', 0, 'latin1');
  head.writeUInt16LE(1, 4);
  head.writeUInt8(2, 6);
  head.writeUInt32LE(texts.length, 8);
  head.writeUInt32LE(payload.length, 12);
  const body = Buffer.concat([head, payload]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32LE(crc32(body));
  return Buffer.concat([body, crc]);
}

// The type and time of each event in a stored event-log item (the game writes both first).
function eventsIn(item) {
  const text = Buffer.from(item ?? '', 'base64').toString('latin1');
  return [...text.matchAll(/\{"type":"([^"]*)","time":(\d+)/g)].map((m) => ({ type: m[1], time: Number(m[2]) }));
}

describe('game in the browser, across loads', () => {
  const suite = gameSuite();

  test('coins and level survive a reload and renderers killed mid-play', async () => {
    const { context, page, problems, game } = await suite.play({ script: 'level1_stage1_win.jsonl', endpoint: false });
    await game.waitFor('LevelComplected', 120_000);
    await page.waitForTimeout(200);
    const won = await game.settings();
    assert.ok(won.CurrentGold > 0, `no coins after the win: ${JSON.stringify(won)}`);
    const kept = ['CurrentGold', 'Level', 'CurrentKnifeSlider', 'Tutorial1'];
    const pick = (s) => Object.fromEntries(kept.map((k) => [k, s[k]]));

    // A reload keeps them.
    await page.reload();
    await page.waitForFunction(() => window.sandbagStartMs !== undefined);
    assert.deepEqual(pick(await game.settings()), pick(won));
    await page.close();

    // Every value the game held when its renderer was killed (its setters had returned) is there
    // after the next load: the kills come at different moments of start-up and play.
    const kills = Number(process.env.SANDBAG_RENDERER_KILLS ?? 20);
    let lost = 0;
    for (let i = 0; i < kills; ++i) {
      const p = await context.newPage();
      const g = await openGame(p, suite.url({ args: level1, endpoint: false }));
      await p.waitForTimeout((i * 137) % 900);
      const held = pick(await g.settings());
      const cdp = await context.newCDPSession(p);
      const crashed = p.waitForEvent('crash', { timeout: 60_000 });
      cdp.send('Page.crash').catch(() => {}); // the renderer dies before it answers
      await crashed;
      const next = await context.newPage();
      const after = pick(await (await openGame(next, suite.url({ args: level1, endpoint: false }))).settings());
      for (const k of kept) if (held[k] !== after[k]) ++lost;
      await next.close();
    }
    assert.equal(lost, 0, `${lost} values lost over ${kills} killed renderers`);
    assert.deepEqual(problems, []);
    await context.close();
  });

  // The page really goes hidden: another tab comes to the front (harness/tab.mjs says why that
  // needs a tab outside Playwright). Nothing is faked: the browser fires visibilitychange and stops
  // the animation frames that run the game.
  test('the page going hidden pauses the game and saves its events; in front again it goes on', async () => {
    const tab = await suite.tab();
    const problems = watchProblems(tab);
    const game = await openGame(tab, suite.url({ args: level1, endpoint: false }));
    await game.waitFor('CameraMovementFinished');
    const stored = () => tab.evaluate((k) => localStorage.getItem(k), eventLog);
    assert.equal(await stored(), null, 'the event log was saved before anything asked for it');
    // Counts the page's animation frames, which are the game's frames.
    await tab.evaluate(() => {
      window.framesSeen = 0;
      const tick = () => {
        window.framesSeen += 1;
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });

    await tab.hide();
    await tab.waitForFunction(() => document.visibilityState === 'hidden', null, { timeout: 30_000 });
    // Saved from the event itself: no frame runs any more to do it.
    await tab.waitForFunction((k) => localStorage.getItem(k) !== null, eventLog, { timeout: 30_000 });
    const saved = await stored();
    assert.ok(saved.length > 100, 'the event log saved when the page went hidden is empty');
    assert.match(Buffer.from(saved, 'base64').toString('latin1'), /session_start|install/);
    const framesHidden = await tab.evaluate(() => window.framesSeen);
    await tab.waitForTimeout(1000);
    assert.equal(await tab.evaluate(() => window.framesSeen), framesHidden, 'frames ran while the page was hidden');

    // In front again: frames run and the game takes touch.
    await tab.show();
    await tab.waitForFunction(() => document.visibilityState === 'visible', null, { timeout: 30_000 });
    await tab.waitForFunction((n) => window.framesSeen > n + 5, framesHidden, { timeout: 60_000 });
    await touchDrag(tab, scriptPath('level1_stage1_win.jsonl'));
    await game.waitFor('FirstTear');
    assert.deepEqual(problems, []);
    await tab.close();
  });

  test('events recorded before a killed renderer are read back by the next load', async () => {
    const from = Date.now();
    const { context, page, problems, game } = await suite.play({ endpoint: false });
    await game.waitFor('CameraMovementFinished');
    await game.waitForFrames(10); // frames end after events of several frames (the advertising id comes later)
    const until = Date.now();
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), eventLog), null, 'nothing was saved whole yet');
    const cdp = await context.newCDPSession(page);
    const crashed = page.waitForEvent('crash', { timeout: 60_000 });
    cdp.send('Page.crash').catch(() => {}); // no pagehide, no save: only what each frame kept
    await crashed;

    const next = await context.newPage();
    await openGame(next, suite.url({ args: level1, endpoint: false }));
    await hide(next);
    const saved = await next.evaluate((k) => localStorage.getItem(k), eventLog);
    const killed = eventsIn(saved).filter((e) => e.time >= from && e.time <= until);
    // From the first frame, and from frames well after it (the advertising id comes later).
    const types = killed.map((e) => e.type);
    for (const t of ['session_start', 'level_start', 'idfaCollected'])
      assert.ok(types.includes(t), `no ${t} among the events of the killed run: ${types}`);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('browser storage holds at most 1 MiB of event log: the oldest events go, with one line', async () => {
    const context = await suite.context();
    // 3,000 older events (about 1.7 MB), as a long time offline leaves them.
    const older = Array.from({ length: 3000 }, (_, n) =>
      JSON.stringify({ type: 'older', time: 1_700_000_000_000 + n, n, pad: 'x'.repeat(500) }),
    );
    const seeded = encodeList(older).toString('base64');
    const seed = await context.newPage();
    await seed.goto(`${suite.server.base}/game/icon.svg`);
    await seed.evaluate(([k, v]) => localStorage.setItem(k, v), [eventLog, seeded]);
    // A page of the origin sees another page's write once the browser has taken it from that
    // page's renderer, which a loaded machine delays: the game opens after a fresh page reads
    // the seeded log back whole (it read an empty log, and kept none of the older events).
    const check = await context.newPage();
    await check.goto(`${suite.server.base}/game/icon.svg`);
    await check.waitForFunction(([k, n]) => (localStorage.getItem(k) ?? '').length === n, [eventLog, seeded.length], {
      timeout: 60_000,
    });
    await check.close();
    await seed.close();

    const { page, problems, game } = await suite.play({ context, endpoint: false });
    await game.waitFor('CameraMovementFinished');
    await hide(page);
    const saved = await page.evaluate((k) => localStorage.getItem(k), eventLog);
    assert.ok(Buffer.from(saved, 'base64').length <= 1 << 20, `${Buffer.from(saved, 'base64').length} bytes stored`);
    const events = eventsIn(saved);
    const kept = events.filter((e) => e.type === 'older').map((e) => Number(e.time) - 1_700_000_000_000);
    assert.ok(kept.length > 1000 && kept.length < 3000, `${kept.length} older events kept`);
    assert.deepEqual(kept, Array.from({ length: kept.length }, (_, i) => 3000 - kept.length + i), 'not the newest, in order');
    assert.ok(events.some((e) => e.type === 'session_start'), 'the events of this run went');
    const dropped = `the event log is larger than 1 MiB; the ${3000 - kept.length} oldest events were dropped`;
    assert.ok(game.lines.some((l) => l.includes(dropped)), `no line "${dropped}"`);
    assert.deepEqual(problems.filter((p) => !p.includes(dropped)), []);
    await context.close();
  });

  test('after one load the game starts offline, and its offline events arrive once back online', async () => {
    const context = await suite.context();
    const { page, problems } = await suite.page(context);
    const url = suite.url({ args: level1, serviceWorker: true });
    await openGame(page, url);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.close(); // quits: what it recorded is stored or uploaded

    await context.setOffline(true);
    const offlineFrom = Date.now();
    const offline = await context.newPage();
    const game = await openGame(offline, url);
    await game.waitFor('StageLoaded');
    await offline.waitForTimeout(1000);
    const offlineUntil = Date.now();
    const recordedOffline = `SELECT count(*) AS n FROM events WHERE json_extract(event, '$.time') BETWEEN ${offlineFrom} AND ${offlineUntil}`;
    assert.equal(sql(suite.server.db, recordedOffline)[0].n, 0);

    await context.setOffline(false);
    let arrived = 0;
    for (let i = 0; i < 480 && arrived === 0; ++i) {
      await offline.waitForTimeout(250);
      arrived = sql(suite.server.db, recordedOffline)[0].n;
    }
    assert.ok(arrived > 0, 'no event recorded offline arrived once the network was back');
    // Failed uploads while offline are expected; anything else is not.
    assert.deepEqual(problems.filter((p) => !/eventv5|ERR_INTERNET_DISCONNECTED|net::/.test(p)), []);
    await context.close();
  });
});
