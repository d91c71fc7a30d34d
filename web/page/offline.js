// The page's service worker: it keeps the page and the game's module, so
// that a return visit starts without the network and a lost network plays
// on. Each build of each copy of the page (its folder's address, the
// worker's scope: copies side by side on one site) keeps its files in a
// cache of its own, filled whole before it serves any, and deletes the
// caches of its copy's other builds once it has taken over from the last:
// a page is served by one build throughout, and another copy's files are
// never touched. The page names the module it runs in the worker's
// address (?module=).

/* global VELKA_BUILD, VELKA_KEPT */ // the build's name and the files it keeps: set by build.mjs
const { scope } = self.registration;
const cacheName = `velka-${VELKA_BUILD} ${scope}`;
const files = [...VELKA_KEPT, new URL(self.location.href).searchParams.get('module')];

// The page is kept under the scope's address too, the address it is
// visited at.
self.addEventListener('install', (event) => {
  event.waitUntil(Promise.all([
    caches.open(cacheName).then((cache) => cache.addAll(files)
      .then(() => cache.match('index.html'))
      .then((page) => cache.put(scope, page))),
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
  return event.addRoutes([scope, ...files].map((file) => ({
    condition: { urlPattern: { pathname: escaped(new URL(file, self.location.href).pathname), search: '' } },
    source: { cacheName },
  }))).catch((error) => console.warn(`What is kept will wait for the worker: ${error.message}`));
}

// The caches of this copy's other builds: named as this one is, after
// another build's name; and those named by a build alone, as releases
// before copies were kept apart named theirs (a worker of those deletes
// every other cache of the page's, whosever it is).
self.addEventListener('activate', (event) => {
  const ours = (name) => !name.includes(' ') || name.slice(name.indexOf(' ') + 1) === scope;
  event.waitUntil(caches.keys().then((names) => Promise.all(names
    .filter((name) => name !== cacheName && name.startsWith('velka-') && ours(name))
    .map((name) => caches.delete(name)))));
});

// The page from the cache, at its folder's address or with index.html,
// whatever the query; anything kept from the cache, the rest (another
// page of the site under this folder, say) from the network.
self.addEventListener('fetch', (event) => {
  const { request } = event;
  if (request.method !== 'GET') {
    return;
  }
  const address = new URL(request.url);
  const page = request.mode === 'navigate' && [scope, `${scope}index.html`].includes(address.origin + address.pathname);
  event.respondWith(caches.open(cacheName)
    .then((cache) => cache.match(page ? 'index.html' : request, { ignoreSearch: true }))
    .then((kept) => kept ?? fetch(request)));
});
