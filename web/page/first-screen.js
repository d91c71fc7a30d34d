// The game's first screen, which the build put into the page from the
// game's own module, as the line discipline's screen (line.js) until the
// terminal takes over: keys typed are drawn on it as the terminal would
// draw them, in the rows and columns the terminal will have (fit.js), and
// what the game writes meanwhile is kept to be compared with it, not drawn.

export class FirstScreen {
  constructor(element) {
    this.element = element;
    this.text = element.firstChild ?? element.appendChild(document.createTextNode(''));
    this.built = this.text.data; // the game's first screen, as the build wrote it
    this.shown = this.built; // what is shown above the line being typed
    this.line = '';
    this.game = [];
    const cursor = document.createElement('span');
    cursor.className = 'cursor';
    cursor.textContent = ' ';
    element.append(cursor);
  }

  // Sets the font and the size the terminal will have: fitted is fitTo's.
  fit({ size, cell, rows, cols }) {
    Object.assign(this.element.style, {
      fontSize: `${size}px`, lineHeight: `${cell.height}px`,
      width: `${cols * cell.width}px`, height: `${rows * cell.height}px`,
    });
    this.draw();
  }

  echo(text) {
    this.line += text;
    this.draw();
  }

  edit(old, line) {
    this.line = line;
    this.draw();
  }

  // Writes text, which ends the line being typed.
  write(text) {
    this.shown += this.line + text.replaceAll('\r\n', '\n');
    this.line = '';
    this.draw();
  }

  // Keeps what the game wrote.
  print(bytes) {
    this.game.push(bytes);
  }

  forget() {}

  // What the game wrote so far, as text.
  written() {
    const decoder = new TextDecoder();
    return this.game.map((bytes) => decoder.decode(bytes, { stream: true })).join('') + decoder.decode();
  }

  // Shows the text and the line, the last rows in sight, as a terminal scrolls.
  draw() {
    this.text.data = this.shown + this.line;
    this.element.scrollTop = this.element.scrollHeight;
  }
}
