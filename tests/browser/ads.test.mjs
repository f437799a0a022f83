// Full-screen ads in the page, played by touch as on a phone: the rewarded ad of the fail panel's
// SKIP and the interstitial after a won stage show over the game, close by touch, and the game
// goes on with the reward granted once (or forfeited by an early close).

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { screenshot } from './harness/browser.mjs';
import { colourDistance, pngPixels, toPage, touchDrag, until } from './harness/game.mjs';
import { gameSuite } from './harness/suite.mjs';

// Where things are on the 540 x 960 screen, in game-view pixels (origin bottom left).
const skipButton = { x: 270, y: 340 }; // FailedPanel/Card/SkipButton
const continueButton = { x: 270, y: 350 }; // CompletedFinishPanel/Card/ContinueButton
const adClose = { x: 492, y: 912 }; // the ad's close button, top right
const adBadge = { x: 42, y: 920 }; // the amber "Ad" badge, top left
const countdown = { x: 422, y: 895 }; // inside the countdown ring, under its number
const amber = [255, 179, 0];
const ringInk = [38, 50, 56];

// Every ad fills. The watch runs on real time while the game stands still under the ad: long
// enough that the test's early close comes before its end even on a loaded machine, where one
// screenshot of the page can take more than a second.
const profile = JSON.stringify({ preset: 'fill', watchSeconds: 10, loadLatency: 0.2 });

const tap = (page, p) => touchDrag(page, [p]);

async function pixel(page, p) {
  const at = toPage(p.x, p.y);
  return pngPixels(await page.screenshot()).at(at.x, at.y);
}
async function waitForPixel(page, p, test, what, ms = 60_000) {
  let px;
  await until(async () => test((px = await pixel(page, p))), `${what}: pixel at ${p.x},${p.y} stayed ${px}`, ms);
}
const adShows = (page, ms) =>
  waitForPixel(page, adBadge, (px) => colourDistance(px, amber) <= 40, 'no ad on the screen', ms);
const adGone = (page) => waitForPixel(page, adBadge, (px) => colourDistance(px, amber) > 40, 'the ad stayed');
const watched = (page) =>
  waitForPixel(page, countdown, (px) => colourDistance(px, ringInk) > 40, 'the countdown did not end');
const count = (game, name) => game.trace.filter((e) => e.name === name).length;

describe('ads in the browser', () => {
  const suite = gameSuite();

  test('the fail panel\'s rewarded ad: an early close forfeits it, a watched one skips the stage once', async () => {
    const { context, page, problems, game } = await suite.play({
      args: ['--scene', 'Main', '--ads', profile, '--level', '1'],
      script: 'level1_lose.jsonl',
      endpoint: false,
    });
    await game.waitFor('LevelFailed', 120_000);
    await game.waitForFrames(30); // the panel opens
    await tap(page, skipButton);
    await adShows(page);
    // Closed at once: no reward, the fail panel stays and the game goes on under it.
    await tap(page, adClose);
    await adGone(page);
    await game.waitForFrames(60);
    assert.equal(count(game, 'FailPanelClose'), 0, 'an early close granted the reward');

    const stagesBefore = count(game, 'StageLoaded');
    // The next ad, watched to its end, then closed. The game loads it again a real second after
    // the close (60 frames of this page, which a loaded machine draws slowly); SKIP does nothing
    // until it is there.
    const giveUp = Date.now() + 120_000;
    for (;;) {
      await tap(page, skipButton);
      try {
        await adShows(page, 3000);
        await screenshot(page, 'game-rewarded-ad');
        break;
      } catch (e) {
        if (Date.now() > giveUp) throw e;
      }
    }
    await watched(page);
    await tap(page, adClose);
    await adGone(page);
    // The reward came as the watch ended (the profile's "before-close"): the skip to the next
    // level, under the ad. Game time stood still while it showed and runs again after the close.
    const skipped = await game.waitFor('FailPanelClose');
    await game.waitForFrames(120);
    assert.equal(count(game, 'FailPanelClose'), 1, 'the reward was granted more than once');
    assert.equal(count(game, 'StageLoaded'), stagesBefore + 1);
    assert.equal(game.trace.filter((e) => e.name === 'StageLoaded').at(-1).ParamStageConfig, 'Config/Level2#0');
    assert.equal((await game.settings()).Level, 2);
    assert.ok(game.trace.at(-1).time > skipped.time, 'game time did not run again after the ad');
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('the interstitial after a won stage shows over the next one and closes by touch', async () => {
    const level2 = ['--scene', 'Main', '--ads', profile, '--level', '2'];
    // One interstitial every second stage: the stored counter says one stage has passed.
    const context = await suite.context();
    const first = await suite.play({ context, args: level2, endpoint: false });
    await first.game.waitFor('StageLoaded');
    const settingsKey = (items) =>
      Object.keys(items).find((k) => k.startsWith('sandbag:settings:') && !k.includes('.corrupt-'));
    let items = {};
    await until(async () => {
      items = await first.page.evaluate(() => Object.fromEntries(Object.entries(localStorage)));
      return settingsKey(items);
    }, 'no settings item in localStorage');
    await first.page.close();
    const key = settingsKey(items);
    const doc = JSON.parse(items[key]);
    doc.values.ad_counter = [0, 1];

    // Written from a page of the game's origin that is not the game, once the game has quit.
    const writer = await context.newPage();
    await writer.goto(`${suite.server.base}/game/icon.svg`);
    await writer.evaluate(([k, v]) => localStorage.setItem(k, v), [key, JSON.stringify(doc)]);
    await writer.close();

    const { page, problems, game } = await suite.play({
      context,
      args: level2,
      script: 'level2_stage1_win.jsonl',
      endpoint: false,
    });
    assert.equal((await game.settings()).ad_counter, 1);
    await game.waitFor('LevelComplected', 120_000);
    await game.waitForFrames(30); // the win effect, then the panel
    const stages = count(game, 'StageLoaded');
    await tap(page, continueButton);
    await adShows(page);
    await screenshot(page, 'game-interstitial');
    // The next stage loads under the ad, as on the desktop; the shown ad resets the counter.
    assert.equal(count(game, 'StageLoaded'), stages + 1);
    // The counter is reset when the ad reports itself displayed, a moment after it is drawn.
    await until(async () => (await game.settings()).ad_counter === 0, 'the shown ad did not reset the counter');
    await tap(page, adClose);
    await adGone(page);
    assert.deepEqual(problems, []);
    await context.close();
  });
});
