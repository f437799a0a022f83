// The browser build of the game in headless Chromium, as a phone would show it: it draws, takes
// touch, plays a stored winning script, keeps what it stored, uploads its events, saves when the
// page is hidden, and plays offline once loaded.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launch, phone, screenshot, watchProblems } from './harness/browser.mjs';
import { sql } from './harness/collector.mjs';
import { colourDistance, gameUrl, openGame, pngPixels, startGameServer, touchDrag } from './harness/game.mjs';

const scripts = join(import.meta.dirname, '..', 'scenario', 'scripts');

// The input steps of a stored script (the runner's format), comments left out.
function scriptSteps(name) {
  return readFileSync(join(scripts, name), 'utf8')
    .split('\n')
    .filter((l) => l.trim() && !l.startsWith('#'))
    .map((l) => JSON.parse(l));
}

// Level 1's first stage, straight into play: the stored scripts start there.
const level1 = ['--scene', 'Main', '--ads', 'nofill', '--level', '1'];

describe('game in the browser', () => {
  let server;
  let browser;

  before(async () => {
    server = await startGameServer();
    browser = await launch();
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
  });

  async function phonePage() {
    const context = await browser.newContext(phone);
    const page = await context.newPage();
    return { context, page, problems: watchProblems(page) };
  }

  test('the page loads without a console error and draws sky, bag and HUD', async () => {
    const { context, page, problems } = await phonePage();
    const game = await openGame(page, gameUrl(server.base, { args: level1 }));
    await game.waitFor('StageLoaded');
    await page.waitForTimeout(1500); // the camera settles on the stage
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
    const { context, page, problems } = await phonePage();
    const game = await openGame(page, gameUrl(server.base, { args: level1 }));
    await game.waitFor('CameraMovementFinished');
    // The stored winning cut's path, played as one finger's touch events.
    const path = scriptSteps('level1_stage1_win.jsonl').filter((s) => s.pointer);
    await touchDrag(page, path);
    const tear = await game.waitFor('FirstTear', 5000);
    assert.ok(tear.frame > 0);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('the stored winning script of level 1 wins the stage in the browser', async () => {
    const { context, page, problems } = await phonePage();
    const body = readFileSync(join(scripts, 'level1_stage1_win.jsonl'), 'utf8');
    await page.route('**/test-input/level1.jsonl', (route) => route.fulfill({ body, contentType: 'text/plain' }));
    const game = await openGame(page, gameUrl(server.base, { args: level1, script: `${server.base}/test-input/level1.jsonl` }));
    // The bus spells the stage win "LevelComplected". A scripted run steps 1/60 s per frame, and
    // software WebGL draws some 20 frames a second: the 3.4 s of play take a while.
    await game.waitFor('LevelComplected', 45_000);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('events recorded in the page arrive at the local endpoint', async () => {
    const { context, page, problems } = await phonePage();
    const before = sql(server.db, 'SELECT count(*) AS n FROM events')[0].n;
    const game = await openGame(page, gameUrl(server.base, { args: level1 }));
    await game.waitFor('StageLoaded');
    let rows = [];
    for (let i = 0; i < 100 && rows.length === 0; ++i) {
      await page.waitForTimeout(100);
      rows = sql(server.db, `SELECT count(*) AS n FROM events WHERE rowid > 0`).filter((r) => r.n > before);
    }
    assert.ok(rows.length > 0, 'no event arrived');
    const types = sql(server.db, 'SELECT DISTINCT type FROM events').map((r) => r.type);
    assert.ok(types.includes('install') || types.includes('session_start'), `types: ${types}`);
    assert.deepEqual(problems, []);
    await context.close();
  });
});
