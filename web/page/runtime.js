// Which build of the game's module this browser runs, chosen before either
// is downloaded: the WASI module itself where WebAssembly can wait on a
// promise (JavaScript Promise Integration), else the one that binaryen's
// Asyncify made able to wait.

// Whether this browser has JavaScript Promise Integration.
export function hasJspi() {
  return typeof WebAssembly.Suspending === 'function' && typeof WebAssembly.promising === 'function';
}

// The address of the module a browser runs, relative to the page: jspi
// says whether it has JavaScript Promise Integration.
export function moduleUrl(jspi) {
  return jspi ? 'velka.wasm' : 'velka-web.wasm';
}
