// The collector's dashboard on a data set of 1,000 simulated devices (tools/datagen, the game's
// own event texts and batches): the numbers on the page are the ones the simulation counted
// while it played, not ones recounted from the stored events.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launch, screenshot, watchProblems } from './harness/browser.mjs';
import { startCollector } from './harness/collector.mjs';

const DAY = 86_400_000;
const datagen = process.env.SANDBAG_DATAGEN;
const dayText = (ms) => new Date(ms).toISOString().slice(0, 10);
const fixed = (part, whole, digits = 2) => (part / whole).toFixed(digits);
const percent = (part, whole) => `${Math.round((100 * part) / whole)} %`;

describe('collector dashboard on 1,000 simulated devices', () => {
  let work;
  let truth;
  let collector;
  let browser;
  let page;
  let problems;

  before(async () => {
    assert.ok(datagen, 'SANDBAG_DATAGEN is not set (ctest sets it to the built tools/datagen)');
    work = mkdtempSync(join(tmpdir(), 'sandbag-players-'));
    const truthFile = join(work, 'truth.json');
    collector = await startCollector([], {
      prepare: (db) => execFileSync(datagen, ['--db', db, '--devices', '1000', '--seed', '7', '--truth', truthFile]),
    });
    truth = JSON.parse(readFileSync(truthFile, 'utf8'));
    browser = await launch();
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, timezoneId: 'UTC' });
    page = await context.newPage();
    problems = watchProblems(page);
    await page.goto(collector.dashboardUrl);
    await page.waitForSelector('body[data-loaded="all"]', { timeout: 120_000 });
  });

  after(async () => {
    await browser?.close();
    await collector?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  const text = (selector) => page.locator(selector).innerText();
  const field = (row, name) => page.locator(`${row} [data-field="${name}"]`).innerText();
  // Waits for the page to show what a change of the filters asked for.
  const filtered = async (change) => {
    await page.evaluate(() => delete document.body.dataset.loaded);
    await change();
    await page.waitForSelector('body[data-loaded="all"]', { timeout: 120_000 });
  };

  test('totals: devices, sessions per device, session length, stages per session', async () => {
    assert.equal(await text('[data-total="devices"]'), '1000');
    assert.equal(await text('[data-total="events"]'), String(truth.events));
    assert.equal(await text('[data-total="batches"]'), String(truth.batches));
    assert.equal(await text('[data-total="sessionsPerDevice"]'), fixed(truth.sessions, truth.devices));
    assert.equal(await text('[data-total="sessionMinutes"]'), fixed(truth.sessionMs, truth.sessions * 60_000, 1));
    assert.equal(await text('[data-total="stagesPerSession"]'), fixed(truth.starts, truth.sessions));
  });

  test('each day: active devices and ad impressions per device', async () => {
    const shown = await page.$$eval('#day-rows tr', (rows) => rows.map((r) => r.dataset.day));
    assert.deepEqual(shown, truth.daily.map((d) => dayText(truth.startMs + d.day * DAY)));
    for (const d of truth.daily) {
      const row = `#day-rows tr[data-day="${dayText(truth.startMs + d.day * DAY)}"]`;
      assert.equal(await field(row, 'devices'), String(d.dau), row);
      assert.equal(await field(row, 'interstitial'), fixed(d.interstitial, d.dau), row);
      assert.equal(await field(row, 'rewarded'), fixed(d.rewarded, d.dau), row);
    }
  });

  test('funnel: one outcome per stage start, with the time a level took', async () => {
    // A won stage reports one success per bucket, and a lost one may report some first: counted
    // per event, wins would pass the starts.
    for (const l of truth.levels) {
      const row = `#funnel-rows tr[data-level="${l.level}"]`;
      assert.equal(await field(row, 'start'), String(l.start), row);
      assert.equal(await field(row, 'success'), String(l.won), row);
      assert.equal(await field(row, 'failed'), String(l.lost), row);
      assert.equal(await field(row, 'unfinished'), String(l.start - l.won - l.lost), row);
      assert.equal(await field(row, 'seconds'), fixed(l.seconds, l.timed, 1), row);
    }
  });

  test('A/B groups side by side on retention and level reached', async () => {
    for (const g of truth.groups) {
      const row = `#ab-rows tr[data-test="difficulty"][data-group="${g.group}"]`;
      assert.equal(await field(row, 'devices'), String(g.devices), row);
      for (const day of ['1', '3', '7', '14']) assert.equal(await field(row, `d${day}`), percent(g.retained[day] ?? 0, g.devices));
      assert.equal(await field(row, 'levelReached'), fixed(g.levelSum, g.devices));
    }
  });

  test('the axis is the receive time: a clock in the year 9999 is shown as skew, not as a bar', async () => {
    assert.equal(await text('#bucket'), 'per day');
    const starts = await page.$$eval('#timeline-chart rect', (rects) => [...new Set(rects.map((r) => Number(r.dataset.start)))]);
    assert.equal(starts.length, truth.days);
    assert.ok(Math.max(...starts) < truth.startMs + truth.days * DAY);
    assert.equal(await page.locator('#skew').getAttribute('data-devices'), String(truth.skewedDevices));
    assert.match(await text('#skew'), /at most 29\d{5} days/);
  });

  test('every event type has a colour of its own', async () => {
    const colours = await page.$$eval('#timeline-legend .swatch', (s) => s.map((e) => getComputedStyle(e).backgroundColor));
    assert.ok(colours.length >= 8);
    assert.equal(new Set(colours).size, colours.length, colours.join(' '));
  });

  test('filters: a version, then a range of days', async () => {
    await filtered(() => page.selectOption('#version-filter', '1.4.0'));
    const byVersion = truth.dauByVersion['1.4.0'];
    for (const [day, dau] of byVersion.entries()) {
      const row = `#day-rows tr[data-day="${dayText(truth.startMs + day * DAY)}"]`;
      if (dau === 0) assert.equal(await page.locator(row).count(), 0, row);
      else assert.equal(await field(row, 'devices'), String(dau), row);
    }
    await filtered(() => page.selectOption('#version-filter', ''));

    const from = dayText(truth.startMs + 3 * DAY);
    const to = dayText(truth.startMs + 5 * DAY);
    await filtered(() => page.fill('#from-filter', from));
    await filtered(() => page.fill('#to-filter', to));
    assert.deepEqual(await page.$$eval('#day-rows tr', (rows) => rows.map((r) => r.dataset.day)), [from, dayText(truth.startMs + 4 * DAY), to]);
    assert.equal(await field(`#day-rows tr[data-day="${to}"]`, 'devices'), String(truth.daily[5].dau));
    await screenshot(page, 'dashboard-players');
  });

  test('the page ran without a console error or failed request', () => {
    assert.deepEqual(problems, []);
  });
});
