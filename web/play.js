// VELKA in a browser tab: the game's WebAssembly module, run through a WASI
// shim, with a terminal for its standard input and output.
import { Terminal } from './vendor/xterm.js';
import { ConsoleStdout, Fd, WASI, WASIProcExit, wasi } from './vendor/browser_wasi_shim/index.js';
import * as Asyncify from './vendor/asyncify.js';

const encoder = new TextEncoder();

// The keyboard as a terminal's line discipline hands it to a program: keys
// are echoed as they are typed, Backspace rubs out the last one, Enter sends
// the line, Ctrl-D sends what is typed so far (on an empty line: the end of
// the input). Lines typed before the game reads wait for it, as typing ahead.
class Keyboard {
  constructor(terminal) {
    this.terminal = terminal;
    this.line = [];
    this.sent = [];
    this.wake = null;
    terminal.onData((keys) => this.type(keys));
  }

  // Takes the keys of one keystroke or one paste.
  type(keys) {
    if (keys.startsWith('\x1b')) {
      return; // arrows and function keys: no editing beyond the line's end
    }
    for (const key of keys) {
      if (key === '\r') {
        this.terminal.write('\r\n');
        this.send(`${this.line.join('')}\n`);
      } else if (key === '\x7f' || key === '\b') {
        if (this.line.pop() !== undefined) {
          this.terminal.write('\b \b');
        }
      } else if (key === '\x04') {
        this.send(this.line.join(''));
      } else if (key >= ' ') {
        this.line.push(key);
        this.terminal.write(key);
      }
    }
  }

  // Hands text to the reader, the line typed so far being used up.
  send(text) {
    this.line = [];
    this.sent.push(encoder.encode(text));
    this.wake?.();
    this.wake = null;
  }

  // Returns a promise kept once something has been sent, or nothing if
  // something waits already.
  ready() {
    return this.sent.length > 0 ? undefined : new Promise((resolve) => { this.wake = resolve; });
  }

  // Returns up to size bytes of what was sent: none at the end of the input.
  take(size) {
    const chunk = this.sent[0];
    if (chunk.length <= size) {
      this.sent.shift();
      return chunk;
    }
    this.sent[0] = chunk.subarray(size);
    return chunk.subarray(0, size);
  }

  // Forgets what was typed and not read.
  clear() {
    this.line = [];
    this.sent = [];
  }
}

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

// Runs the game once, on the keyboard and the terminal. Returns its exit status.
async function play(module, terminal, keyboard) {
  const screen = new ConsoleStdout((bytes) => terminal.write(bytes));
  const shim = new WASI(['velka'], [], [new Stdin(keyboard), screen, screen]);
  const read = shim.wasiImport.fd_read;
  // The game reads as if it could wait, as at a terminal; Asyncify suspends
  // it until a line comes, with the page free to take keys meanwhile.
  const waitForKeys = (fd, ...rest) => {
    const sent = fd === 0 ? keyboard.ready() : undefined;
    return sent ? sent.then(() => read(fd, ...rest)) : read(fd, ...rest);
  };
  const imports = { wasi_snapshot_preview1: { ...shim.wasiImport, fd_read: waitForKeys } };
  const instance = await Asyncify.instantiate(module, imports);
  shim.inst = instance;
  try {
    await instance.exports._start();
    return 0;
  } catch (error) {
    if (error instanceof WASIProcExit) {
      return error.code;
    }
    throw error;
  }
}

const terminal = new Terminal({ convertEol: true, scrollback: 10000, cursorBlink: true });
terminal.open(document.getElementById('terminal'));
globalThis.terminal = terminal; // for the browser tests, and a curious console
const keyboard = new Keyboard(terminal);
const bytes = await (await fetch('velka-web.wasm')).arrayBuffer();
const module = await WebAssembly.compile(bytes);
const ended = document.getElementById('ended');

// Plays a game, then shows how it ended and offers another.
async function game() {
  ended.hidden = true;
  keyboard.clear();
  terminal.reset();
  terminal.focus();
  const status = await play(module, terminal, keyboard);
  await new Promise((resolve) => { terminal.write('', resolve); }); // the game's last words shown first
  document.getElementById('status').textContent = `VELKA has ended with exit status ${status}.`;
  ended.hidden = false;
  document.getElementById('again').focus();
}

document.getElementById('again').addEventListener('click', game);
game();
