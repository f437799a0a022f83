// What the collector serves under /game/ and what a phone downloads: only the staged files (no
// other file of the build, nothing through a link), each compressed for the browser that takes
// it, revalidated or kept by version; a first visit of the page under 1.5 MB on the wire, a
// repeat visit under 50 KB, each file downloaded once.

import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, symlinkSync, writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';
import { after, before, describe, test } from 'node:test';
import { launch, phone } from './harness/browser.mjs';
import { startCollector } from './harness/collector.mjs';
import { gameUrl, openGame, siteDir, webBuildDir } from './harness/game.mjs';
import { level1 } from './harness/suite.mjs';

describe('the collector serves one staging folder and nothing else', () => {
  let dir;
  let server;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), 'sandbag-serve-'));
    const site = join(dir, 'site');
    mkdirSync(site);
    writeFileSync(join(site, 'index.html'), '<!doctype html><title>t</title>');
    writeFileSync(join(site, 'app.js'), 'x'.repeat(5000));
    writeFileSync(join(site, '.hidden'), 'secret');
    writeFileSync(join(dir, 'outside.txt'), 'outside the folder');
    mkdirSync(join(site, 'sub'));
    writeFileSync(join(site, 'sub', 'inner.txt'), 'in a subfolder');
    symlinkSync('/etc/passwd', join(site, 'passwd'));
    symlinkSync(join(dir, 'outside.txt'), join(site, 'outside.txt'));
    symlinkSync(join(site, 'app.js'), join(site, 'link.js')); // even a link that stays inside
    execFileSync('mkfifo', [join(site, 'pipe')]);
    server = await startCollector(['--serve', site]);
  });
  after(async () => {
    await server?.stop();
    rmSync(dir, { recursive: true, force: true });
  });

  test('a file directly in the folder is served; links, subfolders, hidden and special files are not', async () => {
    assert.equal((await server.request('/game/', { token: false })).status, 200);
    assert.equal((await server.request('/game/app.js', { token: false })).status, 200);
    const refused = ['passwd', 'outside.txt', 'link.js', 'sub/inner.txt', 'sub/', '.hidden', 'pipe', '..%2Foutside.txt',
      '../outside.txt', '%2e%2e/outside.txt', 'app.js.gz', 'CMakeCache.txt'];
    for (const name of refused) {
      const res = await server.request(`/game/${name}`, { token: false });
      // Not found; a path that leaves /game/ is not a file of the game, and needs the token.
      assert.ok([401, 404].includes(res.status), `/game/${name} answered ${res.status}: ${res.text.slice(0, 60)}`);
      assert.doesNotMatch(res.text, /root:|outside the folder|secret|in a subfolder/);
    }
  });
});

describe('the staged browser build, as a phone downloads it', () => {
  let server;
  let browser;
  const site = () => siteDir();
  before(async () => {
    webBuildDir();
    server = await startCollector(['--serve', site(), '--log-files']);
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
    await server?.stop();
  });

  test('the build folder is not served: only the staged page', async () => {
    for (const name of ['CMakeCache.txt', 'build.ninja', 'compile_commands.json', 'site/index.html', 'fonts/DejaVuSans.ttf'])
      assert.equal((await server.request(`/game/${name}`, { token: false })).status, 404, name);
  });

  test('each file goes compressed as the browser takes it, with an ETag, and versioned files are immutable', async () => {
    const version = readFileSync(join(site(), 'version'), 'utf8').trim();
    const wasm = readFileSync(join(site(), 'sandbag.wasm'));
    const cases = [
      ['gzip, deflate, br, zstd', 'br', brotliDecompressSync],
      ['gzip, deflate', 'gzip', gunzipSync],
      ['br;q=0, gzip;q=0.5', 'gzip', gunzipSync],
      ['identity', undefined, (b) => b],
      ['', undefined, (b) => b],
    ];
    for (const [accept, coding, decode] of cases) {
      const res = await server.request(`/game/sandbag.wasm?v=${version}`, { token: false, headers: { 'Accept-Encoding': accept } });
      assert.equal(res.status, 200);
      assert.equal(res.headers['content-encoding'], coding, accept);
      assert.equal(res.headers['content-type'], 'application/wasm');
      assert.match(res.headers.vary ?? '', /Accept-Encoding/);
      assert.match(res.headers['cache-control'], /immutable/);
      assert.ok(decode(res.bytes).equals(wasm), `${accept}: not the wasm`);
      // A revalidation of the same copy is a 304 without a body.
      const again = await server.request(`/game/sandbag.wasm?v=${version}`, {
        token: false,
        headers: { 'Accept-Encoding': accept, 'If-None-Match': res.headers.etag },
      });
      assert.equal(again.status, 304, accept);
      assert.equal(again.bytes.length, 0);
    }
    // The page and its worker are revalidated on every load; a stale version is not kept.
    for (const path of ['/game/', '/game/sw.js', '/game/sandbag.wasm?v=old', '/game/sandbag.wasm']) {
      const res = await server.request(path, { token: false, headers: { 'Accept-Encoding': 'br' } });
      assert.equal(res.status, 200, path);
      assert.equal(res.headers['cache-control'], 'no-cache', path);
    }
    // The fonts in the packed data are cut down to the game's characters: beside the content's
    // own files (200 levels of stage templates), the rest stays under 1 MB.
    const contentBytes = (dir) =>
      readdirSync(dir, { withFileTypes: true }).reduce(
        (n, e) => n + (e.isDirectory() ? contentBytes(join(dir, e.name)) : statSync(join(dir, e.name)).size), 0);
    const packed = readFileSync(join(site(), 'sandbag.data')).length;
    assert.ok(packed - contentBytes(new URL('../../content', import.meta.url).pathname) < 1_000_000, 'the packed data holds whole fonts');
  });

  // What the server sent in the file lines it logged since `mark` (its log's length then).
  const sent = (mark) =>
    server
      .stderr()
      .slice(mark)
      .split('\n')
      .map((l) => /^collector: served (\S+) (\d+) (\S+) (\d+)$/.exec(l))
      .filter(Boolean)
      .map((m) => ({ path: m[1], status: Number(m[2]), coding: m[3], bytes: Number(m[4]) }));

  test('a first visit downloads each file once, under 1.5 MB; a repeat visit under 50 KB', async () => {
    const context = await browser.newContext(phone);
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    // A phone's mobile data: 9 Mbit/s, 60 ms.
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false,
      latency: 60,
      downloadThroughput: (9e6 / 8),
      uploadThroughput: (3e6 / 8),
    });
    let wire = 0;
    cdp.on('Network.loadingFinished', (e) => {
      wire += e.encodedDataLength;
    });
    const url = gameUrl(server.base, { args: level1, endpoint: false, serviceWorker: true });
    const first = server.stderr().length;
    await openGame(page, url);
    await page.evaluate(() => navigator.serviceWorker.ready);
    // The worker installed from the browser's cache, so nothing was fetched twice.
    const firstVisit = sent(first);
    // The page itself (2 KB) is fetched once more by the worker's install: the navigation had the
    // page's arguments in its address, so the browser's cache does not hold "./" for it.
    const paths = firstVisit.filter((r) => r.status === 200 && r.path !== '/game/').map((r) => r.path);
    assert.deepEqual(paths.filter((p, i) => paths.indexOf(p) !== i), [], `downloaded twice: ${JSON.stringify(firstVisit)}`);
    const firstBytes = firstVisit.reduce((n, r) => n + r.bytes, 0);
    assert.ok(firstBytes > 300_000 && firstBytes < 1.5e6, `first visit: ${firstBytes} bytes`);
    assert.ok(wire > 300_000 && wire < 1.5e6, `first visit: ${wire} bytes on the page's wire`);
    await page.close();

    const second = server.stderr().length;
    wire = 0;
    const again = await context.newPage();
    const cdp2 = await context.newCDPSession(again);
    await cdp2.send('Network.enable');
    cdp2.on('Network.loadingFinished', (e) => {
      wire += e.encodedDataLength;
    });
    await openGame(again, url);
    const repeat = sent(second);
    const repeatBytes = repeat.reduce((n, r) => n + r.bytes, 0);
    assert.ok(repeatBytes < 50_000, `repeat visit: ${repeatBytes} bytes: ${JSON.stringify(repeat)}`);
    assert.ok(wire < 50_000, `repeat visit: ${wire} bytes on the page's wire`);
    await context.close();
  });
});
