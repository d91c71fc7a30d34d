// A finger dragged over the terminal scrolls it through what the game
// wrote, as a drag scrolls a page on a phone: an xterm.js addon, for
// xterm.js 6.0.0 scrolls only by wheel and scroll bar. Its tracker has the
// fault mended after 6.0.0: with a version that scrolls on touch itself,
// this addon goes, or both would scroll.
export class TouchScroll {
  activate(terminal) {
    this.terminal = terminal;
    this.last = null;
    this.moved = 0; // pixels dragged and not yet scrolled
    const element = terminal.element;
    const listen = (type, handler) => {
      element.addEventListener(type, handler, { passive: true });
      return () => element.removeEventListener(type, handler);
    };
    this.releases = [
      listen('touchstart', (event) => this.begin(event)),
      listen('touchmove', (event) => this.move(event)),
      listen('touchend', () => { this.last = null; }),
      listen('touchcancel', () => { this.last = null; }),
    ];
  }

  dispose() {
    this.releases?.forEach((release) => release());
  }

  // Takes where one finger touched.
  begin(event) {
    this.last = event.touches.length === 1 ? event.touches[0].clientY : null;
    this.moved = 0;
  }

  // Scrolls a row for each row's height the finger went.
  move(event) {
    if (this.last === null || event.touches.length !== 1) {
      return;
    }
    const y = event.touches[0].clientY;
    this.moved += y - this.last;
    this.last = y;
    const rowHeight = this.terminal.element.clientHeight / this.terminal.rows;
    const rows = Math.trunc(this.moved / rowHeight);
    if (rows !== 0) {
      this.moved -= rows * rowHeight;
      this.terminal.scrollLines(-rows); // a finger going down shows what is above
    }
  }
}
