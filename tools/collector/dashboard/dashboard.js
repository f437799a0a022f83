// Draws the collector's dashboard from /api/summary and /api/events. Everything that comes from
// stored events is put in the page as text (textContent), never as markup.
'use strict';

const SVG = 'http://www.w3.org/2000/svg';
const COLOURS = ['#3f6fd8', '#2e9d5b', '#d9534f', '#e0a030', '#8a5cc7', '#1fa2a8', '#c2577f', '#7a8a3a',
  '#5b6b8c', '#b5652a'];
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

function showTotals(totals) {
  for (const key of ['events', 'batches', 'devices']) {
    document.querySelector(`[data-total="${key}"]`).textContent = String(totals[key]);
  }
  document.querySelector('[data-total="lastReceived"]').textContent = formatTime(totals.lastReceivedMs);
}

// Stacked bars: one bar per time bucket, one segment per event type.
function showTimeline(timeline) {
  const chart = $('timeline-chart');
  const legend = $('timeline-legend');
  chart.replaceChildren();
  legend.replaceChildren();
  $('bucket').textContent = timeline.buckets.length ? formatBucket(timeline.bucketSeconds) : '';
  const colour = new Map(timeline.types.map((t, i) => [typeName(t.type), COLOURS[i % COLOURS.length]]));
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
      el('td', { class: 'num', 'data-field': 'startDevices' }, String(f.startDevices)),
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
    const [summary, last] = await Promise.all([getJson('/api/summary'), getJson(`/api/events${query}`)]);
    showTotals(summary.totals);
    showTimeline(summary.timeline);
    showFunnel(summary.funnel);
    showRetention(summary.retention);
    showTypeChoices(summary.timeline.types);
    showEvents(last.events);
    status.classList.remove('error');
    status.textContent = `Updated ${formatTime(Date.now())}`;
    document.body.dataset.loaded = type || 'all';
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
  $('auto-refresh').addEventListener('change', (e) => {
    clearInterval(timer);
    timer = e.target.checked ? setInterval(load, 5000) : null;
  });
  load();
});
