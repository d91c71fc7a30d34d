// The page's service worker: it keeps the page and the game's module, so
// that a return visit starts without the network and a lost network plays
// on. Each build keeps its files in a cache of its own, filled whole before
// it serves any, and deletes the caches of other builds once it has taken
// over from the last: a page is served by one build throughout. The page
// names the module it runs in the worker's address (?module=).

/* global VELKA_BUILD, VELKA_KEPT */ // the build's name and the files it keeps: set by build.mjs
const cacheName = `velka-${VELKA_BUILD}`;
const files = [...VELKA_KEPT, new URL(self.location.href).searchParams.get('module')];

// The page is kept under the scope's address too, the address it is
// visited at.
self.addEventListener('install', (event) => {
  event.waitUntil(Promise.all([
    caches.open(cacheName).then((cache) => cache.addAll(files)
      .then(() => cache.match('index.html'))
      .then((page) => cache.put(self.registration.scope, page))),
    serveKeptFilesWithoutTheWorker(event),
  ]));
});

// Where the browser can (its static routes), it serves what is kept from
// this build's cache itself, without starting the worker, which is slow to
// start: a return visit is drawn, and its game begun, before any worker
// runs. Addresses with a query, which the cache does not hold as they are,
// are left to the worker.
function serveKeptFilesWithoutTheWorker(event) {
  if (!event.addRoutes) {
    return undefined;
  }
  const escaped = (text) => text.replace(/[\\:*?+(){}]/g, '\\$&');
  return event.addRoutes([self.registration.scope, ...files].map((file) => ({
    condition: { urlPattern: { pathname: escaped(new URL(file, self.location.href).pathname), search: '' } },
    source: { cacheName },
  }))).catch((error) => console.warn(`What is kept will wait for the worker: ${error.message}`));
}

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
