// What the page does at its first paint, from a script the build inlines
// at the end of its body, so that nothing here waits for the page's own
// scripts: the game's screen (screen.js), as the build filled it, made the
// screen of the line discipline the game reads (play.js plays on it), and
// the keys typed on the page taken to it. The rest is the browser's own:
// the screen's text selected by a mouse, a finger or Shift with an arrow,
// Home or End, and copied; scrolled back by the wheel, a swipe, the scroll
// bar, Shift-PageUp and Shift-PageDown; an input method composing in the
// text box that takes the keys, its text shown where the line is typed.
import { Key, keysOf } from './keys.js';
import { LineDiscipline } from './line.js';
import { Screen } from './screen.js';

// Makes the page as tall as what the window shows of it: a phone's keyboard
// takes the lower part of the visual viewport, where the layout viewport
// (which 100% follows) is not resized.
function followViewport() {
  const shown = window.visualViewport?.height ?? window.innerHeight;
  document.documentElement.style.setProperty('--shown-height', `${shown}px`);
}
followViewport();
window.visualViewport?.addEventListener('resize', followViewport);

const box = document.getElementById('terminal');
const view = document.getElementById('screen');
const input = document.getElementById('keys');
const screen = new Screen(view);
const discipline = new LineDiscipline(screen);
// Made before any key is taken, the keys kept by the head included: a
// callback may need it.
const page = { interrupted: false, discipline, screen };
globalThis.velkaPage = page;
discipline.onLeave = () => document.getElementById('help').focus();
// Ctrl-C before the game has begun interrupts it when it begins, as at a
// terminal: nothing typed after it is read.
discipline.onInterrupt = () => {
  page.interrupted = true;
  discipline.close();
};
document.getElementById('status').textContent = 'Loading VELKA…';

// Brings the line into sight, and puts the text box on the cursor, where an
// input method shows what it offers: once a frame, whatever changed in it.
let following = false;
function follow() {
  if (following) {
    return;
  }
  following = true;
  requestAnimationFrame(() => {
    following = false;
    view.scrollTop = view.scrollHeight;
    const cursor = view.querySelector('.cursor').getBoundingClientRect();
    const at = box.getBoundingClientRect();
    input.style.left = `${Math.max(0, cursor.left - at.left)}px`;
    input.style.top = `${Math.max(0, Math.min(cursor.top, at.bottom - cursor.height) - at.top)}px`;
  });
}
screen.changed = follow;
new ResizeObserver(follow).observe(box);
view.scrollTop = view.scrollHeight;

// Gives the focus back to typing, the selection, if any, let go.
function type() {
  if (document.activeElement !== input) {
    document.getSelection().removeAllRanges();
    input.focus({ preventScroll: true });
  }
}
input.focus();

// Whether an event is the screen's to take: on its text box, or on the
// page while nothing has the focus (a click on the screen's text leaves
// the focus to the page while it selects).
function ours({ target }) {
  return target === input || target === document.body || target === document.documentElement;
}

// Extends the selection of the screen's text from the cursor, or from
// where it ends, by a Shift-arrow, Home or End, as in a document: the text
// box lets go of the focus, so that the browser copies the selection.
const selecting = {
  ArrowLeft: ['backward', 'character'], ArrowRight: ['forward', 'character'], ArrowUp: ['backward', 'line'],
  ArrowDown: ['forward', 'line'], Home: ['backward', 'lineboundary'], End: ['forward', 'lineboundary'],
};
function select([direction, granularity]) {
  const selection = document.getSelection();
  if (document.activeElement === input || selection.isCollapsed || !view.contains(selection.anchorNode)) {
    input.blur();
    const end = screen.typed.length > 0 ? screen.typed : screen.above;
    selection.setBaseAndExtent(end, end.length, end, end.length);
  }
  selection.modify('extend', direction, granularity);
}

// Keys the browser's own means take: selecting, copying, scrolling back.
// Returns whether it took the keydown event.
function browsers(event) {
  if (event.altKey || event.metaKey || !event.shiftKey) {
    return false;
  }
  if (event.ctrlKey) {
    if (event.code === 'KeyC') {
      document.execCommand('copy');
      return true;
    }
    return false;
  }
  if (event.key === 'PageUp' || event.key === 'PageDown') {
    view.scrollBy({ top: (event.key === 'PageUp' ? -0.9 : 0.9) * view.clientHeight });
    return true;
  }
  if (event.key in selecting) {
    select(selecting[event.key]);
    return true;
  }
  return false;
}

document.addEventListener('keydown', (event) => {
  if (!ours(event)) {
    return;
  }
  if (browsers(event)) {
    event.preventDefault();
    return;
  }
  const keys = keysOf(event);
  // Tab out of the text box moves the focus; Ctrl-C over text selected copies it, as the README says.
  const browsersOwn = (keys === Key.TAB && event.target !== input)
    || (keys === Key.CTRL_C && !document.getSelection().isCollapsed);
  if (keys === '' || browsersOwn) {
    return;
  }
  event.preventDefault();
  if (keys !== Key.ESCAPE) {
    type();
  }
  discipline.type(keys);
});
// Copied (by Ctrl-C, Ctrl-Shift-C or the context menu) while a game reads,
// the selection is let go, so that the next Ctrl-C interrupts, as at a
// terminal; once it has ended, the focus stays where it is ("Play again").
document.addEventListener('copy', () => {
  if (discipline.reading) {
    setTimeout(type, 0);
  }
});
document.addEventListener('paste', (event) => {
  if (ours(event)) {
    event.preventDefault();
    // Line ends as a terminal pastes them: as Enter.
    discipline.type(event.clipboardData.getData('text/plain').replace(/\r?\n/g, Key.ENTER));
  }
});
// A click or a tap that selects nothing gives the focus back to typing (on
// a phone, it brings up the keyboard).
box.addEventListener('click', () => {
  if (document.getSelection().isCollapsed) {
    type();
  }
});
// A right click where nothing is selected opens the text box's context
// menu, which pastes: the text box is put under the pointer for it.
box.addEventListener('contextmenu', (event) => {
  if (document.getSelection().isCollapsed) {
    const at = box.getBoundingClientRect();
    Object.assign(input.style, { left: `${event.clientX - at.left - 4}px`, top: `${event.clientY - at.top - 4}px` });
    input.classList.add('under-pointer');
    type();
    setTimeout(() => input.classList.remove('under-pointer'), 0);
  }
});

// Text a virtual keyboard puts into the text box, typed; the box is
// emptied. What an input method composes is shown where the line is typed,
// and typed once committed.
input.addEventListener('input', (event) => {
  if (event.isComposing || event.inputType.includes('Composition')) {
    return;
  }
  const keys = { insertLineBreak: Key.ENTER, deleteContentBackward: Key.BACKSPACE, deleteWordBackward: Key.CTRL_W }[event.inputType]
    ?? event.data ?? '';
  input.value = '';
  discipline.type(keys);
});
input.addEventListener('compositionupdate', (event) => screen.compose(event.data));
input.addEventListener('compositionend', (event) => {
  input.value = '';
  screen.compose('');
  discipline.type(event.data);
});

// The keys typed before this script ran, kept by the page's head, first.
document.removeEventListener('keydown', globalThis.velkaKeepTyped);
globalThis.velkaTypedEarly.forEach((keys) => discipline.type(keys));
delete globalThis.velkaTypedEarly;
delete globalThis.velkaKeepTyped;
