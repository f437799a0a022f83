// The browser build at its edges: sound waits for the first touch and obeys the sound switch, the
// ad debugger draws over the game, and a browser without WebGL 2 or without storage gets a clear
// message while nothing stored is lost.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { screenshot, watchProblems } from './harness/browser.mjs';
import { colourDistance, openGame, pngPixels, touchDrag, until } from './harness/game.mjs';
import { gameSuite, level1, scriptPath } from './harness/suite.mjs';

// The stored winning cut of level 1 as one finger's path: it tears the bag (a "tear" sound).
const cutPath = scriptPath('level1_stage1_win.jsonl');

// Counts every sound the page starts, whatever creates it.
const countSounds = () => {
  window.soundsStarted = 0;
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...a) {
    window.soundsStarted += 1;
    return start.apply(this, a);
  };
};
const audioState = (page) =>
  page.evaluate(() => ({
    context: window.Module?.sbAudio?.ctx?.state ?? 'none',
    started: window.soundsStarted,
  }));

// Runs fn in a page of the game's origin that is not the game (its localStorage, untouched by it).
async function onOrigin(context, base, fn, arg) {
  const page = await context.newPage();
  await page.goto(`${base}/game/icon.svg`);
  const result = await page.evaluate(fn, arg);
  await page.close();
  return result;
}
const storedItems = (context, base) =>
  onOrigin(context, base, () => Object.fromEntries(Object.entries(localStorage)));

describe('game in the browser, at its edges', () => {
  const suite = gameSuite();
  const quietUrl = () => suite.url({ args: level1, endpoint: false });

  test('sound starts at the first touch, and not at all with the sound switch off', async () => {
    const context = await suite.context(countSounds);
    const { page, problems, game } = await suite.play({ context, endpoint: false });
    await game.waitFor('CameraMovementFinished');
    await page.waitForTimeout(300);
    const idle = await audioState(page);
    assert.notEqual(idle.context, 'running', 'audio runs before any gesture');
    assert.equal(idle.started, 0);
    // A browser lets sound start only when a touch ends: a tap on the ground (no button there, and
    // a tap does not move the knife) starts it; the first cut after it is heard. (Checking a
    // second cut instead is fragile: on a loaded machine the first cut may have won the stage.)
    await touchDrag(page, [{ x: 100, y: 330 }]);
    await page.waitForFunction(() => window.Module.sbAudio?.ctx?.state === 'running', null, { timeout: 60_000 });
    await touchDrag(page, cutPath);
    await game.waitFor('FirstTear');
    await page.waitForFunction(() => window.soundsStarted > 0, null, { timeout: 60_000 });
    assert.deepEqual(problems, []);

    // The sound switch off in the stored settings: the same cut is silent.
    const items = await page.evaluate(() => Object.fromEntries(Object.entries(localStorage)));
    const key = Object.keys(items).find((k) => k.startsWith('sandbag:settings:') && !k.includes('.corrupt-'));
    assert.ok(key, `no settings item in ${Object.keys(items)}`);
    await page.close();
    const doc = JSON.parse(items[key]);
    doc.values.SoundClick = [0, 0];
    await onOrigin(context, suite.server.base, ([k, v]) => localStorage.setItem(k, v), [key, JSON.stringify(doc)]);
    const quiet = await suite.play({ context, endpoint: false });
    const g = quiet.game;
    assert.equal((await g.settings()).SoundClick, 0);
    await g.waitFor('CameraMovementFinished');
    await touchDrag(quiet.page, cutPath);
    await g.waitFor('FirstTear');
    await g.waitForFrames(30);
    assert.equal((await audioState(quiet.page)).started, 0, 'a sound played with the switch off');
    assert.deepEqual(quiet.problems, []);
    await context.close();
  });

  test('the ad debugger (F9) draws over the game', async () => {
    const { context, page, problems, game } = await suite.play({ endpoint: false });
    await game.waitFor('CameraMovementFinished');
    await game.waitForFrames(10);
    const play = pngPixels(await page.screenshot());
    await page.keyboard.press('F9');
    await game.waitForFrames(10);
    const shot = await page.screenshot();
    await screenshot(page, 'game-ad-debugger');
    const over = pngPixels(shot);
    // Most of a grid over the screen changes colour once the debugger covers the game.
    let changed = 0;
    let all = 0;
    for (let y = 100; y < 900; y += 50)
      for (let x = 30; x < 540; x += 60) {
        all += 1;
        if (colourDistance(play.at(x, y), over.at(x, y)) > 40) changed += 1;
      }
    assert.ok(changed > all / 2, `only ${changed} of ${all} points changed under the debugger`);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a browser without WebGL 2 is told so, with no uncaught error', async () => {
    const context = await suite.context(() => {
      const get = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return kind === 'webgl2' ? null : get.call(this, kind, ...rest);
      };
    });
    const { page, problems } = await suite.page(context);
    await page.goto(quietUrl());
    const message = page.locator('#message');
    await message.waitFor({ state: 'visible' });
    await screenshot(page, 'game-no-webgl2');
    assert.ok(await message.isVisible());
    assert.match(await message.textContent(), /WebGL 2/);
    assert.deepEqual(problems, []);
    await context.close();
  });

  // Storage refused two ways: every write fails (a full quota), or touching localStorage at all
  // throws (private modes). The game starts, says why, and what was stored before stays.
  const refusals = [
    [
      'a full quota',
      () => {
        Storage.prototype.setItem = function () {
          throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
        };
      },
    ],
    [
      'storage denied',
      () => {
        Object.defineProperty(window, 'localStorage', {
          configurable: true,
          get() {
            throw new DOMException('The operation is insecure.', 'SecurityError');
          },
        });
      },
    ],
  ];
  for (const [what, refuse] of refusals) {
    test(`with ${what} the game starts, says so, and destroys nothing stored`, async () => {
      const context = await suite.context();
      const first = await suite.play({ context, endpoint: false });
      const g1 = first.game;
      await g1.waitFor('StageLoaded');
      await first.page.waitForTimeout(500);
      await first.page.close(); // quits: the settings and the event log are saved
      const seeded = await storedItems(context, suite.server.base);
      assert.ok(Object.keys(seeded).some((k) => k.startsWith('sandbag:settings:')));
      assert.ok('sandbag:file:/data/tw_an_el5' in seeded, 'the event log was not saved at quit');

      // One load with storage refused: it plays, and tells the player progress is not kept.
      const refusing = await context.newPage();
      await refusing.addInitScript(refuse);
      const problems = watchProblems(refusing);
      const g2 = await openGame(refusing, quietUrl());
      await g2.waitFor('StageLoaded');
      await until(async () => /store/.test((await refusing.locator('#message').textContent()) ?? ''), 'no word on storage');
      await screenshot(refusing, `game-storage-${what.replace(/ /g, '-')}`);
      assert.match(await refusing.locator('#message').textContent(), /store/);
      assert.ok(g2.lines.some((l) => l.includes('browser storage refused')), 'no log line on the refusal');
      // The refusal is reported (as errors, once per store); nothing else goes wrong.
      const unexpected = problems.filter((p) => !/browser storage refused|QuotaExceededError|SecurityError/.test(p));
      assert.deepEqual(unexpected, []);
      await refusing.close();

      // Every item stored before is still there, unchanged, and the next normal load reads it.
      const afterwards = await storedItems(context, suite.server.base);
      for (const [k, v] of Object.entries(seeded)) assert.equal(afterwards[k], v, `${k} changed or went`);
      const last = await suite.play({ context, endpoint: false });
      await last.game.waitFor('StageLoaded');
      assert.deepEqual(last.problems, []);
      await context.close();
    });
  }
});
