// Offline play and repeat visits: the page, the game and its packed content are kept in a cache
// of this build's version. The game's files are asked for as NAME?v=VERSION: those come from the
// cache first (a new build has a new version, hence new addresses). The page itself goes to the
// network first (so a new build is picked up at once, and the browser revalidates it with its
// ETag) and falls back to the cache when there is no network. Uploads are never answered from
// here: without a network they fail, and the game keeps its events stored until one goes through.
"use strict";
const VERSION = "__SANDBAG_VERSION__";
const CACHE = `sandbag-game-${VERSION}`;
const versioned = (name) => `${name}?v=${VERSION}`;
// The page registers this worker once the game has loaded, so these come from the browser's HTTP
// cache (the versioned files are immutable there): installing downloads nothing a second time.
const FILES = ["./", ...["sandbag.js", "sandbag.wasm", "sandbag.data", "manifest.webmanifest", "icon.svg"].map(versioned)];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names.filter((n) => n.startsWith("sandbag-game-") && n !== CACHE).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== "GET" || url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope);
  if (!url.pathname.startsWith(scope.pathname)) return;
  if (url.searchParams.get("v") === VERSION) {
    event.respondWith(
      caches.match(request).then((hit) => hit || fetch(request).then((response) => {
        if (response.ok) {
          const copy = response.clone();
          caches.open(CACHE).then((cache) => cache.put(request, copy));
        }
        return response;
      })));
    return;
  }
  event.respondWith(
    fetch(request)
      .then((response) => {
        if (response.ok && (url.pathname === scope.pathname || url.pathname.endsWith("/index.html"))) {
          const copy = response.clone();
          caches.open(CACHE).then((cache) => cache.put("./", copy));
        }
        return response;
      })
      .catch(() => caches.match(request, { ignoreSearch: true }).then((hit) => hit || caches.match("./")).then((hit) => hit || Promise.reject(new Error("offline")))));
});
