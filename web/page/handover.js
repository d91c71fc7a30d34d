// The terminal's taking over from the page's own screen (first-screen.js),
// all of it here: at a moment the game is not writing (it waits for keys,
// or has ended), the terminal is handed what the page's screen shows,
// then the line being typed, from the line discipline; the keys go to
// the terminal from then on, and the page's screen goes once the terminal
// has drawn what it showed, so that no frame shows neither.

// Has terminal ({ terminal, screen }, from terminal.js) take over from the
// page's screen of page (boot.js), and help have the focus when Escape
// leaves the terminal.
export function handOver(page, { terminal, screen }, help) {
  const { discipline } = page;
  const focused = page.letGo();
  screen.print(page.screen.shown(), '');
  discipline.screen = screen;
  discipline.redraw();
  terminal.onData((keys) => discipline.type(keys));
  discipline.onLeave = () => {
    terminal.blur();
    help.focus();
  };
  if (focused) {
    terminal.focus();
  }
  screen.settled().then(() => requestAnimationFrame(() => page.screen.element.remove()));
}
