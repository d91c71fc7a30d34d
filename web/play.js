// VELKA in a browser tab: the game's WebAssembly module, run through a WASI
// shim, on a terminal that fits the window, with a terminal's line
// discipline for the keyboard and a transcript for screen readers.
import { Terminal } from './vendor/xterm.js';
import { FitAddon } from './vendor/addon-fit.js';
import { ConsoleStdout, Fd, WASI, WASIProcExit, wasi } from './vendor/browser_wasi_shim/index.js';
import * as Asyncify from './vendor/asyncify.js';
import { Keyboard } from './keyboard.js';
import { Transcript } from './transcript.js';

// Compiles the module at url as it downloads; where the server does not
// call it application/wasm, once it has downloaded.
function compile(url) {
  return WebAssembly.compileStreaming(fetch(url))
    .catch(async () => WebAssembly.compile(await (await fetch(url)).arrayBuffer()));
}

// Started before the terminal opens, so that the two overlap.
const compiled = compile('velka-web.wasm');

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

// Runs the game once on the keyboard, its output shown on the terminal and
// told to the transcript. Returns how it ended: its exit status and what it
// said on standard error, or that it was interrupted.
async function play(module, keyboard, transcript) {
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
  // The game reads as if it could wait, as at a terminal; Asyncify suspends
  // it until a line comes, with the page free to take keys meanwhile.
  // A game that waits has written its whole screen: that is when it is said.
  const waitForKeys = (fd, ...rest) => {
    const sent = fd === 0 ? keyboard.ready() : undefined;
    if (!sent) {
      return read(fd, ...rest);
    }
    transcript.flush();
    return sent.then(() => read(fd, ...rest));
  };
  const imports = { wasi_snapshot_preview1: { ...shim.wasiImport, fd_read: waitForKeys } };
  const instance = await Asyncify.instantiate(module, imports);
  shim.inst = instance;
  // Ctrl-C comes while the game waits for keys, which it is then never given.
  const interrupted = new Promise((resolve) => {
    keyboard.onInterrupt = () => resolve({ interrupted: true });
  });
  const run = (async () => {
    try {
      await instance.exports._start();
      return { status: 0 };
    } catch (error) {
      if (error instanceof WASIProcExit) {
        return { status: error.code };
      }
      throw error;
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

// xterm.js's own screen reader mode drops text from a virtual keyboard (input
// events with no keys), so the page keeps a transcript instead. The cursor
// does not blink: nothing on the page moves without end.
const terminal = new Terminal({ convertEol: true, scrollback: 10000 });
const fit = new FitAddon();
terminal.loadAddon(fit);
const box = document.getElementById('terminal');
terminal.open(box);
fit.fit();
new ResizeObserver(() => fit.fit()).observe(box);
globalThis.terminal = terminal; // for the browser tests, and a curious console

const status = document.getElementById('status');
const again = document.getElementById('again');
const keyboard = new Keyboard(terminal);
const transcript = new Transcript(document.getElementById('transcript'));
terminal.onData((keys) => keyboard.type(keys));
keyboard.onLeave = () => {
  terminal.blur();
  document.getElementById('help').focus();
};

// Plays a game, then says how it ended and offers another. Keys typed
// before the module is ready wait for the game, as typing ahead does.
async function game(first) {
  again.hidden = true;
  if (!first) {
    keyboard.clear();
    keyboard.show('\x1bc');
    transcript.clear();
    status.textContent = '';
  }
  keyboard.onOutput = () => {
    status.textContent = '';
    keyboard.onOutput = () => {};
  };
  terminal.focus();
  let ended;
  try {
    ended = await play(await compiled, keyboard, transcript);
  } catch (error) {
    // The module did not come, or would not compile or run: said, not hidden.
    ended = { failure: error.message };
  }
  await keyboard.settled(); // the game's last words shown first
  status.textContent = ending(ended);
  again.hidden = Boolean(ended.failure);
  if (!ended.failure) {
    again.focus();
  }
}

again.addEventListener('click', () => game(false));
game(true);
