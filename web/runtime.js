// Which build of the game's module this browser runs, chosen before either
// is downloaded: the WASI module itself where WebAssembly can wait on a
// promise (JavaScript Promise Integration), else the one that binaryen's
// Asyncify made able to wait.

// Whether this browser has JavaScript Promise Integration.
export function hasJspi() {
  return typeof WebAssembly.Suspending === 'function' && typeof WebAssembly.promising === 'function';
}

// The address of the module this browser runs, relative to the page.
export function moduleUrl() {
  return hasJspi() ? 'velka.wasm' : 'velka-web.wasm';
}
