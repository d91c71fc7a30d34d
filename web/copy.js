// Ctrl-C over a selection, as the README's key table says: an xterm.js
// addon that takes the key before the terminal does.
export class CopyOnCtrlC {
  activate(terminal) {
    this.terminal = terminal;
    terminal.attachCustomKeyEventHandler((event) => this.handle(event));
  }

  // Lets every key through again.
  dispose() {
    this.terminal?.attachCustomKeyEventHandler(() => true);
  }

  // Copies the selection and clears it on Ctrl-C. Returns false for a key
  // the terminal must not take.
  handle(event) {
    const ctrlC = event.ctrlKey && !event.altKey && !event.metaKey && event.code === 'KeyC';
    if (!ctrlC || !this.terminal.hasSelection()) {
      return true;
    }
    if (event.type === 'keydown') {
      const text = this.terminal.getSelection();
      // The clipboard's own interface is there only on secure pages (https,
      // or this machine); elsewhere the browser's copy command takes the
      // selection, which xterm.js hands it.
      if (navigator.clipboard) {
        navigator.clipboard.writeText(text).catch(() => document.execCommand('copy'));
      } else {
        document.execCommand('copy');
      }
      this.terminal.clearSelection();
    }
    return false;
  }
}
