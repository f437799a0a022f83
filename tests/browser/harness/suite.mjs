// The set-up every game test file shares: one collector serving the web build and one headless
// Chromium for the whole file (made before the first test, closed after the last), phone pages
// that collect what goes wrong, tabs that can really go hidden, the game opened in them, and the
// stored input scripts.

import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { launch, phone, watchProblems } from './browser.mjs';
import { gameUrl, openGame, startGameServer } from './game.mjs';
import { openTab } from './tab.mjs';

const scriptsDir = join(import.meta.dirname, '..', '..', 'scenario', 'scripts');

// Level 1's first stage, straight into play: the stored scripts start there.
export const level1 = ['--scene', 'Main', '--ads', 'nofill', '--level', '1'];

// A stored script of the runner (tests/scenario/scripts/NAME), as text.
export function scriptText(name) {
  return readFileSync(join(scriptsDir, name), 'utf8');
}

// Its steps, comments left out.
export function scriptSteps(name) {
  return scriptText(name)
    .split('\n')
    .filter((l) => l.trim() && !l.startsWith('#'))
    .map((l) => JSON.parse(l));
}

// The pointer path of a stored script: one finger's touches for touchDrag().
export function scriptPath(name) {
  return scriptSteps(name).filter((s) => s.pointer);
}

// Registers the file's before/after hooks and answers the shared set-up; its fields are filled
// in once the before hook has run.
export function gameSuite({ serverFlags = [] } = {}) {
  const suite = {
    server: null,
    browser: null,
    // A fresh phone context (its own storage); `init` scripts run in every page before its own.
    async context(...init) {
      const context = await suite.browser.newContext(phone);
      for (const script of init) await context.addInitScript(script);
      return context;
    },
    // A page in `context` whose console errors, page errors and failed requests are collected.
    async page(context) {
      const page = await context.newPage();
      return { page, problems: watchProblems(page) };
    },
    // A tab that can really go hidden (tab.mjs), in a browser context of its own.
    tab() {
      return openTab(suite.browser);
    },
    // The page's URL on this suite's server (options of gameUrl).
    url(options = {}) {
      return gameUrl(suite.server.base, options);
    },
    // Hands the stored script NAME to `page` under a URL of the server's origin; answers the URL.
    async serveScript(page, name) {
      const body = scriptText(name);
      await page.route(`**/test-input/${name}`, (route) => route.fulfill({ body, contentType: 'text/plain' }));
      return `${suite.server.base}/test-input/${name}`;
    },
    // The game opened in a page of `context` (a fresh phone context when none is given).
    // `script` names a stored script to play. Answers { context, page, problems, game }.
    async play({ context, script, ...options } = {}) {
      const ctx = context ?? (await suite.context());
      const { page, problems } = await suite.page(ctx);
      const url = suite.url({ args: level1, ...options, ...(script ? { script: await suite.serveScript(page, script) } : {}) });
      const game = await openGame(page, url);
      return { context: ctx, page, problems, game };
    },
  };
  before(async () => {
    suite.server = await startGameServer(serverFlags);
    suite.browser = await launch();
  });
  after(async () => {
    await suite.browser?.close();
    await suite.server?.stop();
  });
  return suite;
}
