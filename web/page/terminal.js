// The terminal: xterm.js in the page's terminal box, fitted to it as the
// page's own screen is (fit.js), with the addons for the README's keys and
// touch, drawn on as the line discipline's screen (terminal-screen.js).
// Bundled apart from the game, which does not wait for it: the game plays
// on the page's own screen until this has come (handover.js).
import { Terminal } from '@xterm/xterm';
import { ClipboardKeys } from './clipboard.js';
import { fitTo, fontFamily } from './fit.js';
import { TerminalScreen } from './terminal-screen.js';
import { TouchScroll } from './touch.js';

// Opens the terminal in box, under the page's own screen (which goes once
// it has drawn: handover.js), and keeps it fitted. Returns it and the
// screen drawn on it. xterm.js's own screen reader mode drops text from a
// virtual keyboard (input events with no keys), so the page keeps a
// transcript instead. The cursor does not
// blink: nothing on the page moves without end.
export function openTerminal(box) {
  const terminal = new Terminal({ convertEol: true, scrollback: 10000, fontFamily });
  terminal.open(box);
  const fit = () => {
    const { size, rows, cols } = fitTo(box);
    terminal.options.fontSize = size;
    if (rows !== terminal.rows || cols !== terminal.cols) {
      terminal.resize(cols, rows);
    }
  };
  fit();
  new ResizeObserver(fit).observe(box);
  terminal.loadAddon(new TouchScroll());
  terminal.loadAddon(new ClipboardKeys());
  globalThis.terminal = terminal; // for the browser tests, and a curious console
  return { terminal, screen: new TerminalScreen(terminal) };
}
