// Stages the browser build for serving: the files the page needs, and nothing else, in one folder
// (the server serves that folder and no other file of the build).
//
//   node stage-web.mjs PAGE_DIR BUILD_DIR OUT_DIR
//
// PAGE_DIR holds the page (index.html, sw.js, manifest.webmanifest, icon.svg), BUILD_DIR the
// linked game (sandbag.js, sandbag.wasm, sandbag.data). The version is the start of the SHA-256
// of the game's three files: the page asks for them as NAME?v=VERSION, which the server answers as
// immutable and the service worker serves from its cache first, and "__SANDBAG_VERSION__" in the
// page and the worker becomes it. Each file that compresses is written beside itself as NAME.br
// (brotli, best) and NAME.gz (gzip, best), for browsers that take them; OUT_DIR/version holds
// the version. Files of OUT_DIR that are not staged are removed.
import { createHash } from 'node:crypto';
import { mkdirSync, readdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const [pageDir, buildDir, outDir] = process.argv.slice(2);
if (!outDir) {
  console.error('usage: node stage-web.mjs PAGE_DIR BUILD_DIR OUT_DIR');
  process.exit(2);
}
const page = ['index.html', 'sw.js', 'manifest.webmanifest', 'icon.svg'];
const game = ['sandbag.js', 'sandbag.wasm', 'sandbag.data'];

const hash = createHash('sha256');
for (const f of game) hash.update(readFileSync(join(buildDir, f)));
const version = hash.digest('hex').slice(0, 16);

mkdirSync(outDir, { recursive: true });
const staged = new Set(['version']);
// Written whole under a temporary name, then renamed: a server reading the folder meanwhile sees
// the old file or the new one.
function put(name, bytes) {
  const path = join(outDir, name);
  try {
    if (statSync(path).size === bytes.length && readFileSync(path).equals(bytes)) {
      staged.add(name);
      return;
    }
  } catch {
    // not there yet
  }
  writeFileSync(`${path}.tmp`, bytes);
  renameSync(`${path}.tmp`, path);
  staged.add(name);
}
const compressible = /\.(html|js|wasm|data|webmanifest|svg)$/;
function stage(name, bytes) {
  put(name, bytes);
  if (!compressible.test(name)) return;
  const br = brotliCompressSync(bytes, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: 11,
      [constants.BROTLI_PARAM_LGWIN]: 24,
      [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  });
  const gz = gzipSync(bytes, { level: 9 });
  if (br.length < bytes.length) put(`${name}.br`, br);
  if (gz.length < bytes.length) put(`${name}.gz`, gz);
}

for (const f of page) {
  let bytes = readFileSync(join(pageDir, f));
  if (f === 'index.html' || f === 'sw.js') bytes = Buffer.from(bytes.toString('utf8').replaceAll('__SANDBAG_VERSION__', version));
  stage(f, bytes);
}
for (const f of game) stage(f, readFileSync(join(buildDir, f)));
// Always written: it is the build's record that staging ran.
writeFileSync(join(outDir, 'version'), `${version}\n`);

for (const f of readdirSync(outDir)) if (!staged.has(f)) rmSync(join(outDir, f), { recursive: true, force: true });
