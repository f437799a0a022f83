// The HUD on a phone with a notch: the page's safe-area insets (env(safe-area-inset-*), emulated
// through the DevTools protocol) reach the game's layout, the bands and buttons along the edges
// move inside them, a tap at a moved button's centre still lands on it, and the play picture
// itself still fills the whole screen.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { screenshot } from './harness/browser.mjs';
import { openGame, pngPixels } from './harness/game.mjs';
import { gameSuite, level1 } from './harness/suite.mjs';

// A 9:19.5 phone at one CSS pixel per device pixel (a small drawing buffer for software WebGL).
const tallPhone = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true };
const dumpScript = '{"frame": 40, "dump_ui": "/tmp/ui.jsonl"}\n';

// The UI elements along the edges, each with the edge it keeps clear of.
const edgeElements = [
  ['UICanvas/TopBand', 'top'],
  ['UICanvas/TopBand/SettingsButton', 'top'],
  ['UICanvas/TopBand/CoinGroup', 'top'],
  ['UICanvas/RefreshButton', 'top'],
  ['UICanvas/SBFillAndHeartsPanel', 'bottom'],
  ['UICanvas/SBFillAndHeartsPanel/KnifeHearts', 'bottom'],
  ['UICanvas/SBFillAndHeartsPanel/StoreButton', 'bottom'],
];

// The game in a page with these insets (CSS pixels); answers its UI dump by path and a
// screenshot.
async function hudWith(suite, insets) {
  const context = await suite.browser.newContext(tallPhone);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Emulation.setSafeAreaInsetsOverride', { insets });
  await page.route('**/test-input/dump.jsonl', (route) => route.fulfill({ body: dumpScript, contentType: 'text/plain' }));
  await openGame(page, suite.url({ args: level1, endpoint: false, script: `${suite.server.base}/test-input/dump.jsonl` }));
  await page.waitForFunction(() => {
    try {
      return window.Module.FS.stat('/tmp/ui.jsonl').size > 0;
    } catch {
      return false;
    }
  }, null, { timeout: 120_000 });
  const text = await page.evaluate(() => window.Module.FS.readFile('/tmp/ui.jsonl', { encoding: 'utf8' }));
  const nodes = new Map(text.trim().split('\n').map((l) => JSON.parse(l)).map((n) => [n.path, n]));
  const shot = pngPixels(await page.screenshot());
  await screenshot(page, `safe-area-${insets.top}-${insets.bottom}-${insets.left}`);
  await context.close();
  return { nodes, shot };
}

describe('game in the browser, on a phone with a notch', () => {
  const suite = gameSuite();

  test('the HUD keeps inside the safe area, and a tap on a moved button reaches it', async () => {
    const cases = [
      { top: 0, right: 0, bottom: 0, left: 0 },
      { top: 47, right: 0, bottom: 34, left: 0 },
      { top: 47, right: 24, bottom: 34, left: 24 },
    ];
    const seen = [];
    for (const insets of cases) {
      const { nodes, shot } = await hudWith(suite, insets);
      const W = tallPhone.viewport.width;
      const H = tallPhone.viewport.height;
      for (const [path, edge] of edgeElements) {
        const n = nodes.get(path);
        assert.ok(n, `${path} is not in the UI dump`);
        const [x, y, w, h] = n.rect;
        const what = `${path} at ${JSON.stringify(n.rect)} with insets ${JSON.stringify(insets)}`;
        // Rectangles are screen pixels, origin bottom left.
        assert.ok(y + h <= H - insets.top + 0.5, `${what}: under the top inset`);
        assert.ok(y >= insets.bottom - 0.5, `${what}: under the bottom inset`);
        assert.ok(x >= insets.left - 0.5 && x + w <= W - insets.right + 0.5, `${what}: under a side inset`);
        // Clear of the edge by its inset, no more: the element stays at that edge.
        if (edge === 'top' && path === 'UICanvas/TopBand') assert.ok(Math.abs(y + h - (H - insets.top)) < 1, `${what}: not at the top`);
        if (edge === 'bottom' && path === 'UICanvas/SBFillAndHeartsPanel') assert.ok(Math.abs(y - insets.bottom) < 1, `${what}: not at the bottom`);
      }
      // A tap at a moved button's centre lands on the button.
      for (const path of ['UICanvas/TopBand/SettingsButton', 'UICanvas/SBFillAndHeartsPanel/StoreButton']) {
        const hit = nodes.get(path).hit;
        assert.ok(hit.startsWith(path), `a tap at ${path}'s centre hits ${hit}`);
      }
      // The picture still covers the inset strips: the page's own colour shows nowhere along
      // the top and bottom edges.
      for (const [px, py] of [[W * 0.5, 2], [W * 0.5, H - 3], [W * 0.25, 10]])
        assert.notDeepEqual(shot.at(Math.round(px), Math.round(py)), [0x5f, 0xa9, 0xd6], `the page shows at ${px},${py}`);
      seen.push(nodes.get('UICanvas/TopBand').rect);
    }
    // The insets moved the band (a dump that ignored them would pass the checks above only
    // with no inset at all).
    assert.ok(seen[1][1] < seen[0][1] - 40, `the top band did not move: ${JSON.stringify(seen)}`);
    assert.ok(seen[2][2] < seen[1][2] - 40, `the top band did not narrow: ${JSON.stringify(seen)}`);
  });
});
