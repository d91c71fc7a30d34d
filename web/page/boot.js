// What the page does at its first paint, from a script the build inlines
// at the end of its body, so that nothing here waits for the page's own
// scripts: it fits the page's own screen, which holds the game's first
// screen as the build put it there, to the window, and echoes the keys
// typed on it through the line discipline the game reads (play.js plays
// on it, and the terminal takes it over: handover.js).
import { FirstScreen } from './first-screen.js';
import { fitTo } from './fit.js';
import { Key } from './keys.js';
import { LineDiscipline } from './line.js';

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
const screen = new FirstScreen(document.getElementById('first-screen'));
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
const fitted = new ResizeObserver(() => screen.fit(fitTo(box)));
fitted.observe(box);
screen.fit(fitTo(box));
document.getElementById('status').textContent = 'Loading VELKA…';

// Where a phone's keyboard and a screen reader type: a text box over the
// first screen, as xterm.js has one over the terminal.
const input = document.createElement('textarea');
input.id = 'first-keys';
input.setAttribute('aria-label', 'Terminal input');
Object.assign(input, { autocapitalize: 'off', autocomplete: 'off', spellcheck: false });
box.append(input);
input.focus();

const controls = { KeyC: Key.CTRL_C, KeyD: Key.CTRL_D, KeyH: Key.CTRL_H, KeyU: Key.CTRL_U };
const named = { Enter: Key.ENTER, Backspace: Key.BACKSPACE, Escape: Key.ESCAPE };

// Whether an event is the first screen's to take: on its text box, or on
// the page while nothing has the focus (before the text box has it).
function ours({ target }) {
  return target === input || target === document.body || target === document.documentElement;
}

// The bytes a terminal would send for a key; none for one the browser acts
// on (Ctrl-V pastes) or that another control takes. Tab is typed in the
// first screen's text box, and moves the focus elsewhere on the page.
function bytesOf(event) {
  if (!ours(event) || event.altKey || event.metaKey || event.isComposing) {
    return '';
  }
  if (event.ctrlKey) {
    // Ctrl-C over text of the page selected copies it, as the README says.
    const copies = event.code === 'KeyC' && !document.getSelection().isCollapsed;
    return copies ? '' : controls[event.code] ?? '';
  }
  if (event.key === 'Tab') {
    return event.target === input && !event.shiftKey ? Key.TAB : '';
  }
  return named[event.key] ?? ([...event.key].length === 1 ? event.key : '');
}

// Text a virtual keyboard puts into the text box, typed; the box is emptied.
function inputOf(event) {
  if (event.isComposing) {
    return;
  }
  const keys = { insertLineBreak: Key.ENTER, deleteContentBackward: Key.BACKSPACE }[event.inputType] ?? event.data ?? '';
  input.value = '';
  discipline.type(keys);
}

const listeners = [
  [document, 'keydown', (event) => {
    const keys = bytesOf(event);
    if (keys !== '') {
      event.preventDefault();
      discipline.type(keys);
    }
  }],
  [document, 'paste', (event) => {
    if (ours(event)) {
      event.preventDefault();
      // Line ends as xterm.js pastes them: as Enter.
      discipline.type(event.clipboardData.getData('text/plain').replace(/\r?\n/g, Key.ENTER));
    }
  }],
  [input, 'input', inputOf],
  [input, 'compositionend', (event) => { input.value = ''; discipline.type(event.data); }],
  // The text box lies over the screen: its wheel scrolls the screen back.
  [input, 'wheel', (event) => { screen.element.scrollTop += event.deltaY; }],
];
listeners.forEach(([target, type, listener]) => target.addEventListener(type, listener));
// The keys typed before this script ran, kept by the page's head, first.
document.removeEventListener('keydown', globalThis.velkaKeepTyped);
globalThis.velkaTypedEarly.forEach((event) => discipline.type(bytesOf(event)));
delete globalThis.velkaTypedEarly;
delete globalThis.velkaKeepTyped;

// Leaves the keys to the terminal, and its size too. Returns whether the
// first screen's text box had the focus, or nothing had it: the terminal
// then takes it.
page.letGo = () => {
  const focused = document.activeElement === input || document.activeElement === document.body;
  listeners.forEach(([target, type, listener]) => target.removeEventListener(type, listener));
  fitted.disconnect();
  input.remove();
  return focused;
};
