// A terminal's line discipline, as a program reading a terminal is handed
// its keys: the keys of the README's table in, the line being typed drawn
// on a screen, and the lines sent out to the reader. The line is held here
// alone, as linenoise holds its state and redraws from it: a screen is
// handed the whole line each time it changes. Lines sent before the game
// reads wait for it, as typing ahead does. Once stopped (no game to read
// them), keys are neither echoed nor kept. Ctrl-C forgets the line and
// calls onInterrupt; Escape calls onLeave, so that the keyboard can leave
// the terminal. The screen (screen.js) has draw(line), the line as it is
// now; end(line, text), the line ended by text (a line end, nothing for
// Ctrl-D, ^C and a line end for Ctrl-C); print(bytes, line), the game's
// output above the line; and reset(), a clean screen.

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

// Returns text without its last word and the blanks after it, as Ctrl-W
// rubs out at a terminal, found from its end.
export function withoutLastWord(text) {
  let end = text.length;
  while (end > 0 && /\s/.test(text[end - 1])) {
    end -= 1;
  }
  while (end > 0 && !/\s/.test(text[end - 1])) {
    end -= 1;
  }
  return text.slice(0, end);
}

export class LineDiscipline {
  constructor(screen) {
    this.screen = screen;
    this.reading = true;
    this.line = '';
    this.sent = [];
    this.wake = null;
    this.onInterrupt = () => {};
    this.onLeave = () => {};
    this.onOutput = () => {};
  }

  // Takes the keys of one keystroke, one paste or one word of a virtual keyboard.
  type(keys) {
    if (keys === Key.ESCAPE) {
      this.onLeave();
      return;
    }
    if (!this.reading) {
      return;
    }
    // The runs of text between the keys that edit, each added whole, so
    // that a huge paste costs the page little more than its copy. Another
    // control character (pasted, as an escape, a bell or a NUL) is typed
    // as it is, as a terminal's line discipline takes it.
    const parts = keys.split(/([\0-\x08\n-\x1f\x7f])/);
    for (let i = 0; i < parts.length; i += 2) {
      this.edit(this.line + parts[i]);
      const key = parts[i + 1];
      if (key === Key.ENTER) {
        this.send(`${this.line}\n`, '\r\n');
      } else if (key === Key.BACKSPACE || key === Key.CTRL_H) {
        this.edit(withoutLastGrapheme(this.line));
      } else if (key === Key.CTRL_W) {
        this.edit(withoutLastWord(this.line));
      } else if (key === Key.CTRL_U) {
        this.edit('');
      } else if (key === Key.CTRL_D) {
        this.send(this.line, '');
      } else if (key === Key.CTRL_C) {
        this.screen.end(this.line, '^C\r\n');
        this.forget();
        this.onInterrupt();
        return;
      } else if (key !== undefined) {
        this.edit(this.line + key);
      }
    }
  }

  // Stops taking keys: no game is left to read them.
  close() {
    this.screen.end(this.line, '');
    this.forget();
    this.reading = false;
  }

  // Takes keys again, for a new game on a clean screen, with nothing kept from before.
  open() {
    this.forget();
    this.screen.reset();
    this.reading = true;
  }

  // Writes the game's output. A line being typed stays below it, whole.
  print(bytes) {
    this.onOutput();
    this.screen.print(bytes, this.line);
  }

  // Makes line the line being typed, and the screen show it.
  edit(line) {
    if (line !== this.line) {
      this.line = line;
      this.screen.draw(line);
    }
  }

  // Hands text to the reader, the line typed so far ended by shown on the screen.
  send(text, shown) {
    this.screen.end(this.line, shown);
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

  // Whether nothing more will be read until keys come: a reader waits for
  // them, or none is left.
  quiet() {
    return this.wake !== null || !this.reading;
  }

  // Returns up to size bytes of what was sent: none at the end of the input.
  take(size) {
    const chunk = this.sent[0] ?? new Uint8Array(0);
    if (chunk.length <= size) {
      this.sent.shift();
      return chunk;
    }
    this.sent[0] = chunk.subarray(size);
    return chunk.subarray(0, size);
  }

  // Forgets what was typed and not read; a reader waiting is never woken.
  forget() {
    this.line = '';
    this.sent = [];
    this.wake = null;
  }
}
