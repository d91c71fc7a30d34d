// What the page does first, from a script inlined in its head, so that
// nothing waits for it: keeps the keys typed before the rest of the page
// is there, and starts downloading and compiling the game's module for
// this browser, beside the page's own script (velka.js), which the head
// names too; and says how to download the terminal (terminal.js) when the
// page's script asks. The game's first screen and its keys are boot.js's,
// at the end of the page, which takes the keys kept. The terminal is
// imported by the page, not named by an element, so that the page's load
// does not wait for it.
import { compile } from './compile.js';
import { hasJspi, moduleUrl } from './runtime.js';

globalThis.velkaTypedEarly = [];
globalThis.velkaKeepTyped = (event) => globalThis.velkaTypedEarly.push(event);
document.addEventListener('keydown', globalThis.velkaKeepTyped);

const jspi = hasJspi();
const url = moduleUrl(jspi);
const compiled = compile(url);
compiled.catch(() => {}); // said when the game starts
// Asked for by play.js, which says when.
const importTerminal = () => import('./terminal.js');
globalThis.velkaDownloads = { url, jspi, compiled, importTerminal };
