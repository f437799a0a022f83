// The browser build of the game in headless Chromium, as a phone would show it: it draws, takes
// touch, plays a stored winning script and uploads its events.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { screenshot } from './harness/browser.mjs';
import { sql } from './harness/collector.mjs';
import { colourDistance, pngPixels, touchDrag } from './harness/game.mjs';
import { gameSuite, scriptPath } from './harness/suite.mjs';

describe('game in the browser', () => {
  const suite = gameSuite();

  test('the page loads without a console error and draws sky, bag and HUD', async () => {
    const { context, page, problems, game } = await suite.play();
    await game.waitFor('StageLoaded');
    await game.waitForFrames(30); // the camera settles on the stage
    const shot = await page.screenshot();
    await screenshot(page, 'game-first-screen');
    const px = pngPixels(shot);
    assert.equal(px.width, 540);
    const expect = [
      ['sky', 60, 200, [146, 209, 243]],
      ['sky low', 100, 450, [171, 220, 247]],
      ['sandbag', 233, 320, [163, 122, 75]],
      ['ground', 100, 620, [123, 173, 66]],
      ['level badge', 150, 57, [53, 199, 89]],
      ['coin', 424, 57, [209, 158, 6]],
      ['store button', 463, 880, [53, 199, 89]],
    ];
    for (const [what, x, y, colour] of expect)
      assert.ok(colourDistance(px.at(x, y), colour) <= 40, `${what} at ${x},${y} is ${px.at(x, y)}, not ${colour}`);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a touch drag moves the knife into the bag and tears it', async () => {
    const { context, page, problems, game } = await suite.play();
    await game.waitFor('CameraMovementFinished');
    // The stored winning cut's path, played as one finger's touch events.
    await touchDrag(page, scriptPath('level1_stage1_win.jsonl'));
    const tear = await game.waitFor('FirstTear');
    assert.ok(tear.frame > 0);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('the stored winning script of level 1 wins the stage in the browser', async () => {
    const { context, problems, game } = await suite.play({ script: 'level1_stage1_win.jsonl' });
    // The bus spells the stage win "LevelComplected". A scripted run steps 1/60 s per frame, and
    // software WebGL draws some 20 frames a second: the 3.4 s of play take a while.
    await game.waitFor('LevelComplected', 120_000);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('events recorded in the page arrive at the local endpoint', async () => {
    const db = suite.server.db;
    const before = sql(db, 'SELECT count(*) AS n FROM events')[0].n;
    const { context, page, problems, game } = await suite.play();
    await game.waitFor('StageLoaded');
    let rows = [];
    for (let i = 0; i < 600 && rows.length === 0; ++i) {
      await page.waitForTimeout(100);
      rows = sql(db, `SELECT count(*) AS n FROM events WHERE rowid > 0`).filter((r) => r.n > before);
    }
    assert.ok(rows.length > 0, 'no event arrived');
    const types = sql(db, 'SELECT DISTINCT type FROM events').map((r) => r.type);
    assert.ok(types.includes('install') || types.includes('session_start'), `types: ${types}`);
    assert.deepEqual(problems, []);
    await context.close();
  });
});
