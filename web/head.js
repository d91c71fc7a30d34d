// What the page does first, from a script inlined in its head, so that
// nothing here waits for the page's own script: it keeps the keys typed
// from the first paint on (early-keys.js hands them to the terminal), and
// starts downloading and compiling the game's module for this browser.
import { compile } from './compile.js';
import { hasJspi, moduleUrl } from './runtime.js';

globalThis.velkaTypedEarly = [];
globalThis.velkaKeepTyped = (event) => globalThis.velkaTypedEarly.push(event);
document.addEventListener('keydown', globalThis.velkaKeepTyped);

const jspi = hasJspi();
const url = moduleUrl(jspi);
const compiled = compile(url);
compiled.catch(() => {}); // said when the game starts
globalThis.velkaModule = { url, jspi, compiled };
