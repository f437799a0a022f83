// Draws the collector's dashboard from /api/summary and /api/events. Everything that comes from
// stored events is put in the page as text (textContent), never as markup.
'use strict';

const SVG = 'http://www.w3.org/2000/svg';
// A colour of its own for each event type, however many: hues a golden angle apart, lightness
// alternating, so that neighbours in the legend differ most.
const colourOf = (i) => `hsl(${((i * 137.508) % 360).toFixed(1)} 65% ${i % 2 ? 40 : 55}%)`;
const NO_TYPE = '(no type)';

const $ = (id) => document.getElementById(id);

function el(tag, attrs = {}, ...children) {
  const node = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    // Styles through the object model: the page's policy refuses style attributes.
    if (k === 'style') Object.assign(node.style, v);
    else node.setAttribute(k, v);
  }
  for (const c of children) node.append(c);
  return node;
}

function svg(tag, attrs = {}) {
  const node = document.createElementNS(SVG, tag);
  for (const [k, v] of Object.entries(attrs)) node.setAttribute(k, v);
  return node;
}

const pad = (n) => String(n).padStart(2, '0');
function formatTime(ms) {
  if (typeof ms !== 'number') return '–';
  const d = new Date(ms);
  if (Number.isNaN(d.getTime())) return String(ms); // beyond the dates a Date holds
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
}
function formatBucket(seconds) {
  if (seconds % 86400 === 0) return seconds === 86400 ? 'per day' : `per ${seconds / 86400} days`;
  if (seconds % 3600 === 0) return seconds === 3600 ? 'per hour' : `per ${seconds / 3600} hours`;
  if (seconds % 60 === 0) return seconds === 60 ? 'per minute' : `per ${seconds / 60} minutes`;
  return `per ${seconds} s`;
}
const typeName = (t) => (t === null ? NO_TYPE : String(t));
const label = (v) => (v === null ? '(none)' : String(v));
const percent = (part, whole) => (whole > 0 ? `${Math.round((100 * part) / whole)} %` : '–');

async function getJson(url) {
  const res = await fetch(url, { cache: 'no-store' });
  if (!res.ok) throw new Error(`${url}: ${res.status} ${(await res.text()).trim()}`);
  return res.json();
}

const fixed = (v, digits) => (typeof v === 'number' ? v.toFixed(digits) : '–');
const per = (part, whole, digits = 2) => (whole > 0 ? (part / whole).toFixed(digits) : '–');
const dayText = (ms) => formatTime(ms).slice(0, 10);

function showTotals(totals) {
  const set = (key, text) => {
    document.querySelector(`[data-total="${key}"]`).textContent = text;
  };
  for (const key of ['events', 'batches', 'devices']) set(key, String(totals[key]));
  set('lastReceived', formatTime(totals.lastReceivedMs));
  set('sessionsPerDevice', fixed(totals.sessionsPerDevice, 2));
  set('sessionMinutes', totals.sessions ? fixed(totals.sessionSeconds / 60, 1) : '–');
  set('stagesPerSession', totals.sessions ? fixed(totals.stagesPerSession, 2) : '–');
}

function showSkew(skew) {
  const days = typeof skew.largestMs === 'number' ? skew.largestMs / 86400000 : 0;
  const largest = days >= 1 ? `${Math.round(days)} days` : `${fixed((skew.largestMs ?? 0) / 3600000, 1)} hours`;
  const p = $('skew');
  p.dataset.events = skew.events;
  p.dataset.devices = skew.devices;
  p.textContent = skew.events > 0
    ? `Clients' clocks: ${skew.events} events from ${skew.devices} devices were more than an hour off the time they arrived (at most ${largest}); the axis uses the time of arrival.`
    : 'Clients\' clocks: every event within an hour of the time it arrived.';
  if (skew.noTime > 0) p.textContent += ` ${skew.noTime} events carry no time of their own.`;
}

function showDays(daily) {
  const rows = $('day-rows');
  rows.replaceChildren();
  for (const d of daily) {
    rows.append(el('tr', { 'data-day': dayText(d.dayMs) },
      el('td', {}, dayText(d.dayMs)),
      el('td', { class: 'num', 'data-field': 'devices' }, String(d.devices)),
      el('td', { class: 'num', 'data-field': 'sessions' }, String(d.sessions)),
      el('td', { class: 'num', 'data-field': 'sessionsPerDevice' }, per(d.sessions, d.devices)),
      el('td', { class: 'num', 'data-field': 'interstitial' }, per(d.interstitial, d.devices)),
      el('td', { class: 'num', 'data-field': 'rewarded' }, per(d.rewarded, d.devices))));
  }
}

function showAb(groups) {
  const rows = $('ab-rows');
  rows.replaceChildren();
  $('ab-empty').hidden = groups.length > 0;
  for (const g of groups) {
    const test = String(g.test).replace(/^ab_/, '');
    rows.append(el('tr', { 'data-test': test, 'data-group': label(g.group) },
      el('td', {}, test),
      el('td', {}, label(g.group)),
      el('td', { class: 'num', 'data-field': 'devices' }, String(g.devices)),
      ...['d1', 'd3', 'd7', 'd14'].map((d) => el('td', { class: 'num', 'data-field': d }, percent(g[d], g.devices))),
      el('td', { class: 'num', 'data-field': 'levelReached' }, fixed(g.levelReached, 2))));
  }
}

function showVersions(versions) {
  const select = $('version-filter');
  const chosen = select.value;
  const names = versions.filter((v) => v !== null).map(String);
  select.replaceChildren(el('option', { value: '' }, 'all'), ...names.map((n) => el('option', { value: n }, n)));
  select.value = names.includes(chosen) ? chosen : '';
}

// The summary's query for the filters chosen.
function filterQuery() {
  const q = new URLSearchParams();
  if ($('version-filter').value) q.set('version', $('version-filter').value);
  if ($('from-filter').value) q.set('from', $('from-filter').value);
  if ($('to-filter').value) q.set('to', $('to-filter').value);
  const text = q.toString();
  return text ? `?${text}` : '';
}

// Stacked bars: one bar per time bucket, one segment per event type.
function showTimeline(timeline) {
  const chart = $('timeline-chart');
  const legend = $('timeline-legend');
  chart.replaceChildren();
  legend.replaceChildren();
  $('bucket').textContent = timeline.buckets.length ? formatBucket(timeline.bucketSeconds) : '';
  const colour = new Map(timeline.types.map((t, i) => [typeName(t.type), colourOf(i)]));
  for (const t of timeline.types) {
    const name = typeName(t.type);
    legend.append(el('li', { 'data-type': name },
      el('span', { class: 'swatch', style: { background: colour.get(name) } }),
      el('span', { class: 'name' }, name),
      el('span', { class: 'count' }, String(t.count))));
  }
  if (!timeline.buckets.length) {
    chart.append(el('p', { class: 'empty' }, 'No events yet.'));
    return;
  }

  // Every bucket between the first and the last, empty ones included, so that time runs evenly.
  const step = timeline.bucketSeconds * 1000;
  const byStart = new Map(timeline.buckets.map((b) => [b.start, b.counts]));
  const first = timeline.buckets[0].start;
  const last = timeline.buckets[timeline.buckets.length - 1].start;
  const starts = [];
  if ((last - first) / step <= 500) {
    for (let s = first; s <= last; s += step) starts.push(s);
  } else {
    starts.push(...byStart.keys());
  }
  const height = (counts) => (counts ?? []).reduce((sum, c) => sum + c.count, 0);
  const max = Math.max(1, ...starts.map((s) => height(byStart.get(s))));

  const W = 960, H = 220, left = 44, right = 8, top = 8, bottom = 24;
  const plotW = W - left - right, plotH = H - top - bottom;
  const root = svg('svg', { viewBox: `0 0 ${W} ${H}`, role: 'img', 'aria-label': 'events per type over time' });
  for (const f of [0, 0.5, 1]) {
    const y = top + plotH * (1 - f);
    root.append(svg('line', { class: 'axis', x1: left, x2: W - right, y1: y, y2: y }));
    const tick = svg('text', { x: left - 6, y: y + 4, 'text-anchor': 'end' });
    tick.textContent = String(Math.round(max * f));
    root.append(tick);
  }
  const slot = plotW / starts.length;
  const barW = Math.max(1, Math.min(40, slot * 0.8));
  starts.forEach((start, i) => {
    const x = left + slot * i + (slot - barW) / 2;
    let y = top + plotH;
    for (const c of byStart.get(start) ?? []) {
      const h = (c.count / max) * plotH;
      y -= h;
      const rect = svg('rect', { x, y, width: barW, height: Math.max(h, 0.5), fill: colour.get(typeName(c.type)),
        'data-type': typeName(c.type), 'data-count': c.count, 'data-start': start });
      const title = svg('title');
      title.textContent = `${typeName(c.type)}: ${c.count} from ${formatTime(start)}`;
      rect.append(title);
      root.append(rect);
    }
  });
  const labels = starts.length === 1 ? [0] : [0, Math.floor((starts.length - 1) / 2), starts.length - 1];
  for (const i of new Set(labels)) {
    const anchor = i === 0 ? 'start' : i === starts.length - 1 ? 'end' : 'middle';
    const x = i === 0 ? left : i === starts.length - 1 ? W - right : left + slot * (i + 0.5);
    const text = svg('text', { x, y: H - 6, 'text-anchor': anchor });
    text.textContent = formatTime(starts[i]).slice(timeline.bucketSeconds >= 86400 ? 0 : 5, 16);
    root.append(text);
  }
  chart.append(root);
}

function shareBar(parts) {
  const bar = el('div', { class: 'bar' });
  for (const [cls, value, whole] of parts) {
    if (whole > 0 && value > 0) bar.append(el('span', { class: cls, style: { width: `${Math.min(100, (100 * value) / whole)}%` } }));
  }
  return bar;
}

function showFunnel(funnel) {
  const rows = $('funnel-rows');
  rows.replaceChildren();
  $('funnel-empty').hidden = funnel.length > 0;
  for (const f of funnel) {
    rows.append(el('tr', { 'data-level': label(f.level) },
      el('td', {}, label(f.level)),
      el('td', { class: 'num', 'data-field': 'start' }, String(f.start)),
      el('td', { class: 'num', 'data-field': 'success' }, String(f.success)),
      el('td', { class: 'num', 'data-field': 'failed' }, String(f.failed)),
      el('td', { class: 'num', 'data-field': 'unfinished' }, String(f.unfinished)),
      el('td', { class: 'num', 'data-field': 'startDevices' }, String(f.startDevices)),
      el('td', { class: 'num', 'data-field': 'seconds' }, fixed(f.seconds, 1)),
      el('td', {}, el('span', { class: 'rate' }, `${percent(f.success, f.start)} won, ${percent(f.failed, f.start)} lost`),
        shareBar([['won', f.success, f.start], ['lost', f.failed, f.start]]))));
  }
}

function showRetention(retention) {
  const rows = $('retention-rows');
  rows.replaceChildren();
  const base = retention.installDevices;
  const row = (day, devices, events, share) => el('tr', { 'data-day': day },
    el('td', {}, day === 'install' ? 'install (day 0)' : `day ${day}`),
    el('td', { class: 'num', 'data-field': 'devices' }, String(devices)),
    el('td', { class: 'num', 'data-field': 'events' }, String(events)),
    el('td', {}, el('span', { class: 'rate' }, share ? percent(devices, base) : ''),
      shareBar([['share', devices, base]])));
  rows.append(row('install', retention.installDevices, retention.installs, false));
  for (const d of retention.days) rows.append(row(label(d.day), d.devices, d.events, true));
}

function showTypeChoices(types) {
  const select = $('type-filter');
  const chosen = select.value;
  const names = types.filter((t) => t.type !== null).map((t) => String(t.type)).sort();
  select.replaceChildren(el('option', { value: '' }, 'all'), ...names.map((n) => el('option', { value: n }, n)));
  select.value = names.includes(chosen) ? chosen : '';
}

function showEvents(events) {
  const rows = $('event-rows');
  rows.replaceChildren();
  $('events-empty').hidden = events.length > 0;
  for (const e of events) {
    let pretty = e.event;
    try {
      pretty = JSON.stringify(JSON.parse(e.event), null, 2);
    } catch {
      // shown as stored
    }
    rows.append(el('tr', { 'data-id': e.id },
      el('td', { class: 'num' }, String(e.id)),
      el('td', {}, formatTime(e.receivedMs)),
      el('td', { 'data-field': 'type' }, typeName(e.type)),
      el('td', {}, formatTime(e.timeMs)),
      el('td', {}, el('details', {}, el('summary', {}, e.event), el('pre', {}, pretty)))));
  }
}

// One load at a time; a request made meanwhile (a new filter, a refresh) runs once it ends.
let loading = false;
let again = false;
async function load() {
  if (loading) {
    again = true;
    return;
  }
  loading = true;
  const status = $('status');
  try {
    const type = $('type-filter').value;
    const query = type ? `?limit=50&type=${encodeURIComponent(type)}` : '?limit=50';
    const filters = filterQuery();
    const [summary, last] = await Promise.all([getJson(`/api/summary${filters}`), getJson(`/api/events${query}`)]);
    showTotals(summary.totals);
    showTimeline(summary.timeline);
    showSkew(summary.skew);
    showDays(summary.daily);
    showFunnel(summary.funnel);
    showRetention(summary.retention);
    showAb(summary.ab);
    showVersions(summary.versions);
    showTypeChoices(summary.timeline.types);
    showEvents(last.events);
    status.classList.remove('error');
    status.textContent = `Updated ${formatTime(Date.now())}`;
    document.body.dataset.loaded = type || 'all';
    document.body.dataset.filters = filters;
  } catch (e) {
    status.classList.add('error');
    status.textContent = `Cannot load: ${e.message}`;
    document.body.dataset.loaded = 'error';
  } finally {
    loading = false;
  }
  if (again) {
    again = false;
    await load();
  }
}

let timer = null;
document.addEventListener('DOMContentLoaded', () => {
  $('endpoint').textContent = `${location.origin}/eventv5`;
  $('refresh').addEventListener('click', load);
  $('type-filter').addEventListener('change', load);
  $('filters').addEventListener('change', load);
  $('filters').addEventListener('submit', (e) => e.preventDefault());
  $('auto-refresh').addEventListener('change', (e) => {
    clearInterval(timer);
    timer = e.target.checked ? setInterval(load, 5000) : null;
  });
  load();
});
