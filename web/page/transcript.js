// The game's screens as text in a live region, for screen readers (the
// README says what they hear). Only the latest are kept, so that a long
// game does not grow the page.

const kept = 50;
const longest = 2000; // characters of a screen said; a longer one is cut, and says so

// Returns text, or its first characters and how many more were left out.
function cut(text) {
  if (text.length <= longest) {
    return text;
  }
  const end = /[\uD800-\uDBFF]/.test(text[longest - 1]) ? longest - 1 : longest; // a pair kept whole
  return `${text.slice(0, end)}… (${(text.length - end).toLocaleString('en')} more characters left out)`;
}

// What is said of text the game wrote: its lines that are not blank, cut
// if long; '' if there are none.
export function said(text) {
  const lines = text.split('\n').filter((line) => line.trim() !== '').join('\n');
  return lines === '' ? '' : cut(lines);
}

export class Transcript {
  // Takes the element that says the screens, and the text of the screen
  // it says already (the page's first screen, as built), if any.
  constructor(element, already = null) {
    this.element = element;
    this.decoder = new TextDecoder();
    this.pending = '';
    this.already = already;
  }

  // Takes bytes the game wrote.
  write(bytes) {
    this.pending += this.decoder.decode(bytes, { stream: true });
  }

  // Says what was written since the last time, as one screen; the first
  // time, less the screen said already where it begins with it, or in its
  // place.
  flush() {
    if (this.already !== null) {
      if (this.pending.startsWith(this.already)) {
        this.pending = this.pending.slice(this.already.length);
      } else {
        this.element.replaceChildren();
      }
      this.already = null;
    }
    const text = said(this.pending);
    this.pending = '';
    if (text === '') {
      return;
    }
    const screen = document.createElement('p');
    screen.textContent = text;
    this.element.append(screen);
    while (this.element.childElementCount > kept) {
      this.element.firstElementChild.remove();
    }
  }

  // Forgets every screen, for a new game.
  clear() {
    this.pending = '';
    this.already = null;
    this.element.replaceChildren();
  }
}
