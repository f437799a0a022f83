// Figures of the browser build on this machine: what the page downloads (gzip), the time from
// navigation to the first drawn frame on loopback, and the frame interval in headless Chromium
// (software WebGL) on level 1, idle and while sand pours.
//
//   SANDBAG_COLLECTOR=build/release/tools/collector/collector SANDBAG_WEB_BUILD=build/web \
//     node tests/browser/figures.mjs
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { launch, phone } from './harness/browser.mjs';
import { gameUrl, openGame, startGameServer, touchDrag, webBuildDir } from './harness/game.mjs';
import { level1, scriptPath } from './harness/suite.mjs';

const dir = webBuildDir();
let total = 0;
let raw = 0;
for (const f of ['index.html', 'sandbag.js', 'sandbag.wasm', 'sandbag.data', 'sw.js', 'manifest.webmanifest', 'icon.svg']) {
  const bytes = readFileSync(join(dir, f));
  const packed = gzipSync(bytes, { level: 9 }).length;
  total += packed;
  raw += bytes.length;
  console.log(`${f.padEnd(22)} ${String(bytes.length).padStart(9)} B, gzip ${String(packed).padStart(9)} B`);
}
console.log(`download: ${(raw / 1e6).toFixed(2)} MB, gzip ${(total / 1e6).toFixed(2)} MB`);

const server = await startGameServer();
const browser = await launch();
try {
  const firsts = [];
  for (let i = 0; i < 5; ++i) {
    const context = await browser.newContext(phone);
    const page = await context.newPage();
    await openGame(page, gameUrl(server.base, { args: level1, endpoint: false }));
    await page.waitForFunction(() => window.sandbagFirstFrameMs !== undefined);
    firsts.push(await page.evaluate(() => window.sandbagFirstFrameMs));
    await context.close();
  }
  firsts.sort((a, b) => a - b);
  console.log(`navigation to first frame: median ${firsts[2].toFixed(0)} ms (of ${firsts.map((v) => v.toFixed(0)).join(', ')})`);

  const context = await browser.newContext(phone);
  const page = await context.newPage();
  const game = await openGame(page, gameUrl(server.base, { args: level1, endpoint: false }));
  await game.waitFor('CameraMovementFinished');
  const intervals = (ms) =>
    page.evaluate(
      (span) =>
        new Promise((resolve) => {
          const times = [];
          const tick = (t) => {
            times.push(t);
            if (t - times[0] < span) requestAnimationFrame(tick);
            else resolve(times.slice(1).map((v, k) => v - times[k]).sort((a, b) => a - b));
          };
          requestAnimationFrame(tick);
        }),
      ms);
  const report = (what, d) =>
    console.log(`${what}: median ${d[Math.floor(d.length / 2)].toFixed(1)} ms, 95th ${d[Math.floor(d.length * 0.95)].toFixed(1)} ms per frame (${d.length} frames)`);
  report('frame interval, level 1 idle', await intervals(3000));
  await touchDrag(page, scriptPath('level1_stage1_win.jsonl'));
  await game.waitFor('FirstTear', 5000);
  report('frame interval, level 1 pouring', await intervals(2000));
} finally {
  await browser.close();
  await server.stop();
}
