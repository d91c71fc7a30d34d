// The page's line discipline drawn on xterm.js's own terminal, without a browser
// (@xterm/headless): what the screen shows of an edited line must be what
// the game is sent, however many cells each character takes, wherever the
// line wraps and whatever the game writes meanwhile.
//   node --test keyboard.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import headless from '@xterm/headless';
import { LineDiscipline, withoutLastGrapheme } from '../page/line.js';
import { TerminalScreen } from '../page/terminal-screen.js';
import { Key } from '../page/keys.js';
import { screenText } from '../harness/page.mjs';

const { Terminal } = headless;
const { BACKSPACE: BS, CTRL_C, CTRL_D, CTRL_H, CTRL_U, ENTER, ESCAPE } = Key;
const decoder = new TextDecoder();

// A terminal of cols columns with a keyboard on it, the prompt already shown.
async function typing(prompt = 'Name: ', cols = 40, scrollback = 1000) {
  const terminal = new Terminal({ cols, rows: 10, scrollback, allowProposedApi: true, convertEol: true });
  const keyboard = new LineDiscipline(new TerminalScreen(terminal));
  keyboard.print(prompt);
  await keyboard.screen.settled();
  return { terminal, keyboard };
}

// The terminal's text, as shown.
function screen(terminal) {
  return screenText(terminal.buffer.active);
}

// All the keyboard has sent, as text.
function sent(keyboard) {
  return keyboard.sent.map((chunk) => decoder.decode(chunk)).join('');
}

test('a grapheme is rubbed out whole: letters, accents, wide characters, emoji sequences', () => {
  const cases = [
    ['Ann', 'An'],
    ['A山', 'A'],
    ['Ae\u0301', 'A'],
    ['A👩‍💻', 'A'],
    ['A🇫🇮', 'A'],
    ['', ''],
  ];
  for (const [text, left] of cases) {
    assert.equal(withoutLastGrapheme(text), left, text);
  }
});

// Keys typed at Name: , one keystroke at a time, and then Enter: the line
// on the screen and what the game reads.
test('the screen shows what the game reads, after every kind of edit', async () => {
  const long = 'x'.repeat(100);
  const wide = '山'.repeat(25); // 50 cells, a wide one at the end of a row
  const cases = [
    { keys: ['A', '山', BS, 'B'], line: 'AB' },
    { keys: ['A', 'e\u0301', BS, 'x'], line: 'Ax' },
    { keys: ['A', 'e', '\u0301', BS, 'x'], line: 'Ax' },
    { keys: ['A', '👩‍💻', BS, 'B'], line: 'AB' },
    { keys: ['Bob', CTRL_H, CTRL_H, 'x'], line: 'Bx' },
    { keys: ['Bob', CTRL_U, 'Ann'], line: 'Ann' },
    { keys: ['Bob Lee Roy', CTRL_U, 'Ann'], line: 'Ann' },
    { keys: [BS, BS, 'Ann'], line: 'Ann' },
    { keys: ['Jo', '\t', 'Ann'], line: 'Jo\tAnn', shown: 'Jo        Ann' }, // to column 16
    { keys: [long, ...BS.repeat(70)], line: 'x'.repeat(30) },
    { keys: [long, CTRL_U, 'Ann'], line: 'Ann' },
    { keys: [wide, BS, BS, 'B'], line: `${'山'.repeat(23)}B` },
    { keys: [`A${BS}B`], line: 'B' },
    { keys: ['Ann', BS, 'x'], line: 'Anx', above: 30 }, // the screen has scrolled
    { keys: [long, BS], line: 'x'.repeat(99), above: 30 },
    // Arrows, Home, Shift-Tab, Alt with a key: sequences that begin with
    // Escape, none of them an edit or Escape itself.
    { keys: ['Ann', '\x1b[D', '\x1b[A', '\x1b[H', '\x1bOH', '\x1b[Z', '\x1bx'], line: 'Ann' },
  ];
  for (const { keys, line, shown = line, above = 0 } of cases) {
    const { terminal, keyboard } = await typing(`${'\n'.repeat(above)}Name: `);
    let left = 0;
    keyboard.onLeave = () => { left += 1; };
    for (const key of keys) {
      keyboard.type(key);
    }
    await keyboard.screen.settled();
    assert.equal(screen(terminal), `${'\n'.repeat(above)}Name: ${shown}`, JSON.stringify(keys));
    assert.equal(left, 0, `${JSON.stringify(keys)} left the terminal`);
    keyboard.type(ENTER);
    assert.equal(sent(keyboard), `${line}\n`, JSON.stringify(keys));
  }
});

// The game writes while a line is being typed (it answers lines typed
// ahead): its text comes first, the line stays below it, whole and editable.
test('a line being typed stays below what the game writes', async () => {
  const { terminal, keyboard } = await typing('Select: ', 20);
  keyboard.type('1\r');
  keyboard.type('An');
  keyboard.print('\n\nName: ');
  keyboard.print('more than a row of text\nSelect: ');
  keyboard.type(`${BS}na`);
  await keyboard.screen.settled();
  assert.equal(screen(terminal), 'Select: 1\n\n\nName: more than a row of text\nSelect: Ana');
  keyboard.type('\r');
  assert.equal(sent(keyboard), '1\nAna\n');
});

test('Ctrl-D sends the line as it is, and on an empty line ends the input', async () => {
  const { terminal, keyboard } = await typing();
  keyboard.type(`An${CTRL_D}`);
  keyboard.type(CTRL_D);
  await keyboard.screen.settled();
  assert.deepEqual(keyboard.sent.map((chunk) => decoder.decode(chunk)), ['An', '']);
  assert.equal(screen(terminal), 'Name: An');
});

test('Ctrl-C forgets what was typed, says ^C and interrupts; Escape leaves', async () => {
  const { terminal, keyboard } = await typing();
  const calls = [];
  keyboard.onInterrupt = () => calls.push('interrupt');
  keyboard.onLeave = () => calls.push('leave');
  keyboard.type('Ann\r');
  keyboard.type('Bo');
  keyboard.type(CTRL_C);
  keyboard.type(ESCAPE);
  await keyboard.screen.settled();
  assert.deepEqual(calls, ['interrupt', 'leave']);
  assert.deepEqual(keyboard.sent, []);
  assert.equal(keyboard.line, '');
  assert.equal(screen(terminal), 'Name: Ann\nBo^C');
});

// As at a terminal, a read takes at most one line.
test('lines typed before the game reads wait for it, read a line at most at a time', async () => {
  const { keyboard } = await typing();
  keyboard.type('1\r');
  keyboard.type('Ann 7\r');
  assert.equal(keyboard.ready(), undefined, 'something waits already');
  assert.equal(decoder.decode(keyboard.take(3)), '1\n');
  assert.equal(decoder.decode(keyboard.take(3)), 'Ann');
  assert.equal(decoder.decode(keyboard.take(100)), ' 7\n');
  let woken = false;
  keyboard.ready().then(() => { woken = true; });
  keyboard.type('7\r');
  await keyboard.screen.settled();
  assert.ok(woken, 'the reader is woken by a line');
});

// A line taller than the terminal, its start scrolled out of sight: an edit
// redraws only the rows still in sight, so the whole buffer shows the line
// once, as the game will read it.
test('a line taller than the terminal is edited without showing it twice', async () => {
  const cases = [
    { keys: ['x'.repeat(1500), BS.repeat(5)], line: 'x'.repeat(1495) },
    { keys: ['x'.repeat(1500), BS.repeat(5), 'yz'], line: `${'x'.repeat(1495)}yz` },
    { keys: ['x'.repeat(450), '山'.repeat(100), BS.repeat(3)], line: `${'x'.repeat(450)}${'山'.repeat(97)}` },
  ];
  for (const { keys, line } of cases) {
    const { terminal, keyboard } = await typing('Name: ', 40);
    for (const key of keys) {
      keyboard.type(key);
    }
    await keyboard.screen.settled();
    assert.equal(screen(terminal), `Name: ${line}`, `${line.length} characters`);
    keyboard.type(ENTER);
    assert.equal(sent(keyboard), `${line}\n`);
  }
});

// The game writes (it answers a line typed ahead) while a line taller than
// the terminal is typed: the rows in sight give way to its text, the line
// follows whole, and what had scrolled away stays, as at a terminal.
test('the game writes while the start of the line is out of sight', async () => {
  const { terminal, keyboard } = await typing('Select: ', 40);
  keyboard.type('1\r');
  keyboard.type('x'.repeat(500)); // 13 rows, in a terminal of 10
  keyboard.print(`${'\n'.repeat(8)}Name: `);
  await keyboard.screen.settled();
  assert.equal(screen(terminal), `Select: 1\n${'x'.repeat(120)}${'\n'.repeat(9)}Name: ${'x'.repeat(500)}`);
  keyboard.type(ENTER);
  assert.equal(sent(keyboard), `1\n${'x'.repeat(500)}\n`);
});

// Where the line begins moves when the terminal re-wraps its lines (a phone
// turned, a window narrowed) or drops its oldest (its scrollback full): an
// edit then still leaves the prompt and the line as the game will read them.
test('the line keeps its place when the terminal re-wraps or drops lines', async () => {
  const name = 'Bartholomew'.repeat(7); // two rows at 68 columns, three at 36
  {
    // A name logged in before wraps above: one row more once turned.
    const { terminal, keyboard } = await typing(`Name: ${name}\nSelect: 1\nName: `, 68);
    keyboard.type(name);
    await keyboard.screen.settled();
    terminal.resize(36, 10);
    keyboard.type(BS.repeat(4));
    await keyboard.screen.settled();
    assert.equal(screen(terminal), `Name: ${name}\nSelect: 1\nName: ${name.slice(0, -4)}`, 'turned');
    keyboard.type(ENTER);
    assert.equal(sent(keyboard), `${name.slice(0, -4)}\n`);
  }
  {
    // Ten rows in sight and five kept above them: the 40 lines before the
    // prompt fill them, and each row the name wraps onto drops one more.
    const lines = Array.from({ length: 40 }, (_, i) => `line ${i}`);
    const { terminal, keyboard } = await typing(`${lines.join('\n')}\nName: `, 40, 5);
    keyboard.type('x'.repeat(80));
    keyboard.type(BS.repeat(68));
    await keyboard.screen.settled();
    assert.equal(screen(terminal), `${lines.slice(28).join('\n')}\nName: ${'x'.repeat(12)}`, 'scrollback full');
    keyboard.type(ENTER);
    assert.equal(sent(keyboard), `${'x'.repeat(12)}\n`);
  }
});

// A line longer than the whole buffer (a huge paste with the scrollback
// full) has had its first row dropped: Backspace and more keys still edit
// it, the rows kept show its end, and the game reads it whole. In 15 rows
// of 40 columns, after 40 lines, the lengths where the line's start is
// first lost and where it is lost again.
test('a line whose first row the scrollback dropped is still edited', async () => {
  const lines = Array.from({ length: 40 }, (_, i) => `line ${i}`);
  for (let length = 640; length <= 800; length += 1) {
    const { terminal, keyboard } = await typing(`${lines.join('\n')}\nName: `, 40, 5);
    keyboard.type('x'.repeat(length));
    keyboard.type(BS);
    keyboard.type('yz');
    await keyboard.screen.settled();
    const rows = screen(terminal);
    assert.match(rows, /^x+yz$/, `${length} characters`);
    assert.ok(rows.length >= 560, `${length} characters: ${rows.length} shown`);
    keyboard.type(ENTER);
    assert.equal(sent(keyboard), `${'x'.repeat(length - 1)}yz\n`, `${length} characters`);
  }
});

// With no game left to read them, keys are neither echoed nor kept; a new
// game starts with nothing typed before it.
test('a stopped keyboard echoes and keeps nothing, and starts afresh', async () => {
  const { terminal, keyboard } = await typing('Select: ');
  keyboard.type('7');
  keyboard.close();
  keyboard.type(`hello${ENTER}`);
  await keyboard.screen.settled();
  assert.equal(screen(terminal), 'Select: 7');
  assert.deepEqual(keyboard.sent, []);
  keyboard.open();
  keyboard.type(`2${ENTER}`);
  assert.equal(sent(keyboard), '2\n');
});
