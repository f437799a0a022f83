// The local collection endpoint (tools/collector) as a child process on a free loopback port,
// for tests that need a server: it stores uploads in SQLite and serves pages.

import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { request as httpRequest } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// The built collector, as ctest passes it in.
export function collectorPath() {
  const path = process.env.SANDBAG_COLLECTOR;
  if (!path) throw new Error('SANDBAG_COLLECTOR is not set (ctest sets it to the built tools/collector)');
  return path;
}

// Starts a collector on its own fresh database; resolves once it listens.
// `flags` are extra command-line flags (e.g. ['--fail-status', '500']). `dashboardUrl` is the
// address it printed for its dashboard (with the token that reads need); `request` sends the
// token unless told `token: false`. `prepare(db)`, when given, runs before the collector starts,
// with the path of the database it will open (to fill it with a data set, say).
export async function startCollector(flags = [], { prepare } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'sandbag-browser-'));
  const db = join(dir, 'collector.sqlite');
  if (prepare) await prepare(db);
  const child = spawn(collectorPath(), ['--port', '0', '--db', db, ...flags], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => {
    stderr += d;
  });
  const { port, dashboardUrl } = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`collector did not start in 10 s: ${stderr}`)), 10_000);
    child.on('error', (e) => {
      clearTimeout(timer);
      reject(e);
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`collector exited with ${code}: ${stderr}`));
    });
    child.stdout.on('data', (d) => {
      out += d;
      const m = /listening on (\d+)\n(?:.*\n)*?dashboard (\S+)\n/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve({ port: Number(m[1]), dashboardUrl: m[2] });
      }
    });
  });
  child.removeAllListeners('exit');
  const base = `http://127.0.0.1:${port}`;
  const token = new URL(dashboardUrl).searchParams.get('token');
  return {
    port,
    base,
    db,
    token,
    dashboardUrl,
    stderr: () => stderr,
    // A request to the collector on a connection of its own that closes after the answer (a
    // kept-alive connection would hold up the collector's stop by seconds). Resolves to the
    // answer's status, text, headers and body bytes (as sent, not decoded).
    request(path, { method = 'GET', headers = {}, body, token: withToken = true } = {}) {
      const all = withToken ? { Authorization: `Bearer ${token}`, ...headers } : headers;
      return new Promise((resolve, reject) => {
        const req = httpRequest(`${base}${path}`, { method, headers: all, agent: false }, (res) => {
          const chunks = [];
          res.on('data', (d) => {
            chunks.push(d);
          });
          res.on('end', () => {
            const bytes = Buffer.concat(chunks);
            resolve({ status: res.statusCode, text: bytes.toString('utf8'), headers: res.headers, bytes });
          });
        });
        req.on('error', reject);
        req.end(body);
      });
    },
    // Posts one batch the way the game uploads it: a form whose field "datas" holds the JSON
    // array of events, percent-encoded throughout as the game's HTTP client writes it. Resolves
    // to the answer's status.
    async upload(events) {
      const body = `datas=${encodeURIComponent(JSON.stringify(events))}`;
      const res = await this.request('/eventv5', {
        method: 'POST',
        headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
        body,
      });
      return res.status;
    },
    async stop() {
      if (child.exitCode === null) {
        const exited = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await exited;
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// Answers the rows of an SQL query on the collector's database, read with Debian's sqlite3
// program (installed by scripts/setup), independently of the collector's own code.
export function sql(db, query) {
  const out = execFileSync('sqlite3', ['-json', '-readonly', db, query], { encoding: 'utf8' });
  return out.trim() ? JSON.parse(out) : [];
}
