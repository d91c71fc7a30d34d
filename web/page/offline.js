// The page's service worker: it keeps the page and the game's module, so
// that a return visit starts without the network and a lost network plays
// on. Each build keeps its files in a cache of its own, filled whole before
// it serves any, and deletes the caches of other builds once it has taken
// over from the last: a page is served by one build throughout. The page
// names the module it runs in the worker's address (?module=).

/* global VELKA_BUILD, VELKA_KEPT */ // the build's name and the files it keeps: set by build.mjs
const cacheName = `velka-${VELKA_BUILD}`;
const files = [...VELKA_KEPT, new URL(self.location.href).searchParams.get('module')];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(files)));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(names
    .filter((name) => name.startsWith('velka-') && name !== cacheName)
    .map((name) => caches.delete(name)))));
});

// The page from the cache, whatever its address's query; anything kept
// from the cache, the rest from the network.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') {
    return;
  }
  const wanted = event.request.mode === 'navigate' ? 'index.html' : event.request;
  event.respondWith(caches.open(cacheName)
    .then((cache) => cache.match(wanted, { ignoreSearch: true }))
    .then((kept) => kept ?? fetch(event.request)));
});
