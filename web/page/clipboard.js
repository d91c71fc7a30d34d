// Ctrl-C over a selection, and Ctrl-V, as the README's key table says: an
// xterm.js addon that takes the keys before the terminal does.
export class ClipboardKeys {
  activate(terminal) {
    this.terminal = terminal;
    this.active = true;
    terminal.attachCustomKeyEventHandler((event) => !this.active || this.handle(event));
  }

  // Lets the keys through again. The terminal has one slot for such a
  // handler: whatever has been put in it since stays there.
  dispose() {
    this.active = false;
  }

  // Copies the selection and clears it on Ctrl-C; leaves Ctrl-V to the
  // browser. Returns false for a key the terminal must not take.
  handle(event) {
    const ctrl = event.ctrlKey && !event.altKey && !event.metaKey;
    if (ctrl && !event.shiftKey && event.code === 'KeyV') {
      return false; // not ^V: the browser pastes, and the terminal takes that as typed
    }
    if (!ctrl || event.code !== 'KeyC' || !this.terminal.hasSelection()) {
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
