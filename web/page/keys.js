// The keys a terminal sends and the page's line discipline acts on, each
// named once, for the page and its tests alike.
export const Key = Object.freeze({
  ENTER: '\r',
  TAB: '\t',
  BACKSPACE: '\x7f',
  CTRL_H: '\b', // what Ctrl-Backspace sends: a rub-out too
  CTRL_U: '\x15',
  CTRL_D: '\x04',
  CTRL_C: '\x03',
  ESCAPE: '\x1b', // alone; it also begins the sequences of arrows and other keys
});
