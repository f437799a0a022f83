// Figures of the browser build on this machine, in headless Chromium (software WebGL):
// - bytes on the wire of a first and a repeat visit (what the server sent, the worker included),
// - navigation to the first drawn frame on loopback and at 9 Mbit/s with 60 ms latency (CDP),
// - the frame interval on level 1, idle and while sand pours, at DPR 1 (540x960) and DPR 3
//   (390x844), beside a minimal WebGL 2 page that clears its whole drawing buffer every frame.
//
//   SANDBAG_COLLECTOR=build/release/tools/collector/collector SANDBAG_WEB_BUILD=build/web \
//     node tests/browser/figures.mjs
import { launch, phone } from './harness/browser.mjs';
import { gameUrl, openGame, startGameServer } from './harness/game.mjs';
import { level1, scriptText } from './harness/suite.mjs';

const server = await startGameServer(['--log-files']);
const browser = await launch();
const sentSince = (mark) =>
  server
    .stderr()
    .slice(mark)
    .split('\n')
    .map((l) => /^collector: served \S+ \d+ \S+ (\d+)$/.exec(l))
    .filter(Boolean)
    .reduce((n, m) => n + Number(m[1]), 0);
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const throttled = { offline: false, latency: 60, downloadThroughput: 9e6 / 8, uploadThroughput: 3e6 / 8 };

async function firstFrame(conditions) {
  const context = await browser.newContext(phone);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  if (conditions) await cdp.send('Network.emulateNetworkConditions', conditions);
  await openGame(page, gameUrl(server.base, { args: level1, endpoint: false }));
  await page.waitForFunction(() => window.sandbagFirstFrameMs !== undefined);
  const ms = await page.evaluate(() => window.sandbagFirstFrameMs);
  await context.close();
  return ms;
}

// rAF intervals over `ms` of the page, median and 95th percentile.
const intervals = (page, ms) =>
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
  console.log(`${what.padEnd(44)} median ${median(d).toFixed(1)} ms, 95th ${d[Math.floor(d.length * 0.95)].toFixed(1)} ms (${d.length} frames)`);

const minimalPage = `<!doctype html><meta name="viewport" content="width=device-width, initial-scale=1">
<style>html,body{margin:0;height:100%;overflow:hidden}canvas{position:fixed;inset:0;width:100vw;height:100vh}</style>
<canvas id="c"></canvas><script>
const c = document.getElementById('c');
c.width = Math.round(innerWidth * devicePixelRatio);
c.height = Math.round(innerHeight * devicePixelRatio);
const gl = c.getContext('webgl2', { antialias: true });
let k = 0;
const frame = () => { k = (k + 1) % 256; gl.clearColor(0.37, 0.66, k / 255, 1); gl.clear(gl.COLOR_BUFFER_BIT); requestAnimationFrame(frame); };
requestAnimationFrame(frame);
</script>`;

try {
  // Bytes: one context, a first visit that installs the worker, then a repeat visit.
  {
    const context = await browser.newContext(phone);
    const url = gameUrl(server.base, { args: level1, endpoint: false, serviceWorker: true });
    let mark = server.stderr().length;
    const page = await context.newPage();
    await openGame(page, url);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForTimeout(500);
    console.log(`first visit: ${(sentSince(mark) / 1e6).toFixed(3)} MB sent (page and worker)`);
    await page.close();
    mark = server.stderr().length;
    const again = await context.newPage();
    await openGame(again, url);
    await again.waitForTimeout(500);
    console.log(`repeat visit: ${(sentSince(mark) / 1e3).toFixed(1)} KB sent`);
    await context.close();
  }
  const loop = [];
  const slow = [];
  for (let i = 0; i < 5; ++i) loop.push(await firstFrame(null));
  for (let i = 0; i < 3; ++i) slow.push(await firstFrame(throttled));
  console.log(`first frame on loopback: median ${median(loop).toFixed(0)} ms (${loop.map((v) => v.toFixed(0)).join(', ')})`);
  console.log(`first frame at 9 Mbit/s, 60 ms: median ${median(slow).toFixed(0)} ms (${slow.map((v) => v.toFixed(0)).join(', ')})`);

  for (const [dpr, viewport] of [[1, { width: 540, height: 960 }], [3, { width: 390, height: 844 }]]) {
    const options = { ...phone, viewport, deviceScaleFactor: dpr };
    const minimal = await browser.newContext(options);
    const mp = await minimal.newPage();
    await mp.setContent(minimalPage);
    await mp.waitForTimeout(500);
    report(`minimal WebGL 2 page, DPR ${dpr}`, await intervals(mp, 3000));
    await minimal.close();

    const context = await browser.newContext(options);
    const page = await context.newPage();
    const game = await openGame(page, gameUrl(server.base, { args: level1, endpoint: false }));
    await game.waitFor('CameraMovementFinished');
    await page.waitForTimeout(1000);
    report(`game, level 1 idle, DPR ${dpr}`, await intervals(page, 3000));
    const buffer = await page.evaluate(() => `${document.getElementById('canvas').width}x${document.getElementById('canvas').height}`);
    console.log(`  drawing buffer ${buffer} after 4 s idle`);
    await page.close();
    // Pouring: the stored winning cut played as a script (the same input at any screen size).
    const pouring = await context.newPage();
    await pouring.route('**/figures-input/win.jsonl', (route) => route.fulfill({ body: scriptText('level1_stage1_win.jsonl'), contentType: 'text/plain' }));
    const g2 = await openGame(pouring, gameUrl(server.base, { args: level1, endpoint: false, script: `${server.base}/figures-input/win.jsonl` }));
    await g2.waitFor('FirstTear', 60_000);
    report(`game, level 1 pouring, DPR ${dpr}`, await intervals(pouring, 2000));
    await context.close();
  }
} finally {
  await browser.close();
  await server.stop();
}
