// What the page does first, from a script inlined in its head, so that
// nothing waits for it: keeps the keys typed before the rest of the page
// is there, their browser's actions prevented as the page's own screen
// prevents them (boot.js, at the end of the page, takes them), and starts
// downloading and compiling the game's module for this browser, beside the
// page's own script (velka.js), which the head names too.
import { compile } from './compile.js';
import { Key, keysOf } from './keys.js';
import { hasJspi, moduleUrl } from './runtime.js';

globalThis.velkaTypedEarly = [];
// Tab moves the focus, and Ctrl-C over text selected copies it, as later.
globalThis.velkaKeepTyped = (event) => {
  const keys = keysOf(event);
  const copies = keys === Key.CTRL_C && !document.getSelection().isCollapsed;
  if (keys !== '' && keys !== Key.TAB && !copies) {
    event.preventDefault();
    globalThis.velkaTypedEarly.push(keys);
  }
};
document.addEventListener('keydown', globalThis.velkaKeepTyped);

const jspi = hasJspi();
const url = moduleUrl(jspi);
const compiled = compile(url);
compiled.catch(() => {}); // said when the game starts
globalThis.velkaDownloads = { url, jspi, compiled };
