// The browser build as a phone player meets it: every install is its own device and says what it
// runs on, a hidden page stands still, the first cut is heard, and a full storage says so in a
// strip that leaves the play area free.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { phone, watchProblems } from './harness/browser.mjs';
import { sql } from './harness/collector.mjs';
import { colourDistance, openGame, pngPixels, touchDrag, until } from './harness/game.mjs';
import { gameSuite, level1, scriptPath } from './harness/suite.mjs';

const cutPath = scriptPath('level1_stage1_win.jsonl');
const eventLog = 'sandbag:file:/data/tw_an_el5';

// The events of the collector's database recorded since `since` (Unix ms), as objects.
function eventsSince(db, since) {
  return sql(db, `SELECT event FROM events WHERE json_extract(event, '$.time') >= ${since}`).map((r) => JSON.parse(r.event));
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
      const fresh = () => eventsSince(suite.server.db, since).filter((e) => !sids.includes(e.sid));
      await until(() => fresh().some((e) => e.type === 'session_start'), 'the session_start of this load');
      const start = fresh().find((e) => e.type === 'session_start');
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
    // Shown again, the clock goes on.
    await tab.waitForFunction((t) => Module._sb_web_game_time() > t, shown.game, { timeout: 5000 });
    await touchDrag(tab, cutPath);
    await game.waitFor('FirstTear', 10_000);
    assert.deepEqual(problems, []);
    await tab.close();
  });

  // Phones take the WebGL context of background tabs away; WEBGL_lose_context does the same.
  test('a lost WebGL context comes back: the game draws the same picture again and plays on', async () => {
    const { context, page, problems, game } = await suite.play({ endpoint: false });
    await game.waitFor('CameraMovementFinished');
    await game.waitForFrames(30);
    const points = [[60, 200], [233, 320], [100, 620], [150, 57], [463, 880], [270, 480]];
    const before = pngPixels(await page.screenshot());
    await page.evaluate(() => {
      const gl = document.getElementById('canvas').getContext('webgl2');
      window.loseContext = gl.getExtension('WEBGL_lose_context');
      window.contextEvents = [];
      for (const t of ['webglcontextlost', 'webglcontextrestored'])
        document.getElementById('canvas').addEventListener(t, () => window.contextEvents.push(t));
      window.loseContext.loseContext();
    });
    await page.waitForFunction(() => window.contextEvents.includes('webglcontextlost'));
    await page.evaluate(() => window.loseContext.restoreContext());
    await page.waitForFunction(() => window.contextEvents.includes('webglcontextrestored'));
    await game.waitForFrames(30);
    const after = pngPixels(await page.screenshot());
    for (const [x, y] of points)
      assert.ok(colourDistance(before.at(x, y), after.at(x, y)) <= 40, `at ${x},${y}: ${before.at(x, y)} before, ${after.at(x, y)} after`);
    assert.ok(game.lines.some((l) => l.includes('GL context was lost and is back')));
    await touchDrag(page, cutPath);
    await game.waitFor('FirstTear', 10_000);
    assert.deepEqual(problems, []);
    await context.close();
  });

  // A phone held upright at DPR 3. Software GL stands in for a slow phone GPU: a busy page makes
  // every frame slow whatever the machine.
  test('the drawing buffer is capped at twice the CSS size, and shrinks while frames are slow', async () => {
    const context = await suite.browser.newContext({ ...phone, viewport: { width: 390, height: 844 }, deviceScaleFactor: 3 });
    const { page, problems } = await suite.page(context);
    const game = await openGame(page, suite.url({ args: level1, endpoint: false }));
    await game.waitForFrames(5);
    const size = () => page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
    const [w, h] = await size();
    assert.ok(w <= 780 && h <= 1688, `drawing buffer ${w}x${h} at DPR 3`);
    assert.ok(w >= 390, `drawing buffer ${w}x${h} below the CSS size`);
    // 40 ms of work in every animation frame: the game's frames cannot keep 50 a second.
    await page.evaluate(() => {
      const spin = () => {
        const until = performance.now() + 40;
        while (performance.now() < until);
        if (!window.stopSpin) requestAnimationFrame(spin);
      };
      requestAnimationFrame(spin);
    });
    // On a loaded machine the game's own frames may already have been slow enough to bring the
    // buffer down to its floor (the CSS size) before the spin: that is the same state.
    await until(async () => (await size())[0] < w || (await size())[0] <= 390, 'a smaller drawing buffer while frames are slow');
    await page.evaluate(() => {
      window.stopSpin = true;
    });
    const [w2] = await size();
    assert.ok(w2 >= 390, `drawing buffer ${w2} wide, below the CSS size`);
    await game.waitForFrames(10);
    assert.deepEqual(problems, []);
    await context.close();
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
});
