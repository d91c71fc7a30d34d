// The game's screens as text in a live region, for screen readers (the
// README says what they hear). Only the latest are kept, so that a long
// game does not grow the page.

const kept = 50;

export class Transcript {
  constructor(element) {
    this.element = element;
    this.decoder = new TextDecoder();
    this.pending = '';
  }

  // Takes bytes the game wrote.
  write(bytes) {
    this.pending += this.decoder.decode(bytes, { stream: true });
  }

  // Says what was written since the last time, as one screen.
  flush() {
    const text = this.pending.split('\n').filter((line) => line.trim() !== '').join('\n');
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
