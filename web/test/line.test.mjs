// The page's line discipline (line.js) drawn on the page's screen
// (screen.js), without a browser, in a stand-in for its element: what the
// screen shows of an edited line must be what the game is sent, whatever
// the game writes meanwhile; the screen keeps its last 10,000 rows; and it
// holds the game's first screen as the build made it.
//   node --test line.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { LineDiscipline, withoutLastGrapheme, withoutLastWord } from '../page/line.js';
import { Screen } from '../page/screen.js';
import { Key } from '../page/keys.js';

const { BACKSPACE: BS, CTRL_C, CTRL_D, CTRL_H, CTRL_U, CTRL_W, ENTER, ESCAPE } = Key;
const decoder = new TextDecoder();

// A text node, as far as the screen uses one.
class Text {
  constructor(data) {
    this.nodeType = 3;
    this.data = data;
  }

  get length() {
    return this.data.length;
  }

  appendData(text) {
    this.data += text;
  }

  deleteData(offset, count) {
    this.data = this.data.slice(0, offset) + this.data.slice(offset + count);
  }
}

// The screen's element, holding built (the game's first screen as the
// build wrote it), then its two text nodes' text as shown, tabs as blanks
// to the next stop of 8 (the test's own reckoning), no blanks at the ends of
// lines.
function screenElement(built = '') {
  const nodes = [new Text(built)];
  const element = {
    firstChild: nodes[0],
    ownerDocument: { createTextNode: (data) => new Text(data) },
    insertBefore: (node) => { nodes.push(node); return node; },
    querySelector: () => ({ textContent: '' }),
  };
  const text = () => nodes.map((node) => node.data).join('').split('\n').map((line) => line.replace(/[^\t\n]*\t/g,
    (run) => run.slice(0, -1).padEnd((Math.floor((run.length - 1) / 8) + 1) * 8)).trimEnd()).join('\n');
  return { element, text };
}

// A line discipline on the screen, the prompt already shown.
function typing(prompt = 'Name: ') {
  const { element, text } = screenElement();
  const screen = new Screen(element);
  const discipline = new LineDiscipline(screen);
  discipline.print(prompt);
  return { discipline, screen, text };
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

test('a word is rubbed out with the blanks after it', () => {
  const cases = [
    ['Ann Lee', 'Ann '],
    ['Ann Lee  ', 'Ann '],
    ['Ann\tLee', 'Ann\t'],
    ['山田 花子', '山田 '],
    ['Ann', ''],
    ['  ', ''],
    ['', ''],
  ];
  for (const [text, left] of cases) {
    assert.equal(withoutLastWord(text), left, JSON.stringify(text));
  }
});

// Keys typed at Name: , one keystroke at a time, and then Enter: the line
// on the screen and what the game reads.
test('the screen shows what the game reads, after every kind of edit', () => {
  const cases = [
    { keys: ['A', '山', BS, 'B'], line: 'AB' },
    { keys: ['A', 'e\u0301', BS, 'x'], line: 'Ax' },
    { keys: ['A', 'e', '\u0301', BS, 'x'], line: 'Ax' },
    { keys: ['A', '👩‍💻', BS, 'B'], line: 'AB' },
    { keys: ['Bob', CTRL_H, CTRL_H, 'x'], line: 'Bx' },
    { keys: ['Bob Lee', CTRL_W, 'Roy'], line: 'Bob Roy' },
    { keys: ['Bob Lee ', CTRL_W, CTRL_W, 'Ann'], line: 'Ann' },
    { keys: ['Bob', CTRL_U, 'Ann'], line: 'Ann' },
    { keys: ['Bob Lee Roy', CTRL_U, 'Ann'], line: 'Ann' },
    { keys: [BS, BS, CTRL_W, 'Ann'], line: 'Ann' },
    { keys: ['Jo', '\t', 'Ann'], line: 'Jo\tAnn', shown: 'Jo        Ann' }, // to column 16
    { keys: ['x'.repeat(100), ...BS.repeat(70)], line: 'x'.repeat(30) },
    { keys: [`A${BS}B`], line: 'B' },
    // Pasted control characters that edit nothing (a sequence that would
    // clear a terminal's screen, a bell, a NUL, a C1 control), and the
    // characters that reorder what follows them: sent as they are, shown
    // as marks.
    { keys: ['Ann', '\x1b[2J\x07\0\x85'], line: 'Ann\x1b[2J\x07\0\x85', shown: 'Ann␛[2J␇␀�' },
    { keys: ['Ann\u202eevil\u2066x\u2069'], line: 'Ann\u202eevil\u2066x\u2069', shown: 'Ann�evil�x�' },
  ];
  for (const { keys, line, shown = line } of cases) {
    const name = JSON.stringify(keys);
    const { discipline, text } = typing();
    let left = 0;
    discipline.onLeave = () => { left += 1; };
    for (const key of keys) {
      discipline.type(key);
    }
    assert.equal(text(), `Name: ${shown}`, name);
    assert.equal(left, 0, `${name} left the terminal`);
    discipline.type(ENTER);
    assert.equal(sent(discipline), `${line}\n`, name);
  }
});

// The game writes while a line is being typed (it answers lines typed
// ahead): its text comes first, the line stays below it, whole and editable.
test('a line being typed stays below what the game writes', () => {
  const { discipline, text } = typing('Select: ');
  discipline.type('1\r');
  discipline.type('An');
  discipline.print('\n\nName: ');
  discipline.print('more than a row of text\nSelect: ');
  discipline.type(`${BS}na`);
  assert.equal(text(), 'Select: 1\n\n\nName: more than a row of text\nSelect: Ana');
  discipline.type('\r');
  assert.equal(sent(discipline), '1\nAna\n');
});

// As at a terminal, what Ctrl-D sent stays on the screen and is not edited
// again: Backspace rubs out only what was typed after it.
test('Ctrl-D sends the line as it is, and on an empty line ends the input', () => {
  const { discipline, text } = typing();
  discipline.type(`An${CTRL_D}`);
  discipline.type('x');
  discipline.type(BS);
  discipline.type(BS);
  discipline.type('y');
  assert.equal(text(), 'Name: Any');
  discipline.type(CTRL_D);
  discipline.type(CTRL_D);
  assert.deepEqual(discipline.sent.map((chunk) => decoder.decode(chunk)), ['An', 'y', '']);
});

test('Ctrl-C forgets what was typed, says ^C and interrupts; Escape leaves', () => {
  {
    const { discipline, text } = typing();
    const calls = [];
    discipline.onInterrupt = () => calls.push('interrupt');
    discipline.onLeave = () => calls.push('leave');
    discipline.type('Ann\r');
    discipline.type('Bo');
    discipline.type(CTRL_C);
    discipline.type(ESCAPE);
    discipline.type('x');
    assert.deepEqual(calls, ['interrupt', 'leave']);
    assert.deepEqual(discipline.sent, []);
    assert.equal(discipline.line, 'x');
    assert.equal(text(), 'Name: Ann\nBo^C\nx');
  }
});

// As at a terminal, a read takes at most one line.
test('lines typed before the game reads wait for it, read a line at most at a time', async () => {
  const { discipline } = typing();
  discipline.type('1\r');
  discipline.type('Ann 7\r');
  assert.equal(discipline.ready(), undefined, 'something waits already');
  assert.equal(decoder.decode(discipline.take(3)), '1\n');
  assert.equal(decoder.decode(discipline.take(3)), 'Ann');
  assert.equal(decoder.decode(discipline.take(100)), ' 7\n');
  let woken = false;
  discipline.ready().then(() => { woken = true; });
  discipline.type('7\r');
  await Promise.resolve();
  assert.ok(woken, 'the reader is woken by a line');
});

// With no game left to read them, keys are neither echoed nor kept; a new
// game starts with nothing typed before it.
test('a stopped discipline echoes and keeps nothing, and starts afresh', () => {
  const { discipline, text } = typing('Select: ');
  discipline.type('7');
  discipline.close();
  discipline.type(`hello${ENTER}`);
  assert.equal(text(), 'Select: 7');
  assert.deepEqual(discipline.sent, []);
  discipline.open();
  discipline.type(`2${ENTER}`);
  assert.equal(sent(discipline), '2\n');
});

// The screen keeps its last 10,000 rows above the line, the oldest
// dropped as the game writes and as lines are ended; the line stays whole.
test('the screen keeps its last 10,000 rows', () => {
  const { discipline, text } = typing('');
  const rows = Array.from({ length: 10005 }, (_, i) => `row ${i}\n`);
  discipline.type('An');
  discipline.print(rows.slice(0, 9999).join(''));
  assert.equal(text(), `${rows.slice(0, 9999).join('')}An`, 'short of 10,000');
  discipline.print(rows.slice(9999).join(''));
  assert.equal(text(), `${rows.slice(5).join('')}An`, 'past 10,000');
  discipline.type(`n${ENTER}`);
  assert.equal(text(), `${rows.slice(6).join('')}Ann\n`, 'a line ended');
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
    const { element, text } = screenElement(built);
    const screen = new Screen(element);
    const discipline = new LineDiscipline(screen);
    discipline.type('1\r');
    discipline.type('An');
    first.forEach((written) => discipline.print(new TextEncoder().encode(written)));
    assert.equal(screen.settle(discipline.line), built === first.join(''), 'whether it was the one built'); // the game reads
    assert.equal(screen.settle(discipline.line), null, 'settled again');
    discipline.print('\nName: ');
    assert.equal(text(), shown, JSON.stringify({ built, first }));
  }
});
