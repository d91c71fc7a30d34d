// The terminal as the line discipline's screen (line.js): what the game
// writes and the line being typed, drawn by xterm.js. A line that is not
// the last one drawn with keys added is redrawn from where it began, so
// that the screen shows exactly what the game will read, however many
// cells each character took. Only mark, begins, hiddenLength and goto read
// xterm.js's buffer.

export class TerminalScreen {
  constructor(terminal) {
    this.terminal = terminal;
    this.start = null; // where the line's echo begins, once it has begun (mark)
    this.drawn = ''; // the line as last drawn, to add keys to it
    this.shown = Promise.resolve();
    this.waiting = 0; // steps in this.shown not yet on the screen
  }

  // Writes the game's output above line, the line being typed, which stays below it, whole.
  print(bytes, line) {
    this.drawn = line;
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

  // Shows line, the line being typed, in place of the line last drawn:
  // keys added to it are written as they are. Where the line's start has
  // scrolled out of sight, what of it is out of sight stays, and the rows
  // in sight are redrawn from the first of them.
  draw(line) {
    const old = this.drawn;
    this.drawn = line;
    if (old !== '' && line.startsWith(old)) {
      this.show(line.slice(old.length));
      return;
    }
    this.show(() => {
      if (old === '') {
        this.mark();
        return line;
      }
      const start = this.begins();
      const hidden = this.hiddenLength(old, start);
      return hidden === 0
        ? `${this.goto(start)}\x1b[J${line}`
        : `\x1b[H${line.slice(Math.min(hidden, line.length))}\x1b[J`; // written over, so the top row still continues the line
    });
  }

  // Ends the line being typed with text: what follows begins a new one.
  end(line, text) {
    this.drawn = '';
    this.show(() => {
      this.forget();
      return text;
    });
  }

  // Clears the screen, for a new game.
  reset() {
    this.drawn = '';
    this.show(() => {
      this.forget();
      return '\x1bc';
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

  // Forgets where the line began: it has ended.
  forget() {
    this.start?.marker.dispose();
    this.start = null;
  }
}
