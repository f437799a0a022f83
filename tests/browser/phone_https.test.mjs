// The phone's way in: the page over https from an address that is not loopback (a name the
// browser resolves to this machine, as a phone resolves the computer's LAN address), with a
// certificate made by a local authority that the browser trusts. Only such a page may keep a
// service worker and upload beyond loopback: the game installs for offline play and its events
// arrive.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launch, phone, watchProblems } from './harness/browser.mjs';
import { sql, startCollector } from './harness/collector.mjs';
import { openGame, siteDir, until } from './harness/game.mjs';
import { level1 } from './harness/suite.mjs';

const name = 'phone.sandbag.test';

// A certificate authority and a server certificate for `name`, as scripts/run makes them; answers
// the files and the server key's SPKI hash (what Chromium is told to trust).
function certificates(dir) {
  const f = (n) => join(dir, n);
  const openssl = (...args) => execFileSync('openssl', args, { stdio: ['ignore', 'pipe', 'pipe'] });
  openssl('req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-sha256', '-days', '30', '-keyout', f('ca.key'), '-out', f('ca.crt'),
    '-subj', '/CN=Sandbag test CA', '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign');
  openssl('req', '-newkey', 'rsa:2048', '-nodes', '-sha256', '-keyout', f('server.key'), '-out', f('server.csr'), '-subj', `/CN=${name}`);
  writeFileSync(f('ext'), `subjectAltName=DNS:${name}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n`);
  openssl('x509', '-req', '-sha256', '-days', '30', '-in', f('server.csr'), '-CA', f('ca.crt'), '-CAkey', f('ca.key'),
    '-CAcreateserial', '-out', f('server.crt'), '-extfile', f('ext'));
  const pub = openssl('x509', '-in', f('server.crt'), '-pubkey', '-noout');
  const der = execFileSync('openssl', ['pkey', '-pubin', '-outform', 'der'], { input: pub });
  const spki = execFileSync('openssl', ['dgst', '-sha256', '-binary'], { input: der }).toString('base64');
  return { cert: f('server.crt'), key: f('server.key'), spki };
}

describe('the game over https from a name that is not loopback', () => {
  let dir;
  let server;
  let browser;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), 'sandbag-tls-'));
    const { cert, key, spki } = certificates(dir);
    server = await startCollector(['--serve', siteDir(), '--tls-cert', cert, '--tls-key', key, '--allow-host', name]);
    browser = await launch([`--host-resolver-rules=MAP ${name} 127.0.0.1`, `--ignore-certificate-errors-spki-list=${spki}`]);
  });
  after(async () => {
    await browser?.close();
    await server?.stop();
    rmSync(dir, { recursive: true, force: true });
  });

  test('the page installs for offline play and its events arrive', async () => {
    const since = Date.now();
    const context = await browser.newContext(phone);
    const page = await context.newPage();
    const problems = watchProblems(page);
    const base = `https://${name}:${server.port}`;
    const q = new URLSearchParams();
    for (const a of level1) q.append('arg', a);
    const game = await openGame(page, `${base}/game/?${q}`);
    await game.waitFor('StageLoaded');
    assert.equal(await page.evaluate(() => window.isSecureContext), true);
    await page.evaluate(() => navigator.serviceWorker.ready);
    const arrived = () => sql(server.db, `SELECT count(*) AS n FROM events WHERE json_extract(event, '$.time') >= ${since}`)[0].n;
    await until(() => arrived() > 0, 'events uploaded over https');
    assert.equal(game.lines.filter((l) => l.includes('upload endpoint refused')).length, 0);
    assert.deepEqual(problems, []);
    // The same port does not answer plain http.
    const plain = await server.request('/game/', { token: false }).then((r) => r.status, () => 'closed');
    assert.notEqual(plain, 200);
    await context.close();
  });
});
