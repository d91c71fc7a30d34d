// VELKA in a browser tab: the game's WebAssembly module, run through a WASI
// shim, on a terminal that fits the window (a phone's with its keyboard up
// too) and takes over from the page's first screen (boot.js), with a
// terminal's line discipline for the keyboard and a transcript for screen
// readers.
import { Terminal } from '@xterm/xterm';
import { ConsoleStdout, Fd, WASI, WASIProcExit, wasi } from '@bjorn3/browser_wasi_shim';
import * as Asyncify from 'asyncify-wasm';
import { ClipboardKeys } from './clipboard.js';
import { fitTo, fontFamily } from './fit.js';
import { TerminalScreen } from './terminal-screen.js';
import { TouchScroll } from './touch.js';
import { Transcript } from './transcript.js';

// Standard input: the keyboard, read as a terminal.
class Stdin extends Fd {
  constructor(keyboard) {
    super();
    this.keyboard = keyboard;
  }

  fd_read(size) {
    return { ret: wasi.ERRNO_SUCCESS, data: this.keyboard.take(size) };
  }

  fd_fdstat_get() {
    return { ret: wasi.ERRNO_SUCCESS, fdstat: new wasi.Fdstat(wasi.FILETYPE_CHARACTER_DEVICE, 0) };
  }
}

// Instantiates the module on the system calls of wasi, its fd_read able to
// wait on a promise: by JavaScript Promise Integration for the WASI module
// (jspi), by Asyncify for the module it made. Returns the instance and its
// entry point, which returns a promise.
async function instantiate(module, jspi, wasi) {
  if (jspi) {
    const imports = { wasi_snapshot_preview1: { ...wasi, fd_read: new WebAssembly.Suspending(wasi.fd_read) } };
    const instance = await WebAssembly.instantiate(module, imports);
    return { instance, main: WebAssembly.promising(instance.exports._start) };
  }
  const instance = await Asyncify.instantiate(module, { wasi_snapshot_preview1: wasi });
  return { instance, main: instance.exports._start };
}

// Has the terminal take over from the first screen, once the game has
// written its first screen: the terminal shows what the first screen
// shows, the line being typed included, in the same place, and the first
// screen goes once the terminal has drawn it. Where the game wrote
// something else (a page older than its module), the terminal shows what
// the game wrote, from a clean screen, and the transcript says it instead.
function takeOver(first, keyboard, transcript) {
  const same = first.written() === first.built;
  keyboard.screen = screen;
  if (same) {
    screen.write(first.shown);
  } else {
    transcript.clear();
    first.game.forEach((bytes) => {
      screen.write(bytes);
      transcript.write(bytes);
    });
  }
  if (keyboard.line !== '') {
    screen.echo(keyboard.line, true);
  }
  screen.settled().then(() => requestAnimationFrame(() => first.element.remove()));
}

// Runs the game once on the keyboard, its output shown on the terminal and
// told to the transcript; on the first screen (first), until the game
// first reads. Returns how it ended: its exit status and what it said on
// standard error, or that it was interrupted.
async function play({ jspi, compiled }, keyboard, transcript, first) {
  const module = await compiled;
  const decoder = new TextDecoder();
  let said = '';
  let before = first; // the first screen, until the terminal takes over
  const handOver = () => {
    if (before) {
      takeOver(before, keyboard, transcript);
    }
    before = null;
  };
  const output = new ConsoleStdout((bytes) => {
    keyboard.print(bytes);
    if (!before) {
      transcript.write(bytes);
    }
  });
  const errors = new ConsoleStdout((bytes) => {
    said += decoder.decode(bytes, { stream: true });
    keyboard.print(bytes);
  });
  const shim = new WASI(['velka'], [], [new Stdin(keyboard), output, errors]);
  const read = shim.wasiImport.fd_read;
  // The game reads as if it could wait, as at a terminal, suspended until
  // a line comes, with the page free to take keys meanwhile. A game that
  // waits has written its whole screen: that is when it is said.
  const waitForKeys = (fd, ...rest) => {
    if (fd === 0) {
      handOver();
    }
    const sent = fd === 0 ? keyboard.ready() : undefined;
    if (!sent) {
      return read(fd, ...rest);
    }
    transcript.flush();
    return sent.then(() => read(fd, ...rest));
  };
  let instance;
  let main;
  try {
    ({ instance, main } = await instantiate(module, jspi, { ...shim.wasiImport, fd_read: waitForKeys }));
  } catch {
    return { failure: 'the browser would not start the game' };
  }
  shim.inst = instance;
  // Ctrl-C comes while the game waits for keys, which it is then never
  // given; or came on the first screen, before the game began.
  const interrupted = new Promise((resolve) => {
    keyboard.onInterrupt = () => resolve({ interrupted: true });
    if (first && page.interrupted) {
      resolve({ interrupted: true });
    }
  });
  const run = (async () => {
    try {
      await main();
      return { status: 0 };
    } catch (error) {
      if (error instanceof WASIProcExit) {
        return { status: error.code };
      }
      return { failure: `the game broke off (${error.message})` };
    }
  })();
  const ended = await Promise.race([run, interrupted]);
  handOver();
  transcript.flush();
  return { ...ended, said: said.trim() };
}

// How a game ended, in words.
function ending({ failure, interrupted, status, said }) {
  if (failure) {
    return `The game could not run: ${failure}. Reload the page to try again.`;
  }
  if (interrupted) {
    return 'The game was interrupted (Ctrl-C).';
  }
  if (status === 0) {
    return 'The game has ended.';
  }
  return `The game stopped with an error (exit status ${status})${said ? `: ${said}` : '.'}`;
}

// Fits the terminal to its box, as the first screen was (fit.js).
function fitTerminal() {
  const { size, rows, cols } = fitTo(box);
  terminal.options.fontSize = size;
  if (rows !== terminal.rows || cols !== terminal.cols) {
    terminal.resize(cols, rows);
  }
}

// The first screen and the line discipline its keys went to, from the
// script of the page's first paint (boot.js).
const page = globalThis.velkaPage;

// xterm.js's own screen reader mode drops text from a virtual keyboard (input
// events with no keys), so the page keeps a transcript instead. The cursor
// does not blink: nothing on the page moves without end. The terminal
// opens under the first screen, which it takes the keys from at once.
const terminal = new Terminal({ convertEol: true, scrollback: 10000, fontFamily });
const box = document.getElementById('terminal');
terminal.open(box);
fitTerminal();
new ResizeObserver(fitTerminal).observe(box);
terminal.loadAddon(new TouchScroll());
terminal.loadAddon(new ClipboardKeys());
globalThis.terminal = terminal; // for the browser tests, and a curious console

const status = document.getElementById('status');
const again = document.getElementById('again');
const screen = new TerminalScreen(terminal);
const keyboard = page.line;
terminal.onData((keys) => keyboard.type(keys));
if (page.letGo()) {
  terminal.focus();
}
const transcript = new Transcript(document.getElementById('transcript'));
keyboard.onLeave = () => {
  terminal.blur();
  document.getElementById('help').focus();
};

// Has the page kept by its service worker for the next visit, where the
// browser has service workers (on secure pages only), once the first
// screen is shown: the worker downloads the page again, which must not
// slow the first load.
function keepForNextVisit() {
  navigator.serviceWorker?.register(`offline.js?module=${globalThis.velkaModule.url}`)
    .catch((error) => console.warn(`VELKA will need the network next time: ${error.message}`));
}

// Plays a game, then says how it ended and offers another. Keys typed
// before the module is ready wait for the game, as typing ahead does.
async function game(first) {
  again.hidden = true;
  if (!first) {
    keyboard.open();
    screen.show('\x1bc');
    transcript.clear();
    status.textContent = '';
    terminal.focus();
  }
  keyboard.onOutput = () => {
    status.textContent = '';
    keyboard.onOutput = () => {};
    if (first) {
      screen.settled().then(keepForNextVisit);
    }
  };
  let ended;
  try {
    ended = await play(globalThis.velkaModule, keyboard, transcript, first ? page.screen : null);
  } catch (error) {
    // The module did not come, or would not compile or run: said, not hidden.
    ended = { failure: error.message };
  }
  keyboard.close(); // no game left to read keys
  await screen.settled(); // the game's last words shown first
  status.textContent = ending(ended);
  if (ended.failure) {
    return;
  }
  again.hidden = false;
  // The words first, in a task of their own, then the focus: a screen
  // reader says a live region's change before the newly focused button.
  await new Promise((resolve) => { setTimeout(resolve, 0); });
  again.focus();
}

again.addEventListener('click', () => game(false));
game(true);
