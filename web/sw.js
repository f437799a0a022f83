// Offline play: the page, the game and its packed content are kept in a cache. Every request for
// them goes to the network first (so a new build is picked up at once) and falls back to the
// cache when there is no network. Uploads are never answered from here: without a network they
// fail, and the game keeps its events stored until an upload goes through.
"use strict";
const CACHE = "sandbag-game-v1";
const FILES = ["./", "index.html", "sandbag.js", "sandbag.wasm", "sandbag.data", "manifest.webmanifest", "icon.svg"];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names.filter((n) => n !== CACHE).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== "GET" || url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope);
  if (!url.pathname.startsWith(scope.pathname)) return;
  event.respondWith(
    fetch(request)
      .then((response) => {
        if (response.ok) {
          const copy = response.clone();
          caches.open(CACHE).then((cache) => cache.put(request, copy));
        }
        return response;
      })
      .catch(() => caches.match(request, { ignoreSearch: true }).then((hit) => hit || Promise.reject(new Error("offline")))));
});
