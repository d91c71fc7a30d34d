// Keys typed before the terminal is there, from the page's first paint:
// the script in the page's head (head.js) keeps their events, and the terminal's
// keyboard takes them over as the bytes a terminal would have sent, as a
// terminal keeps what is typed before a program reads it.
import { Key } from './keys.js';

const controls = { KeyC: Key.CTRL_C, KeyD: Key.CTRL_D, KeyH: Key.CTRL_H, KeyU: Key.CTRL_U };

// The bytes a terminal would send for a key pressed on the page itself;
// none for one that something on the page took.
function bytesOf(event) {
  const target = event.target;
  const taken = target instanceof HTMLElement
    && (target.isContentEditable || /^(INPUT|TEXTAREA|BUTTON|SELECT)$/.test(target.tagName));
  if (taken || event.altKey || event.metaKey || event.isComposing) {
    return '';
  }
  if (event.ctrlKey) {
    return controls[event.code] ?? '';
  }
  if (event.key === 'Enter') {
    return Key.ENTER;
  }
  if (event.key === 'Backspace') {
    return Key.BACKSPACE;
  }
  return [...event.key].length === 1 ? event.key : '';
}

// Stops keeping keys. Returns those kept, in the order typed.
export function takeEarlyKeys() {
  document.removeEventListener('keydown', globalThis.velkaKeepTyped);
  const events = globalThis.velkaTypedEarly ?? [];
  delete globalThis.velkaTypedEarly;
  delete globalThis.velkaKeepTyped;
  return events.map(bytesOf).join('');
}
