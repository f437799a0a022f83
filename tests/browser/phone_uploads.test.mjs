// Uploads from a phone's page: an endpoint the upload rule refuses leaves the game playing, and a
// failed upload is one console error, as it is one line on the desktop.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { touchDrag, until } from './harness/game.mjs';
import { gameSuite, level1, scriptPath } from './harness/suite.mjs';

const cutPath = scriptPath('level1_stage1_win.jsonl');
const eventLog = 'sandbag:file:/data/tw_an_el5';

describe('game in the browser, with an endpoint the upload rule refuses', () => {
  const suite = gameSuite();

  // The page's own origin is plain http beyond loopback when a phone opens it from the LAN: the
  // upload rule refuses it, and the game still plays, says so once and keeps its events.
  test('an upload endpoint the rule refuses leaves the game playing, with one line, its events kept', async () => {
    // The rule as the browser's own URL parser reads each URL.
    const cases = [
      ['http://192.0.2.7:8765', true],
      ['http://127.0.0.1@evil.example', true],
      ['http://evil.example#@127.0.0.1', true],
      ['http://localhost.', true],
      ['http://[::ffff:127.0.0.1]', true],
      ['ftp://127.0.0.1', true],
      ['HTTP://LOCALHOST:9', false],
      ['http://[0:0::1]:9', false],
      ['http://127.1.2.3:9', false],
    ];
    const context = await suite.context();
    for (const [endpoint, refused] of cases) {
      const { page, problems, game } = await suite.play({ context, endpoint: false, args: [...level1, '--endpoint', endpoint] });
      // Until the first upload was due: refused, or tried and failed (nothing listens there).
      await until(() => game.lines.some((l) => /upload endpoint refused|API ERROR/.test(l)), 'the first upload', 30_000);
      assert.doesNotMatch((await page.locator('#message').textContent()) ?? '', /could not start/, endpoint);
      const lines = game.lines.filter((l) => l.includes('upload endpoint refused'));
      assert.equal(lines.length, refused ? 1 : 0, `${endpoint}: ${lines}`);
      if (endpoint === cases[0][0]) {
        // It plays on, and a later upload is not refused again in the log.
        await touchDrag(page, cutPath);
        await game.waitFor('FirstTear', 10_000);
        await game.waitForFrames(200);
        assert.equal(game.lines.filter((l) => l.includes('upload endpoint refused')).length, 1);
        await page.close(); // quits: the event log is saved
        const saved = await (async () => {
          const p = await context.newPage();
          await p.goto(`${suite.server.base}/game/icon.svg`);
          const v = await p.evaluate((k) => localStorage.getItem(k), eventLog);
          await p.close();
          return Buffer.from(v ?? '', 'base64').toString('latin1');
        })();
        assert.match(saved, /"type":"session_start"/, `${endpoint}: the events were not kept`);
      }
      const unexpected = problems.filter((p) => !p.includes('upload endpoint refused') && !/eventv5|net::|API ERROR/.test(p));
      assert.deepEqual(unexpected, [], endpoint);
      if (!page.isClosed()) await page.close();
    }
    await context.close();
  });
});

describe('game in the browser, uploading to an endpoint that fails', () => {
  const suite = gameSuite({ serverFlags: ['--fail-status', '500'] });

  test('each failed upload is one console error', async () => {
    const { context, page, problems, game } = await suite.play();
    await game.waitFor('StageLoaded');
    await until(() => problems.filter((p) => p.startsWith('answer 500')).length >= 3, 'three failed uploads');
    await page.close();
    const errors = problems.filter((p) => p.startsWith('console error'));
    const answers = problems.filter((p) => p.startsWith('answer 500')).length;
    assert.equal(errors.length, answers, `${answers} failed uploads, console errors:\n${errors.join('\n')}`);
    // The game's own account of each failure is still in the log, as a warning.
    assert.ok(game.lines.some((l) => l.includes('API ERROR: HTTP status 500')));
    await context.close();
  });
});
