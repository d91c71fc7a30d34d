// VELKA in a browser tab: the game's WebAssembly module, run through a WASI
// shim, on a terminal that fits the window (a phone's with its keyboard up
// too), with a terminal's line discipline for the keyboard and a
// transcript for screen readers.
import { Terminal } from '@xterm/xterm';
import { FitAddon } from '@xterm/addon-fit';
import { ConsoleStdout, Fd, WASI, WASIProcExit, wasi } from '@bjorn3/browser_wasi_shim';
import * as Asyncify from 'asyncify-wasm';
import { ClipboardKeys } from './clipboard.js';
import { takeEarlyKeys } from './early-keys.js';
import { Keyboard } from './keyboard.js';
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

// Runs the game once on the keyboard, its output shown on the terminal and
// told to the transcript. Returns how it ended: its exit status and what it
// said on standard error, or that it was interrupted.
async function play({ jspi, compiled }, keyboard, transcript) {
  const module = await compiled;
  const decoder = new TextDecoder();
  let said = '';
  const screen = new ConsoleStdout((bytes) => {
    keyboard.print(bytes);
    transcript.write(bytes);
  });
  const errors = new ConsoleStdout((bytes) => {
    said += decoder.decode(bytes, { stream: true });
    keyboard.print(bytes);
  });
  const shim = new WASI(['velka'], [], [new Stdin(keyboard), screen, errors]);
  const read = shim.wasiImport.fd_read;
  // The game reads as if it could wait, as at a terminal, suspended until
  // a line comes, with the page free to take keys meanwhile. A game that
  // waits has written its whole screen: that is when it is said.
  const waitForKeys = (fd, ...rest) => {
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
  // Ctrl-C comes while the game waits for keys, which it is then never given.
  const interrupted = new Promise((resolve) => {
    keyboard.onInterrupt = () => resolve({ interrupted: true });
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

// The rows a whole screen of the game takes: the banner, seven entries and
// the prompt. The font shrinks to show them all, down to the least size
// that is easy to read.
const screenRows = 11;
const fontSizes = { most: 15, least: 12 };

// Makes the page as tall as what the window shows of it: a phone's keyboard
// takes the lower part of the visual viewport, where the layout viewport
// (which 100% follows) is not resized.
function followViewport() {
  const shown = window.visualViewport?.height ?? window.innerHeight;
  document.documentElement.style.setProperty('--shown-height', `${shown}px`);
}

// Fits the terminal to its box, with the largest font that shows a whole screen.
function fitTerminal(terminal, fit) {
  for (let size = fontSizes.most; size >= fontSizes.least; size -= 1) {
    terminal.options.fontSize = size;
    if ((fit.proposeDimensions()?.rows ?? 0) >= screenRows) {
      break;
    }
  }
  fit.fit();
}

// xterm.js's own screen reader mode drops text from a virtual keyboard (input
// events with no keys), so the page keeps a transcript instead. The cursor
// does not blink: nothing on the page moves without end.
const terminal = new Terminal({ convertEol: true, scrollback: 10000, fontSize: fontSizes.most });
const fit = new FitAddon();
terminal.loadAddon(fit);
const box = document.getElementById('terminal');
terminal.open(box);
followViewport();
window.visualViewport?.addEventListener('resize', followViewport);
fitTerminal(terminal, fit);
new ResizeObserver(() => fitTerminal(terminal, fit)).observe(box);
terminal.loadAddon(new TouchScroll());
terminal.loadAddon(new ClipboardKeys());
globalThis.terminal = terminal; // for the browser tests, and a curious console

const status = document.getElementById('status');
const again = document.getElementById('again');
const keyboard = new Keyboard();
terminal.loadAddon(keyboard);
keyboard.type(takeEarlyKeys());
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
    keyboard.show('\x1bc');
    transcript.clear();
    status.textContent = '';
  }
  keyboard.onOutput = () => {
    status.textContent = '';
    keyboard.onOutput = () => {};
    if (first) {
      keyboard.settled().then(keepForNextVisit);
    }
  };
  terminal.focus();
  let ended;
  try {
    ended = await play(globalThis.velkaModule, keyboard, transcript);
  } catch (error) {
    // The module did not come, or would not compile or run: said, not hidden.
    ended = { failure: error.message };
  }
  keyboard.close(); // no game left to read keys
  await keyboard.settled(); // the game's last words shown first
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
