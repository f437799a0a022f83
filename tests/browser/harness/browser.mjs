// Headless Chromium for the browser tests: the system's Chromium driven by playwright-core.
// Playwright's own browser download is never used; the browser is Debian's chromium (installed by
// scripts/setup) or the one named by CHROMIUM_PATH.

import { accessSync, constants, mkdirSync } from 'node:fs';
import { delimiter, join } from 'node:path';

// Flags that let headless Chromium render (WebGL 2 included) on machines without a GPU.
export const launchArgs = ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'];

// A phone held upright, as the game is played.
export const phone = { viewport: { width: 540, height: 960 }, hasTouch: true, isMobile: true };

function executable(path) {
  try {
    accessSync(path, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

// The Chromium to drive: CHROMIUM_PATH, else "chromium" on PATH, else Debian's place. Throws with
// the way to install it when there is none, so that a machine without it fails the test.
export function chromiumPath() {
  const named = process.env.CHROMIUM_PATH;
  if (named) {
    if (!executable(named)) throw new Error(`CHROMIUM_PATH=${named} is not an executable`);
    return named;
  }
  const onPath = (process.env.PATH ?? '').split(delimiter).filter(Boolean).map((d) => join(d, 'chromium'));
  const found = [...onPath, '/usr/bin/chromium'].find(executable);
  if (!found) throw new Error('no chromium found (run scripts/setup, which installs Debian\'s chromium, or set CHROMIUM_PATH)');
  return found;
}

// `extraArgs` are more Chromium flags (a host mapping, a trusted certificate).
export async function launch(extraArgs = []) {
  const executablePath = chromiumPath();
  let playwright;
  try {
    playwright = await import('playwright-core');
  } catch (e) {
    throw new Error(`playwright-core is not installed (scripts/setup runs npm ci in tests/browser): ${e.message}`);
  }
  return playwright.chromium.launch({ executablePath, headless: true, args: [...launchArgs, ...extraArgs] });
}

// Saves a screenshot of the page as NAME.png in SANDBAG_SCREENSHOT_DIR when that is set, for a
// person to look at; does nothing otherwise.
export async function screenshot(page, name) {
  const dir = process.env.SANDBAG_SCREENSHOT_DIR;
  if (!dir) return;
  mkdirSync(dir, { recursive: true });
  await page.screenshot({ path: join(dir, `${name}.png`), fullPage: true });
}

// Collects what a page reports as going wrong: console errors, uncaught exceptions, failed
// requests and answers of 400 or more. A test ends with `assert.deepEqual(problems, [])`.
export function watchProblems(page) {
  const problems = [];
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(`console error: ${m.text()}`);
  });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()} ${r.failure()?.errorText ?? ''}`));
  page.on('response', (r) => {
    if (r.status() >= 400) problems.push(`answer ${r.status()}: ${r.url()}`);
  });
  return problems;
}
