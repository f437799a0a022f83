// The browser build's life as a phone lives it: what it stored survives reloads and killed
// renderers, a hidden page saves, and after one load it plays offline and uploads later.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { sql } from './harness/collector.mjs';
import { openGame } from './harness/game.mjs';
import { gameSuite, level1 } from './harness/suite.mjs';

describe('game in the browser, across loads', () => {
  const suite = gameSuite();

  test('coins and level survive a reload and renderers killed mid-play', async () => {
    const { context, page, problems, game } = await suite.play({ script: 'level1_stage1_win.jsonl', endpoint: false });
    await game.waitFor('LevelComplected', 45_000);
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
      const crashed = p.waitForEvent('crash', { timeout: 10_000 });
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

  test('the page going hidden pauses the game and saves its events', async () => {
    const { context, page, problems, game } = await suite.play({ endpoint: false });
    await game.waitFor('CameraMovementFinished');
    const eventLog = 'sandbag:file:/data/tw_an_el5';
    const stored = () => page.evaluate((k) => localStorage.getItem(k), eventLog);
    assert.equal(await stored(), null, 'the event log was saved before anything asked for it');
    // Headless Chromium never hides a page by itself: the page's own visibility says hidden and
    // the browser's visibilitychange event goes to the game as a browser would send it.
    await page.evaluate(() => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    // Saved from the event itself, before any further frame.
    const saved = await stored();
    assert.ok(saved && saved.length > 100, 'the event log was not saved when the page went hidden');
    const events = Buffer.from(saved, 'base64').toString('latin1');
    assert.match(events, /session_start|install/);
    assert.deepEqual(problems, []);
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
    for (let i = 0; i < 120 && arrived === 0; ++i) {
      await offline.waitForTimeout(250);
      arrived = sql(suite.server.db, recordedOffline)[0].n;
    }
    assert.ok(arrived > 0, 'no event recorded offline arrived once the network was back');
    // Failed uploads while offline are expected; anything else is not.
    assert.deepEqual(problems.filter((p) => !/eventv5|ERR_INTERNET_DISCONNECTED|net::/.test(p)), []);
    await context.close();
  });
});
