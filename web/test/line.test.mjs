// The page's line discipline (line.js) drawn on both its screens, without
// a browser: on xterm.js's own terminal (@xterm/headless) and on the page's
// own screen (first-screen.js, in a stand-in for its element). What each
// screen shows of an edited line must be what the game is sent, however
// many cells each character takes, wherever the line wraps and whatever
// the game writes meanwhile; and the two screens must show the same.
//   node --test line.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import headless from '@xterm/headless';
import { LineDiscipline, withoutLastGrapheme } from '../page/line.js';
import { FirstScreen } from '../page/first-screen.js';
import { TerminalScreen } from '../page/terminal-screen.js';
import { Key } from '../page/keys.js';
import { screenText } from '../harness/page.mjs';

const { Terminal } = headless;
const { BACKSPACE: BS, CTRL_C, CTRL_D, CTRL_H, CTRL_U, ENTER, ESCAPE } = Key;
const decoder = new TextDecoder();

// Text as a terminal shows it: tabs as blanks to the next stop of 8 (the
// test's own reckoning), no blanks at the ends of lines.
function asShown(text) {
  return text.split('\n').map((line) => line.replace(/[^\t\n]*\t/g,
    (run) => run.slice(0, -1).padEnd((Math.floor((run.length - 1) / 8) + 1) * 8)).trimEnd()).join('\n');
}

// The two screens, each made with cols columns, the text it shows, and a
// wait until it shows all it was handed.
const screens = {
  terminal(cols, scrollback = 1000) {
    const terminal = new Terminal({ cols, rows: 10, scrollback, allowProposedApi: true, convertEol: true });
    const screen = new TerminalScreen(terminal);
    return { screen, terminal, text: () => screenText(terminal.buffer.active), settled: () => screen.settled() };
  },
  'first screen'() {
    const element = { firstChild: { nodeType: 3, data: '' }, style: {}, scrollTop: 0, scrollHeight: 0 };
    const screen = new FirstScreen(element);
    return { screen, text: () => asShown(element.firstChild.data).replace(/\n+$/, ''), settled: async () => {} };
  },
};

// A line discipline on a screen of kind with cols columns, the prompt
// already shown.
async function typing(kind, prompt = 'Name: ', cols = 40, scrollback = 1000) {
  const shown = screens[kind](cols, scrollback);
  const discipline = new LineDiscipline(shown.screen);
  discipline.print(prompt);
  await shown.settled();
  return { ...shown, discipline };
}

// All the discipline has sent, as text.
function sent(discipline) {
  return discipline.sent.map((chunk) => decoder.decode(chunk)).join('');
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
test('each screen shows what the game reads, after every kind of edit', async () => {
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
  for (const kind of Object.keys(screens)) {
    for (const { keys, line, shown = line, above = 0 } of cases) {
      const name = `${kind}: ${JSON.stringify(keys)}`;
      const { discipline, text, settled } = await typing(kind, `${'\n'.repeat(above)}Name: `);
      let left = 0;
      discipline.onLeave = () => { left += 1; };
      for (const key of keys) {
        discipline.type(key);
      }
      await settled();
      assert.equal(text(), `${'\n'.repeat(above)}Name: ${shown}`, name);
      assert.equal(left, 0, `${name} left the terminal`);
      discipline.type(ENTER);
      assert.equal(sent(discipline), `${line}\n`, name);
    }
  }
});

// The game writes while a line is being typed (it answers lines typed
// ahead): its text comes first, the line stays below it, whole and editable.
test('a line being typed stays below what the game writes', async () => {
  for (const kind of Object.keys(screens)) {
    const { discipline, text, settled } = await typing(kind, 'Select: ', 20);
    discipline.type('1\r');
    discipline.type('An');
    discipline.print('\n\nName: ');
    discipline.print('more than a row of text\nSelect: ');
    discipline.type(`${BS}na`);
    await settled();
    assert.equal(text(), 'Select: 1\n\n\nName: more than a row of text\nSelect: Ana', kind);
    discipline.type('\r');
    assert.equal(sent(discipline), '1\nAna\n', kind);
  }
});

// As at a terminal, what Ctrl-D sent stays on the screen and is not edited
// again: Backspace rubs out only what was typed after it.
test('Ctrl-D sends the line as it is, and on an empty line ends the input', async () => {
  for (const kind of Object.keys(screens)) {
    const { discipline, text, settled } = await typing(kind);
    discipline.type(`An${CTRL_D}`);
    discipline.type('x');
    discipline.type(BS);
    discipline.type(BS);
    discipline.type('y');
    await settled();
    assert.equal(text(), 'Name: Any', kind);
    discipline.type(CTRL_D);
    discipline.type(CTRL_D);
    assert.deepEqual(discipline.sent.map((chunk) => decoder.decode(chunk)), ['An', 'y', ''], kind);
  }
});

test('Ctrl-C forgets what was typed, says ^C and interrupts; Escape leaves', async () => {
  for (const kind of Object.keys(screens)) {
    const { discipline, text, settled } = await typing(kind);
    const calls = [];
    discipline.onInterrupt = () => calls.push('interrupt');
    discipline.onLeave = () => calls.push('leave');
    discipline.type('Ann\r');
    discipline.type('Bo');
    discipline.type(CTRL_C);
    discipline.type(ESCAPE);
    discipline.type('x');
    await settled();
    assert.deepEqual(calls, ['interrupt', 'leave'], kind);
    assert.deepEqual(discipline.sent, [], kind);
    assert.equal(discipline.line, 'x', kind);
    assert.equal(text(), 'Name: Ann\nBo^C\nx', kind);
  }
});

// As at a terminal, a read takes at most one line.
test('lines typed before the game reads wait for it, read a line at most at a time', async () => {
  const { discipline, settled } = await typing('terminal');
  discipline.type('1\r');
  discipline.type('Ann 7\r');
  assert.equal(discipline.ready(), undefined, 'something waits already');
  assert.equal(decoder.decode(discipline.take(3)), '1\n');
  assert.equal(decoder.decode(discipline.take(3)), 'Ann');
  assert.equal(decoder.decode(discipline.take(100)), ' 7\n');
  let woken = false;
  discipline.ready().then(() => { woken = true; });
  discipline.type('7\r');
  await settled();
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
    const { discipline, text, settled } = await typing('terminal', 'Name: ', 40);
    for (const key of keys) {
      discipline.type(key);
    }
    await settled();
    assert.equal(text(), `Name: ${line}`, `${line.length} characters`);
    discipline.type(ENTER);
    assert.equal(sent(discipline), `${line}\n`);
  }
});

// The game writes (it answers a line typed ahead) while a line taller than
// the terminal is typed: the rows in sight give way to its text, the line
// follows whole, and what had scrolled away stays, as at a terminal.
test('the game writes while the start of the line is out of sight', async () => {
  const { discipline, text, settled } = await typing('terminal', 'Select: ', 40);
  discipline.type('1\r');
  discipline.type('x'.repeat(500)); // 13 rows, in a terminal of 10
  discipline.print(`${'\n'.repeat(8)}Name: `);
  await settled();
  assert.equal(text(), `Select: 1\n${'x'.repeat(120)}${'\n'.repeat(9)}Name: ${'x'.repeat(500)}`);
  discipline.type(ENTER);
  assert.equal(sent(discipline), `1\n${'x'.repeat(500)}\n`);
});

// Where the line begins moves when the terminal re-wraps its lines (a phone
// turned, a window narrowed) or drops its oldest (its scrollback full): an
// edit then still leaves the prompt and the line as the game will read them.
test('the line keeps its place when the terminal re-wraps or drops lines', async () => {
  const name = 'Bartholomew'.repeat(7); // two rows at 68 columns, three at 36
  {
    // A name logged in before wraps above: one row more once turned.
    const { terminal, discipline, text, settled } = await typing('terminal', `Name: ${name}\nSelect: 1\nName: `, 68);
    discipline.type(name);
    await settled();
    terminal.resize(36, 10);
    discipline.type(BS.repeat(4));
    await settled();
    assert.equal(text(), `Name: ${name}\nSelect: 1\nName: ${name.slice(0, -4)}`, 'turned');
    discipline.type(ENTER);
    assert.equal(sent(discipline), `${name.slice(0, -4)}\n`);
  }
  {
    // Ten rows in sight and five kept above them: the 40 lines before the
    // prompt fill them, and each row the name wraps onto drops one more.
    const lines = Array.from({ length: 40 }, (_, i) => `line ${i}`);
    const { discipline, text, settled } = await typing('terminal', `${lines.join('\n')}\nName: `, 40, 5);
    discipline.type('x'.repeat(80));
    discipline.type(BS.repeat(68));
    await settled();
    assert.equal(text(), `${lines.slice(28).join('\n')}\nName: ${'x'.repeat(12)}`, 'scrollback full');
    discipline.type(ENTER);
    assert.equal(sent(discipline), `${'x'.repeat(12)}\n`);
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
    const { discipline, text, settled } = await typing('terminal', `${lines.join('\n')}\nName: `, 40, 5);
    discipline.type('x'.repeat(length));
    discipline.type(BS);
    discipline.type('yz');
    await settled();
    const rows = text();
    assert.match(rows, /^x+yz$/, `${length} characters`);
    assert.ok(rows.length >= 560, `${length} characters: ${rows.length} shown`);
    discipline.type(ENTER);
    assert.equal(sent(discipline), `${'x'.repeat(length - 1)}yz\n`, `${length} characters`);
  }
});

// With no game left to read them, keys are neither echoed nor kept; a new
// game starts with nothing typed before it.
test('a stopped discipline echoes and keeps nothing, and starts afresh', async () => {
  const { discipline, text, settled } = await typing('terminal', 'Select: ');
  discipline.type('7');
  discipline.close();
  discipline.type(`hello${ENTER}`);
  await settled();
  assert.equal(text(), 'Select: 7');
  assert.deepEqual(discipline.sent, []);
  discipline.open();
  discipline.type(`2${ENTER}`);
  assert.equal(sent(discipline), '2\n');
});

// The page's own screen holds the game's first screen as the build made it,
// and lines may be typed on it before the game begins: what the game
// writes before it first reads is not shown twice, and where it differs (a
// page built before its module) it takes the first screen's place, the
// lines typed kept below it.
test("the page's screen, built with the game's first screen", () => {
  const cases = [
    { built: 'Select: ', first: ['Sel', 'ect: '], shown: 'Select: 1\n\nName: An' },
    { built: 'Old: ', first: ['Sel', 'ect: '], shown: 'Select: 1\n\nName: An' },
    { built: 'Select: ', first: ['Select: more'], shown: 'Select: more1\n\nName: An' },
    { built: 'Select: ', first: ['Select'], shown: 'Select1\n\nName: An' },
  ];
  for (const { built, first, shown } of cases) {
    const element = { firstChild: { nodeType: 3, data: built }, style: {}, scrollTop: 0, scrollHeight: 0 };
    const screen = new FirstScreen(element);
    const discipline = new LineDiscipline(screen);
    discipline.type('1\r');
    discipline.type('An');
    first.forEach((text) => discipline.print(new TextEncoder().encode(text)));
    assert.equal(screen.settle(discipline.line), built === first.join(''), 'whether it was the one built'); // the game reads
    assert.equal(screen.settle(discipline.line), null, 'settled again');
    discipline.print('\nName: ');
    assert.equal(element.firstChild.data, shown, JSON.stringify({ built, first }));
  }
});
