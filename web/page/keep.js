// Has the page kept by its service worker (offline.js) for the next visit,
// and offered to be installed as an app (its manifest named only then, so
// that the browser's downloads for it take nothing from the game's start).

// Registers the worker, where the browser has service workers (on secure
// pages only), naming the module this browser runs (url): the worker
// downloads the page again, so the page calls this once the game waits
// for keys or has ended.
export function keepForNextVisit(url) {
  const manifest = Object.assign(document.createElement('link'), { rel: 'manifest', href: 'manifest.webmanifest' });
  document.head.append(manifest);
  navigator.serviceWorker?.register(`offline.js?module=${url}`)
    .catch((error) => console.warn(`VELKA will need the network next time: ${error.message}`));
}
