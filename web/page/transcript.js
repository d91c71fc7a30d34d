// The game's screens as text in a live region, for screen readers (the
// README says what they hear), control characters as the screen shows
// them (marks.js). Only the latest are kept, so that a long game does not
// grow the page.
import { marked } from './marks.js';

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
  const lines = marked(text).split('\n').filter((line) => line.trim() !== '').join('\n');
  return lines === '' ? '' : cut(lines);
}

export class Transcript {
  // Takes the element that says the screens: it may say the page's first
  // screen already, as built (see settle).
  constructor(element) {
    this.element = element;
    this.decoder = new TextDecoder();
    this.pending = '';
  }

  // Takes bytes the game wrote.
  write(bytes) {
    this.pending += this.decoder.decode(bytes, { stream: true });
  }

  // Takes what was written so far as the game's first screen: same says
  // whether it is the one the page says already, which is then not said
  // again; else it is said in its place.
  settle(same) {
    if (same) {
      this.pending = '';
    } else {
      this.element.replaceChildren();
    }
  }

  // Says what was written since the last time, as one screen.
  flush() {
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
    this.element.replaceChildren();
  }
}
