// The browser build as a phone player meets it: every install is its own device and says what it
// runs on, a hidden page stands still, the first cut is heard, a failed upload is one console
// error, and a full storage says so in a strip that leaves the play area free.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { watchProblems } from './harness/browser.mjs';
import { sql } from './harness/collector.mjs';
import { openGame, touchDrag } from './harness/game.mjs';
import { gameSuite, level1, scriptPath } from './harness/suite.mjs';

const cutPath = scriptPath('level1_stage1_win.jsonl');
const eventLog = 'sandbag:file:/data/tw_an_el5';

// The events of the collector's database recorded since `since` (Unix ms), as objects.
function eventsSince(db, since) {
  return sql(db, `SELECT event FROM events WHERE json_extract(event, '$.time') >= ${since}`).map((r) => JSON.parse(r.event));
}

async function waitForRows(page, fetchRows, ok, what) {
  for (let i = 0; i < 200; ++i) {
    const rows = fetchRows();
    if (ok(rows)) return rows;
    await page.waitForTimeout(100);
  }
  throw new Error(`no ${what} arrived`);
}

describe('game in the browser, as a phone player has it', () => {
  const suite = gameSuite();

  test('each install is its own device, kept across loads, and the events name the browser', async () => {
    const since = Date.now();
    const sids = [];
    const udids = [];
    const a = await suite.context();
    const b = await suite.context();
    // Two loads in one install, one in another.
    for (const context of [a, a, b]) {
      const { page, problems, game } = await suite.play({ context });
      await game.waitFor('StageLoaded');
      const rows = await waitForRows(page, () => eventsSince(suite.server.db, since).filter((e) => !sids.includes(e.sid)),
        (r) => r.some((e) => e.type === 'session_start'), 'session_start');
      const start = rows.find((e) => e.type === 'session_start');
      sids.push(start.sid);
      udids.push(start.udid);
      const browserVersion = await page.evaluate(() => Number(/Chrom(?:e|ium)\/(\d+)/.exec(navigator.userAgent)[1]));
      assert.notEqual(start.os, 'android');
      assert.match(start.os, /chrom/);
      assert.equal(start.os_version, browserVersion);
      assert.deepEqual(problems, []);
      await page.close();
    }
    assert.match(udids[0], /^[0-9a-f]{16}$/);
    assert.equal(udids[1], udids[0], 'a reload is the same device');
    assert.notEqual(udids[2], udids[0], 'another install is another device');
    assert.notEqual(udids[0], '177cf95ef1fb61c4', 'the udid of the machine-id hash of an empty file system');
    // The install event says what the browser runs on.
    const install = eventsSince(suite.server.db, since).find((e) => e.type === 'install' && e.udid === udids[2]);
    assert.ok(install, 'no install event of the second install');
    assert.match(install.operating_system, /Linux|Android|Windows|Mac|CrOS/);
    await a.close();
    await b.close();
  });

  // A real hidden tab (harness/tab.mjs): the page records the game clock when the browser tells
  // it that it is hidden and when it is shown again.
  test('a hidden page keeps its game clock still, and goes on from there once shown', async () => {
    const tab = await suite.tab();
    const problems = watchProblems(tab);
    const game = await openGame(tab, suite.url({ args: level1, endpoint: false }));
    await game.waitFor('CameraMovementFinished');
    await tab.evaluate(() => {
      window.clock = [];
      document.addEventListener('visibilitychange', () =>
        window.clock.push({ state: document.visibilityState, game: Module._sb_web_game_time(), wall: performance.now() }));
    });
    await tab.hide();
    await tab.waitForFunction(() => window.clock.length === 1, null, { timeout: 5000 });
    // Hidden for a while: long enough for a browser that still runs a hidden page's frames.
    await tab.waitForTimeout(2500);
    const hiddenGame = await tab.evaluate(() => Module._sb_web_game_time());
    await tab.show();
    await tab.waitForFunction(() => window.clock.length === 2, null, { timeout: 5000 });
    const [hidden, shown] = await tab.evaluate(() => window.clock);
    assert.equal(hidden.state, 'hidden');
    assert.equal(shown.state, 'visible');
    assert.ok(shown.wall - hidden.wall >= 2500);
    assert.equal(hiddenGame, hidden.game, `${hiddenGame - hidden.game} s of game time passed while hidden`);
    assert.equal(shown.game, hidden.game);
    // The first frame after it steps one frame, not the time spent hidden.
    await tab.waitForFunction((t) => Module._sb_web_game_time() > t, shown.game, { timeout: 5000 });
    const next = await tab.evaluate(() => Module._sb_web_game_time());
    assert.ok(next - shown.game < 0.05, `the first frame shown again stepped ${next - shown.game} s`);
    await touchDrag(tab, cutPath);
    await game.waitFor('FirstTear', 10_000);
    assert.deepEqual(problems, []);
    await tab.close();
  });

  test('the first cut is heard: its tear plays once the first touch ends', async () => {
    const context = await suite.context(() => {
      window.soundsStarted = 0;
      const start = AudioBufferSourceNode.prototype.start;
      AudioBufferSourceNode.prototype.start = function (...a) {
        window.soundsStarted += 1;
        return start.apply(this, a);
      };
    });
    const { page, problems, game } = await suite.play({ context, endpoint: false });
    await game.waitFor('CameraMovementFinished');
    // The very first touch of the visit is the cut.
    await touchDrag(page, cutPath);
    await game.waitFor('FirstTear', 10_000);
    await page.waitForFunction(() => window.Module.sbAudio?.ctx?.state === 'running', null, { timeout: 10_000 });
    const heard = await page.evaluate(() => ({ started: window.soundsStarted, played: window.Module.sbAudio.played }));
    assert.ok(heard.started > 0, 'no sound started');
    assert.ok(heard.played.tear >= 1, `the tear was not played: ${JSON.stringify(heard.played)}`);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a full storage is told in a strip along the top that the first touch takes away', async () => {
    const context = await suite.context(() => {
      Storage.prototype.setItem = function () {
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      };
    });
    const { page, problems, game } = await suite.play({ context, endpoint: false });
    await game.waitFor('StageLoaded');
    const message = page.locator('#message');
    await message.waitFor({ state: 'visible' });
    const text = await message.textContent();
    assert.match(text, /full/);
    assert.match(text, /space/);
    assert.doesNotMatch(text, /browser does not let/);
    // Above the sky only: the bag and everything under it stay in view.
    const box = await message.boundingBox();
    assert.ok(box.y + box.height < 960 * 0.15, `the notice reaches down to ${box.y + box.height} px`);
    await touchDrag(page, [{ x: 100, y: 330 }]);
    await message.waitFor({ state: 'hidden', timeout: 5000 });
    assert.deepEqual(problems.filter((p) => !/browser storage refused|QuotaExceededError/.test(p)), []);
    await context.close();
  });

  // The page's own origin is plain http beyond loopback when a phone opens it from the LAN: the
  // upload rule refuses it, and the game still plays, says so once and keeps its events.
  test('an upload endpoint the rule refuses leaves the game playing, with one line, its events kept', async () => {
    // The rule as the browser's own URL parser reads each URL.
    const cases = [
      ['http://192.0.2.7:8765', true],
      ['http://127.0.0.1@evil.example', true],
      ['http://evil.example#@127.0.0.1', true],
      ['http://localhost.', true],
      ['http://[::ffff:127.0.0.1]', true],
      ['ftp://127.0.0.1', true],
      ['HTTP://LOCALHOST:9', false],
      ['http://[0:0::1]:9', false],
      ['http://127.1.2.3:9', false],
    ];
    for (const [endpoint, refused] of cases) {
      const context = await suite.context();
      const { page, problems, game } = await suite.play({ context, endpoint: false, args: [...level1, '--endpoint', endpoint] });
      await game.waitFor('CameraMovementFinished');
      assert.doesNotMatch((await page.locator('#message').textContent()) ?? '', /could not start/, endpoint);
      // Until the first upload was due: refused, or tried and failed (nothing listens there).
      for (let i = 0; i < 300 && !game.lines.some((l) => /upload endpoint refused|API ERROR/.test(l)); ++i)
        await page.waitForTimeout(100);
      await touchDrag(page, cutPath);
      await game.waitFor('FirstTear', 10_000);
      // A later upload is not refused again in the log.
      const tries = game.lines.length;
      for (let i = 0; i < 40 && game.lines.slice(tries).every((l) => !/API ERROR|refused/.test(l)); ++i)
        await page.waitForTimeout(100);
      const lines = game.lines.filter((l) => l.includes('upload endpoint refused'));
      assert.equal(lines.length, refused ? 1 : 0, `${endpoint}: ${lines}`);
      if (refused) {
        await page.close(); // quits: the event log is saved
        const saved = await (async () => {
          const p = await context.newPage();
          await p.goto(`${suite.server.base}/game/icon.svg`);
          const v = await p.evaluate((k) => localStorage.getItem(k), eventLog);
          await p.close();
          return Buffer.from(v ?? '', 'base64').toString('latin1');
        })();
        assert.match(saved, /"type":"session_start"/, `${endpoint}: the events were not kept`);
      }
      const unexpected = problems.filter((p) => !p.includes('upload endpoint refused') && !/eventv5|net::/.test(p));
      assert.deepEqual(unexpected, [], endpoint);
      await context.close();
    }
  });
});

describe('game in the browser, uploading to an endpoint that fails', () => {
  const suite = gameSuite({ serverFlags: ['--fail-status', '500'] });

  test('each failed upload is one console error', async () => {
    const { context, page, problems, game } = await suite.play();
    await game.waitFor('StageLoaded');
    // Until three uploads have failed.
    let failed = [];
    for (let i = 0; i < 300 && failed.length < 3; ++i) {
      await page.waitForTimeout(100);
      failed = problems.filter((p) => p.startsWith('answer 500'));
    }
    assert.ok(failed.length >= 3, `only ${failed.length} uploads failed`);
    await page.close();
    const errors = problems.filter((p) => p.startsWith('console error'));
    const answers = problems.filter((p) => p.startsWith('answer 500')).length;
    assert.equal(errors.length, answers, `${answers} failed uploads, console errors:\n${errors.join('\n')}`);
    // The game's own account of each failure is still in the log, as a warning.
    assert.ok(game.lines.some((l) => l.includes('API ERROR: HTTP status 500')));
    await context.close();
  });
});
