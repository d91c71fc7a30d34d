// Keys typed before the terminal is there, from the page's first paint:
// kept, as a terminal keeps what is typed before a program reads it, and
// handed to the terminal's keyboard once it takes over. Loaded before the
// page's other modules, and needing none of theirs.
import { Key } from './keys.js';

const early = [];
const controls = { KeyC: Key.CTRL_C, KeyD: Key.CTRL_D, KeyH: Key.CTRL_H, KeyU: Key.CTRL_U };

// The bytes a terminal would send for a key pressed on the page itself.
function bytesOf(event) {
  if (event.altKey || event.metaKey || event.isComposing) {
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

// Keeps a key pressed with nothing on the page to take it.
function keep(event) {
  const target = event.target;
  if (target instanceof HTMLElement && (target.isContentEditable || /^(INPUT|TEXTAREA|BUTTON)$/.test(target.tagName))) {
    return;
  }
  early.push(bytesOf(event));
}

document.addEventListener('keydown', keep);

// Stops keeping keys. Returns those kept, in the order typed.
export function takeEarlyKeys() {
  document.removeEventListener('keydown', keep);
  return early.splice(0).join('');
}
