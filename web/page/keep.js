// Has the page kept by its service worker (offline.js) for the next visit.

// Registers the worker, where the browser has service workers (on secure
// pages only), naming the module this browser runs (url): the worker
// downloads the page again, so the page calls this once its own downloads
// are done.
export function keepForNextVisit(url) {
  navigator.serviceWorker?.register(`offline.js?module=${url}`)
    .catch((error) => console.warn(`VELKA will need the network next time: ${error.message}`));
}
