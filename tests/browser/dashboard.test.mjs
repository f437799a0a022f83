// The collector's dashboard in headless Chromium: the page loads without a console error and
// the numbers it shows are the ones in the collector's database.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { launch, phone, screenshot, watchProblems } from './harness/browser.mjs';
import { sql, startCollector } from './harness/collector.mjs';

const HOUR = 3600_000;
const MINUTE = 60_000;
// Events spread over the four hours before now, from a quarter past an hour.
const t0 = Math.floor(Date.now() / HOUR) * HOUR - 4 * HOUR + 15 * MINUTE;

function event(type, udid, minutes, extra = {}) {
  return { type, time: t0 + minutes * MINUTE, sid: `s-${udid}`, udid, ...extra };
}

// Three devices over about four hours. Level ids sort differently as text ("10001" < "2001")
// than as numbers; one retention day comes twice from the same device (a resent batch); one
// event has no type and one has a "time" that is not a number.
const batches = [
  [
    event('install', 'dev-a', 0),
    event('session_start', 'dev-a', 0),
    event('level_start', 'dev-a', 1, { level_id: '1001' }),
    event('level_success', 'dev-a', 3, { level_id: '1001', level_duration: 120 }),
    event('level_start', 'dev-a', 4, { level_id: '2001' }),
    event('level_failed', 'dev-a', 6, { level_id: '2001', level_duration: 95 }),
  ],
  [
    event('install', 'dev-b', 70),
    event('session_start', 'dev-b', 70),
    event('level_start', 'dev-b', 71, { level_id: '1001' }),
    event('level_failed', 'dev-b', 72, { level_id: '1001' }),
    event('level_start', 'dev-b', 73, { level_id: '1001' }),
    event('level_success', 'dev-b', 75, { level_id: '1001' }),
    event('level_start', 'dev-b', 76, { level_id: '2001' }),
    event('level_start', 'dev-b', 78, { level_id: '10001' }),
  ],
  [
    event('install', 'dev-c', 150),
    event('session_start', 'dev-a', 200),
    event('retention', 'dev-a', 200, { retention_day: 1 }),
    event('retention', 'dev-a', 200, { retention_day: 1 }),
    event('retention', 'dev-b', 230, { retention_day: 1 }),
    event('retention', 'dev-a', 240, { retention_day: 3 }),
    { time: t0 + 241 * MINUTE, udid: 'dev-c', note: 'no type' },
    event('ad_shown', 'dev-c', 242, { time: 'soon', placement: '<img src=x onerror="console.error(1)">' }),
  ],
];

describe('collector dashboard', () => {
  let collector;
  let browser;
  let page;
  let problems;
  let firstUpload;
  let uploaded;

  before(async () => {
    collector = await startCollector();
    firstUpload = Date.now();
    for (const b of batches) assert.equal(await collector.upload(b), 200);
    uploaded = Date.now();
    browser = await launch();
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, timezoneId: 'UTC' });
    page = await context.newPage();
    problems = watchProblems(page);
    await page.goto(collector.dashboardUrl);
    await page.waitForSelector('body[data-loaded="all"]', { timeout: 60_000 });
  });

  after(async () => {
    await browser?.close();
    await collector?.stop();
  });

  const text = (selector) => page.locator(selector).innerText();
  const rowsOf = (tbody, fields) =>
    page.$$eval(`${tbody} tr`, (rows, names) =>
      rows.map((r) => names.map((n) => r.querySelector(`[data-field="${n}"]`).textContent)), fields);

  test('totals are the stored events, batches and devices', async () => {
    const [db] = sql(collector.db,
      "SELECT COUNT(*) AS events, COUNT(DISTINCT NULLIF(json_extract(event, '$.udid'), '')) AS devices," +
      ' (SELECT COUNT(*) FROM batches) AS batches FROM events');
    assert.equal(db.events, batches.flat().length);
    assert.equal(await text('[data-total="events"]'), String(db.events));
    assert.equal(await text('[data-total="batches"]'), String(db.batches));
    assert.equal(await text('[data-total="devices"]'), String(db.devices));
  });

  test('events per type: legend and bars add up to the stored counts', async () => {
    const db = sql(collector.db, "SELECT COALESCE(type, '(no type)') AS type, COUNT(*) AS n FROM events GROUP BY 1");
    const stored = Object.fromEntries(db.map((r) => [r.type, String(r.n)]));
    const legend = await page.$$eval('#timeline-legend li', (items) =>
      Object.fromEntries(items.map((li) => [li.dataset.type, li.querySelector('.count').textContent])));
    assert.deepEqual(legend, stored);

    const bars = await page.$$eval('#timeline-chart rect', (rects) =>
      rects.map((r) => ({ type: r.dataset.type, count: Number(r.dataset.count), start: Number(r.dataset.start) })));
    const summed = {};
    for (const b of bars) summed[b.type] = String(Number(summed[b.type] ?? 0) + b.count);
    assert.deepEqual(summed, stored);

    // The axis is when the batches arrived (all within the test's start), not the four hours
    // the clients' clocks claim: those show as skew beside it.
    assert.equal(await text('#bucket'), 'per minute');
    for (const b of bars) assert.ok(b.start > firstUpload - MINUTE && b.start <= uploaded, `bucket ${b.start}`);
    const [skew] = sql(collector.db,
      "SELECT SUM(json_type(e.event, '$.time') IN ('integer', 'real')" +
      " AND ABS(json_extract(e.event, '$.time') - b.received_ms) > 3600000) AS events," +
      " SUM(json_type(e.event, '$.time') NOT IN ('integer', 'real')) AS untimed" +
      ' FROM events e JOIN batches b ON b.id = e.batch_id');
    assert.ok(skew.events > 0);
    assert.equal(await page.locator('#skew').getAttribute('data-events'), String(skew.events));
    assert.match(await text('#skew'), new RegExp(`${skew.untimed} events carry no time of their own`));
  });

  test('level funnel: starts, wins and losses per level, in level order', async () => {
    const db = sql(collector.db,
      "SELECT json_extract(event, '$.level_id') AS level, SUM(type = 'level_start') AS start," +
      " SUM(type = 'level_success') AS success, SUM(type = 'level_failed') AS failed," +
      " COUNT(DISTINCT CASE WHEN type = 'level_start' THEN json_extract(event, '$.udid') END) AS devices" +
      " FROM events WHERE type LIKE 'level\\_%' ESCAPE '\\' GROUP BY level ORDER BY CAST(level AS INTEGER)");
    const levels = await page.$$eval('#funnel-rows tr', (rows) => rows.map((r) => r.dataset.level));
    assert.deepEqual(levels, ['1001', '2001', '10001']);
    assert.deepEqual(await rowsOf('#funnel-rows', ['start', 'success', 'failed', 'startDevices']),
      db.map((r) => [r.start, r.success, r.failed, r.devices].map(String)));
    assert.deepEqual(db.map((r) => [r.level, r.start, r.success, r.failed]),
      [['1001', 3, 2, 1], ['2001', 2, 0, 1], ['10001', 1, 0, 0]]);
    assert.match(await text('#funnel-rows tr[data-level="1001"]'), /67 % won, 33 % lost/);
  });

  test('retention: installs, then each reported day with its devices and events', async () => {
    const days = sql(collector.db,
      "SELECT json_extract(event, '$.retention_day') AS day, COUNT(*) AS events," +
      " COUNT(DISTINCT json_extract(event, '$.udid')) AS devices FROM events WHERE type = 'retention'" +
      ' GROUP BY day ORDER BY day');
    const [installs] = sql(collector.db,
      "SELECT COUNT(*) AS events, COUNT(DISTINCT json_extract(event, '$.udid')) AS devices FROM events" +
      " WHERE type = 'install'");
    const shown = await page.$$eval('#retention-rows tr', (rows) => rows.map((r) => r.dataset.day));
    assert.deepEqual(shown, ['install', ...days.map((d) => String(d.day))]);
    assert.deepEqual(await rowsOf('#retention-rows', ['devices', 'events']),
      [installs, ...days].map((r) => [String(r.devices), String(r.events)]));
    // Device a's day 1 came twice: two events, one device, of three installed.
    assert.match(await text('#retention-rows tr[data-day="1"]'), /^day 1\s+2\s+3\s+67 %/);
  });

  test('last events: newest first, as stored, text never markup', async () => {
    const db = sql(collector.db, 'SELECT id, type, event FROM events ORDER BY id DESC');
    const shown = await page.$$eval('#event-rows tr', (rows) =>
      rows.map((r) => ({ id: Number(r.dataset.id), event: r.querySelector('summary').textContent })));
    assert.deepEqual(shown, db.map((r) => ({ id: r.id, event: r.event })));
    assert.match(shown[0].event, /<img src=x onerror=/);
    assert.equal(await page.locator('#event-rows img').count(), 0);
    assert.equal(await text(`#event-rows tr[data-id="${db[1].id}"] [data-field="type"]`), '(no type)');
  });

  test('the type filter shows only that type', async () => {
    await page.selectOption('#type-filter', 'level_failed');
    await page.waitForSelector('body[data-loaded="level_failed"]');
    const ids = sql(collector.db, "SELECT id FROM events WHERE type = 'level_failed' ORDER BY id DESC").map((r) => r.id);
    assert.deepEqual(await page.$$eval('#event-rows tr', (rows) => rows.map((r) => Number(r.dataset.id))), ids);
    await page.selectOption('#type-filter', '');
    await page.waitForSelector('body[data-loaded="all"]');
  });

  test('a refresh shows a batch that arrived after the page loaded', async () => {
    assert.equal(await collector.upload([event('level_start', 'dev-d', 300, { level_id: '1001' })]), 200);
    await page.evaluate(() => delete document.body.dataset.loaded);
    await page.click('#refresh');
    await page.waitForSelector('body[data-loaded="all"]');
    const [db] = sql(collector.db, "SELECT COUNT(*) AS n, (SELECT COUNT(*) FROM batches) AS b FROM events");
    assert.equal(await text('[data-total="events"]'), String(db.n));
    assert.equal(await text('[data-total="batches"]'), String(db.b));
    assert.deepEqual((await rowsOf('#funnel-rows', ['start', 'startDevices']))[0], ['4', '3']);
    await screenshot(page, 'dashboard');
    await page.setViewportSize(phone.viewport);
    await screenshot(page, 'dashboard-narrow');
  });

  test('the page loaded and ran without a console error or failed request', () => {
    assert.deepEqual(problems, []);
  });
});

describe('collector dashboard data', () => {
  let collector;
  before(async () => {
    collector = await startCollector();
    assert.equal(await collector.upload([event('install', 'dev-a', 0), event('level_start', 'dev-a', 1)]), 200);
  });
  after(() => collector?.stop());

  const get = async (path) => {
    const res = await collector.request(path);
    return { status: res.status, body: JSON.parse(res.text) };
  };

  test('the type filter is a value, not SQL', async () => {
    for (const type of ["' OR 1=1 --", 'install" OR "1"="1', 'level_start; DROP TABLE events']) {
      const { status, body } = await get(`/api/events?type=${encodeURIComponent(type)}`);
      assert.equal(status, 200);
      assert.deepEqual(body.events, [], type);
    }
    assert.equal((await get('/api/events')).body.events.length, 2);
  });

  test('bad parameters are refused with a reason', async () => {
    for (const path of ['/api/events?limit=0', '/api/events?limit=501', '/api/events?limit=ten',
      '/api/summary?bucket=0', '/api/summary?bucket=-60', '/api/summary?bucket=1h']) {
      const { status, body } = await get(path);
      assert.equal(status, 400, path);
      assert.match(body.error, /must be a whole number/, path);
    }
    for (const path of ['/api/summary?from=2026-13-01', '/api/summary?to=2027-02-30', '/api/summary?from=today',
      '/api/summary?to=2026-1-01']) {
      const { status, body } = await get(path);
      assert.equal(status, 400, path);
      assert.match(body.error, /must be a date YYYY-MM-DD/, path);
    }
    assert.equal((await get('/api/events?limit=1')).body.events.length, 1);
    const { body } = await get('/api/summary?bucket=60');
    assert.equal(body.timeline.bucketSeconds, 60);
    assert.equal(body.timeline.buckets.length, 1); // one batch, one minute of arrival
  });

  test('the version filter is a value, not SQL', async () => {
    for (const version of ["' OR 1=1 --", '1.0"); DROP TABLE events; --']) {
      const { status, body } = await get(`/api/summary?version=${encodeURIComponent(version)}`);
      assert.equal(status, 200);
      assert.equal(body.totals.events, 0, version);
    }
    assert.equal((await get('/api/summary')).body.totals.events, 2);
  });

  test('clients\' clocks at the ends of time leave the axis alone and show as skew', async () => {
    // Their difference does not fit a 64-bit integer.
    assert.equal(await collector.upload([{ type: 'x', time: -1e300 }, { type: 'x', time: 1e300 }]), 200);
    const { status, body } = await get('/api/summary');
    assert.equal(status, 200);
    assert.equal(body.timeline.bucketSeconds, 60);
    assert.ok(body.timeline.buckets.length <= 2);
    assert.ok(body.skew.largestMs > 1e299, String(body.skew.largestMs));
  });
});

describe('collector dashboard, nothing stored yet', () => {
  let collector;
  let browser;
  after(async () => {
    await browser?.close();
    await collector?.stop();
  });

  test('the page says so, with zeros and the upload address', async () => {
    collector = await startCollector();
    browser = await launch();
    const page = await (await browser.newContext(phone)).newPage();
    const problems = watchProblems(page);
    await page.goto(collector.dashboardUrl);
    await page.waitForSelector('body[data-loaded="all"]', { timeout: 60_000 });
    assert.equal(await page.locator('[data-total="events"]').innerText(), '0');
    assert.equal(await page.locator('#timeline-chart').innerText(), 'No events yet.');
    assert.equal(await page.locator('#events-empty').innerText(),
      `No events stored yet: the game uploads to ${collector.base}/eventv5.`);
    assert.deepEqual(await page.$$eval('#retention-rows tr', (rows) => rows.map((r) => r.innerText.split('\t'))),
      [['install (day 0)', '0', '0', '']]);
    await screenshot(page, 'dashboard-empty-phone');
    assert.deepEqual(problems, []);
  });
});
