// The game's screen, the page's own, from its first paint (the build
// writes the game's first screen into it) to the end of every game, drawn
// as the line discipline's screen (line.js): plain text that the browser
// lays out, wraps, selects and scrolls, its control characters shown as
// marks (marks.js). It holds what the game wrote and
// the lines ended, 10,000 rows of it at most, then the line being typed,
// the text an input method is composing, and the cursor. changed() is
// called after each change, so that the page brings the line into sight.
import { marked } from './marks.js';

const keptRows = 10000; // line ends kept above the line, as a terminal's scrollback

export class Screen {
  // Takes the element that holds the game's first screen as its first
  // child, a text node, then the composed text's element and the cursor.
  constructor(element) {
    const document = element.ownerDocument;
    const first = element.firstChild;
    this.above = first?.nodeType === 3 ? first : element.insertBefore(document.createTextNode(''), first);
    this.typed = element.insertBefore(document.createTextNode(''), this.above.nextSibling);
    this.composed = element.querySelector('.composing');
    this.rows = this.above.data.split('\n').length - 1;
    this.built = this.above.data || null; // as the build wrote it: compared with what the game writes first
    this.game = ''; // what the game wrote first, until it is settled
    this.decoder = new TextDecoder();
    this.changed = () => {};
  }

  // Shows line, the line being typed.
  draw(line) {
    this.typed.data = marked(line);
    this.changed();
  }

  // Shows text, what an input method is composing, after the line.
  compose(text) {
    this.composed.textContent = text;
    this.changed();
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
      const typed = this.above.data.slice(this.built.length);
      this.above.data = '';
      this.rows = 0;
      this.add(this.game + typed);
      this.draw(line);
    }
    this.built = null;
    return same;
  }

  // Clears the screen, for a new game.
  reset() {
    this.above.data = '';
    this.rows = 0;
    this.built = null;
    this.draw('');
  }

  // Adds text above the line, keeping its last rows: the oldest are
  // dropped, so that a long session stays quick and its memory bounded.
  add(text) {
    const added = marked(text.replaceAll('\r\n', '\n'));
    this.above.appendData(added);
    for (let at = added.indexOf('\n'); at >= 0; at = added.indexOf('\n', at + 1)) {
      this.rows += 1;
    }
    if (this.rows > keptRows) {
      const { data } = this.above;
      let cut = 0;
      for (; this.rows > keptRows; this.rows -= 1) {
        cut = data.indexOf('\n', cut) + 1;
      }
      this.above.deleteData(0, cut);
    }
  }
}
