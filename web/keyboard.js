// The keyboard as a terminal's line discipline hands it to a program, with
// the keys of the README's table: an xterm.js addon (loaded with
// terminal.loadAddon, released by dispose) that takes the terminal's keys.
// Lines sent before the game reads wait for it, as typing ahead does. Once
// stopped (no game to read them), keys are neither echoed nor kept. Ctrl-C
// forgets the line and calls onInterrupt; Escape calls onLeave, so that the
// keyboard can leave the terminal. What is rubbed out is redrawn from where
// the line began, so that the screen shows exactly what the game will read,
// however many cells each character took.

import { Key } from './keys.js';

const encoder = new TextEncoder();
let graphemes; // made on first use: making one takes a page's load tens of milliseconds

// Returns text without its last grapheme, found from its end, so that
// rubbing out costs as little after a huge paste as after a word.
export function withoutLastGrapheme(text) {
  if (text === '') {
    return '';
  }
  graphemes ??= new Intl.Segmenter(undefined, { granularity: 'grapheme' });
  return text.slice(0, graphemes.segment(text).containing(text.length - 1).index);
}

export class Keyboard {
  constructor() {
    this.terminal = null;
    this.listeners = [];
    this.reading = true;
    this.line = '';
    this.start = null; // where the line's echo begins, once it has begun (mark)
    this.sent = [];
    this.wake = null;
    this.shown = Promise.resolve();
    this.waiting = 0; // steps in this.shown not yet on the screen
    this.onInterrupt = () => {};
    this.onLeave = () => {};
    this.onOutput = () => {};
  }

  // Takes the terminal's keys, as xterm.js's addons take what they serve.
  activate(terminal) {
    this.terminal = terminal;
    this.listeners = [terminal.onData((keys) => this.type(keys))];
  }

  // Lets go of the terminal's keys.
  dispose() {
    this.listeners.forEach((listener) => listener.dispose());
    this.listeners = [];
  }

  // Takes the keys of one keystroke, one paste or one word of a virtual keyboard.
  type(keys) {
    if (keys === Key.ESCAPE) {
      this.onLeave();
      return;
    }
    if (keys.startsWith(Key.ESCAPE) || !this.reading) {
      return; // arrows and function keys: no editing beyond the line's end
    }
    // The runs of text between the keys that edit, each echoed whole, so
    // that a huge paste costs the page little more than its copy.
    const parts = keys.split(/([\0-\x08\n-\x1f\x7f])/);
    for (let i = 0; i < parts.length; i += 2) {
      this.echo(parts[i]);
      const key = parts[i + 1];
      if (key === Key.ENTER) {
        this.show('\r\n');
        this.send(`${this.line}\n`);
      } else if (key === Key.BACKSPACE || key === Key.CTRL_H) {
        this.edit(withoutLastGrapheme(this.line));
      } else if (key === Key.CTRL_U) {
        this.edit('');
      } else if (key === Key.CTRL_D) {
        this.send(this.line);
      } else if (key === Key.CTRL_C) {
        this.show('^C\r\n');
        this.clear();
        this.onInterrupt();
        return;
      }
    }
  }

  // Stops taking keys: no game is left to read them.
  close() {
    this.clear();
    this.reading = false;
  }

  // Takes keys again, for a new game, with nothing kept from before.
  open() {
    this.clear();
    this.reading = true;
  }

  // Writes the game's output. A line being typed stays below it, whole.
  print(bytes) {
    this.onOutput();
    const line = this.line;
    if (line === '') {
      this.show(bytes);
      return;
    }
    this.show(() => `${this.goto(this.begins())}\x1b[J`);
    this.show(bytes);
    this.show(() => {
      this.mark();
      return line;
    });
  }

  // Writes what data is, or returns when called once everything written
  // before it is on the screen (where the cursor is is then known). Data
  // with nothing to wait for is handed to the terminal at once.
  show(data) {
    if (typeof data !== 'function' && this.waiting === 0) {
      this.terminal.write(data);
      return;
    }
    this.waiting += 1;
    this.shown = this.shown.then(() => new Promise((resolve) => {
      this.terminal.write('', () => {
        this.terminal.write(typeof data === 'function' ? data() : data, () => {
          this.waiting -= 1;
          resolve();
        });
      });
    }));
  }

  // Returns a promise kept once everything written so far is on the screen.
  settled() {
    return this.shown.then(() => new Promise((resolve) => { this.terminal.write('', resolve); }));
  }

  // Adds text to the line and echoes it.
  echo(text) {
    if (text === '') {
      return;
    }
    const fresh = this.line === '';
    this.line += text;
    this.show(() => {
      if (fresh) {
        this.mark();
      }
      return text;
    });
  }

  // Makes line the line being typed, and the screen show it. Where the
  // line's start has scrolled out of sight, what of it is out of sight
  // stays, and the rows in sight are redrawn from the first of them.
  edit(line) {
    if (line === this.line) {
      return;
    }
    const old = this.line;
    this.line = line;
    this.show(() => {
      const start = this.begins();
      const hidden = this.hiddenLength(old, start);
      return hidden === 0
        ? `${this.goto(start)}\x1b[J${line}`
        : `\x1b[H${line.slice(Math.min(hidden, line.length))}\x1b[J`; // written over, so the top row still continues the line
    });
  }

  // How much of text, echoed from start (where the line begins), lies on
  // rows scrolled out of sight: 0 while its start is in sight.
  hiddenLength(text, start) {
    const buffer = this.terminal.buffer.active;
    let length = 0;
    for (let y = Math.max(start.y, 0); y < buffer.baseY; y += 1) {
      const row = buffer.getLine(y);
      for (let x = y === start.y ? start.x : 0; x < row.length; x += 1) {
        // The right half of a wide character, or a cell one did not fit in, holds nothing.
        length += row.getCell(x).getChars().length;
      }
    }
    return Math.min(length, text.length);
  }

  // Remembers where the cursor is as where the line begins: by a marker on
  // the first row of the cursor's line, which xterm.js moves as it wraps
  // lines anew (a narrower window) and drops its oldest (a full
  // scrollback), and the characters of that line before the cursor.
  mark() {
    this.start?.marker.dispose();
    const buffer = this.terminal.buffer.active;
    const cursor = buffer.baseY + buffer.cursorY;
    let first = cursor;
    while (first > 0 && buffer.getLine(first).isWrapped) {
      first -= 1;
    }
    let before = 0;
    for (let y = first; y <= cursor; y += 1) {
      const row = buffer.getLine(y);
      for (let x = 0; x < (y === cursor ? buffer.cursorX : row.length); x += 1) {
        before += row.getCell(x).getChars().length;
      }
    }
    this.start = { marker: this.terminal.registerMarker(first - cursor), before };
  }

  // Where the line begins now, in the whole buffer; above it (y -1) once
  // its first row has been dropped.
  begins() {
    const { marker, before } = this.start;
    const buffer = this.terminal.buffer.active;
    if (marker.isDisposed || marker.line < 0) {
      return { x: 0, y: -1 };
    }
    let count = 0;
    let y = marker.line;
    for (;; y += 1) {
      const row = buffer.getLine(y);
      for (let x = 0; x < row.length; x += 1) {
        const cell = row.getCell(x);
        if (count >= before && cell.getWidth() > 0) {
          return { x, y };
        }
        count += cell.getChars().length;
      }
      if (!buffer.getLine(y + 1)?.isWrapped) {
        return { x: row.length, y };
      }
    }
  }

  // The control sequence that moves the cursor to where, or as near as the
  // screen allows (the top, for a line that has scrolled out of sight).
  goto(where) {
    const row = where.y - this.terminal.buffer.active.baseY;
    return row < 0 ? '\x1b[H' : `\x1b[${row + 1};${where.x + 1}H`;
  }

  // Hands text to the reader, the line typed so far being used up.
  send(text) {
    this.line = '';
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

  // Forgets what was typed and not read; a reader waiting is never woken.
  clear() {
    this.start?.marker.dispose();
    this.start = null;
    this.line = '';
    this.sent = [];
    this.wake = null;
  }
}
