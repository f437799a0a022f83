// Uploads from the page to an endpoint that asks the client to come back later: the page's fetch
// backend hands the answer's Retry-After to the upload client, which waits at least that long
// (as the desktop client does) instead of retrying on its own shorter schedule.

import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, describe, test } from 'node:test';
import { until } from './harness/game.mjs';
import { gameSuite, level1 } from './harness/suite.mjs';

// Longer than the client's own first retry (a few seconds), so that honouring it shows.
const retryAfterSeconds = 12;

describe('game in the browser, uploading to an endpoint that answers 429 with Retry-After', () => {
  const suite = gameSuite();
  const arrivals = [];
  let server;
  let base;

  before(async () => {
    server = createServer((req, res) => {
      // The page is served by another origin: the answer must be readable by it, header included.
      const cors = { 'Access-Control-Allow-Origin': '*', 'Access-Control-Expose-Headers': 'Retry-After' };
      req.resume();
      req.on('end', () => {
        if (req.method !== 'POST') return res.writeHead(404, cors).end();
        arrivals.push(Date.now());
        if (arrivals.length === 1) {
          res.writeHead(429, { ...cors, 'Retry-After': String(retryAfterSeconds) }).end('busy');
        } else {
          res.writeHead(200, cors).end('ok');
        }
      });
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    base = `http://127.0.0.1:${server.address().port}`;
  });
  after(() => new Promise((resolve) => server.close(resolve)));

  test('the next upload waits at least as long as the Retry-After', async () => {
    const { context, page } = await suite.play({ endpoint: false, args: [...level1, '--endpoint', base] });
    await until(() => arrivals.length >= 2, 'a second upload after the 429', 180_000);
    const waited = (arrivals[1] - arrivals[0]) / 1000;
    // A lower bound only: a loaded machine makes the wait longer, never shorter.
    assert.ok(waited >= retryAfterSeconds - 0.5, `the second upload came ${waited.toFixed(1)} s after the 429`);
    await page.close();
    await context.close();
  });
});
