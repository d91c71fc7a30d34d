// The page's own screen, as the line discipline's screen (line.js) until
// the terminal takes over: plain text in the rows and columns the terminal
// will have (fit.js), the last rows in sight as a terminal scrolls. It
// shows the game's first screen from the first paint, as the build put it
// into the page, and the whole game if the terminal never comes: the
// game's output, the lines typed and the line being typed.

const keptRows = 1000; // rows kept above the line, as a terminal's scrollback

export class FirstScreen {
  // Takes the element that holds the game's first screen as its first
  // child, a text node, and the cursor after it.
  constructor(element) {
    this.element = element;
    const first = element.firstChild;
    this.text = first?.nodeType === 3 ? first : element.insertBefore(element.ownerDocument.createTextNode(''), first);
    this.above = this.text.data; // what is shown above the line being typed
    this.built = this.above || null; // as the build wrote it: compared with what the game writes first
    this.game = ''; // what the game wrote first, until it is settled
    this.decoder = new TextDecoder();
  }

  // Sets the font and the size the terminal will have: fitted is fitTo's.
  fit({ size, cell, rows, cols }) {
    Object.assign(this.element.style, {
      fontSize: `${size}px`, lineHeight: `${cell.height}px`,
      width: `${cols * cell.width}px`, height: `${rows * cell.height}px`,
    });
    this.element.scrollTop = this.element.scrollHeight;
  }

  // Shows line, the line being typed, below what is above it.
  draw(line) {
    this.text.data = this.above + line;
    this.element.scrollTop = this.element.scrollHeight;
  }

  // Ends the line being typed with text.
  end(line, text) {
    this.add(line + text);
    this.draw('');
  }

  // Shows what the game wrote above line; while it may be the first screen
  // the build put into the page, it is kept until settle().
  print(bytes, line) {
    const text = typeof bytes === 'string' ? bytes : this.decoder.decode(bytes, { stream: true });
    if (this.built === null) {
      this.add(text);
    } else {
      this.game += text;
    }
    this.draw(line);
  }

  // Takes what the game wrote so far as its first screen, line being
  // typed: the game reads, or has ended. Where it is not what the build put
  // into the page (a page built before its module), it takes that one's
  // place, the lines typed since kept below it. Returns whether it was the
  // one built, the first time; null after.
  settle(line) {
    if (this.built === null) {
      return null;
    }
    const same = this.game === this.built;
    if (!same) {
      this.above = this.game + this.above.slice(this.built.length);
      this.draw(line);
    }
    this.built = null;
    return same;
  }

  // Clears the screen, for a new game.
  reset() {
    this.above = '';
    this.built = null;
    this.draw('');
  }

  // Adds text above the line, as a terminal shows it, keeping its last rows.
  add(text) {
    this.above += text.replaceAll('\r\n', '\n');
    const rows = this.above.split('\n');
    if (rows.length > keptRows) {
      this.above = rows.slice(-keptRows).join('\n');
    }
  }

  // What the screen shows above the line being typed.
  shown() {
    return this.above;
  }
}
