// The keys a terminal sends and the page's line discipline acts on, each
// named once, for the page and its tests alike; and which a keystroke sends.
export const Key = Object.freeze({
  ENTER: '\r',
  TAB: '\t',
  BACKSPACE: '\x7f',
  CTRL_H: '\b', // a rub-out too
  CTRL_W: '\x17', // what Ctrl-Backspace sends: the last word rubbed out
  CTRL_U: '\x15',
  CTRL_D: '\x04',
  CTRL_C: '\x03',
  ESCAPE: '\x1b', // alone; it also begins the sequences of arrows and other keys
});

const controls = { KeyC: Key.CTRL_C, KeyD: Key.CTRL_D, KeyH: Key.CTRL_H, KeyU: Key.CTRL_U, Backspace: Key.CTRL_W };
const named = { Enter: Key.ENTER, Backspace: Key.BACKSPACE, Escape: Key.ESCAPE, Tab: Key.TAB };

// The keys a keystroke sends, as at a terminal; '' for one left to the
// browser or to an input method: with Alt or Meta, Shift with Ctrl or Tab,
// and any key while a text is composed (WebKit sends the Enter that commits
// it after compositionend, with the key code 229 all such keys have).
export function keysOf(event) {
  if (event.altKey || event.metaKey || event.isComposing || event.keyCode === 229) {
    return '';
  }
  if (event.ctrlKey) {
    return event.shiftKey ? '' : controls[event.code] ?? '';
  }
  if (event.key === 'Tab' && event.shiftKey) {
    return '';
  }
  return named[event.key] ?? ([...event.key].length === 1 ? event.key : '');
}
