// The keyboard: sessions played key by key, each answer once its prompt is
// on the screen, the screen held to the native game's screens with the
// keys echoed as a terminal edits them; the keys of the README's table,
// the clipboard's, a virtual keyboard's, an input method's, and keys with
// no game to read them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  BS, CTRL_C, CTRL_D, CTRL_H, CTRL_U, CTRL_W, ESCAPE, around, chromiumOnly,
  chromiumTab, clipboardTab, ended, ending, engineName, focusAtTheEnd, tabWithModule,
  interrupted, keysTaken, nativeOutput, newGame, paste, playSession, runtime,
  screens, shown, tab, terminalText, url, waitFor, waitUntil,
} from './harness.mjs';

const sessions = [
  { name: 'the sample session', steps: ['1\n', 'Ann\n', '2\n', '7\n', '7\n'] },
  { name: 'answers typed ahead on one line', steps: ['1 Ann 2 7 7\n'] },
  { name: 'bad answers', steps: ['abc\n', '99999999999\n', '+\n', '2\n', 'x\n', '7\n', '7\n'] },
  { name: 'Backspace in a name', steps: ['1\n', `Bob${BS}${BS}${BS}Ann\n`, '7\n'] },
  { name: 'Ctrl-H in a name', steps: ['1\n', `Bob${CTRL_H}${CTRL_H}x\n`, '7\n'] },
  { name: 'Ctrl-Backspace rubs out the last word', steps: ['1\n', `Ann Lee  ${CTRL_W}Bo${CTRL_W}${CTRL_W}x\n`, '7\n'] },
  { name: 'Backspace after a wide character', steps: ['1\n', `A山${BS}B\n`, '7\n'] },
  { name: 'Backspace after a combining accent', steps: ['1\n', `Ae\u0301${BS}x\n`, '7\n'] },
  {
    name: 'Backspace after an emoji sequence',
    steps: ['1\n', `A👩‍💻${BS}B\n`, '7\n'],
    webkit: 'WebKitWebDriver types a character beyond the first 65,536 as other keys',
  },
  { name: 'Ctrl-U rubs out the line', steps: ['1\n', `Bob Lee${CTRL_U}Ann\n`, '7\n'] },
  { name: 'Tab separates answers', steps: ['1\n', 'Jo\t7\n'] },
  { name: 'Ctrl-D at Select: ', steps: [CTRL_D] },
  { name: 'Ctrl-D at Name: ', steps: ['1\n', CTRL_D] },
  { name: 'Ctrl-D mid-name, then Backspace', steps: ['1\n', `An${CTRL_D}${BS}n\n`, '7\n'] },
  { name: 'Ctrl-C interrupts the game', steps: ['1\n', `An${CTRL_C}`], interrupted: true },
];

// One game after another in the same tab.
sessions.forEach((session, index) => {
  test(session.name, { skip: session[engineName] ?? false }, async () => {
    if (index > 0) {
      await newGame();
    }
    await playSession(tab, session);
  });
});

test('Escape leaves the terminal for the words on how to play', async () => {
  await newGame();
  await waitFor(tab, screens({ steps: ['7\n'] }).before[0]);
  await tab.type(ESCAPE);
  assert.equal(await tab.evaluate(() => document.activeElement.id), 'help');
});

// A virtual keyboard sends text with no key codes; Enter comes as a key.
test('a virtual keyboard', { skip: chromiumOnly }, async () => {
  const phone = await chromiumTab();
  const { page } = phone;
  const session = await page.createCDPSession();
  await page.goto(url);
  await playSession(phone, { steps: ['1\n', 'Ann\n', '2\n', '7\n', '7\n'] }, async (keys) => {
    await session.send('Input.insertText', { text: keys.slice(0, -1) });
    await page.keyboard.press('Enter');
  });
  await page.close();
});

// Ctrl-V pastes what the clipboard holds, which the game reads as typed.
test('Ctrl-V pastes', { skip: chromiumOnly }, async () => {
  const paster = await clipboardTab();
  const { page } = paster;
  await page.goto(url);
  await page.evaluate(() => navigator.clipboard.writeText('1 Ann\n2\n7\n7\n'));
  const pasteKeys = async () => {
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyV');
    await page.keyboard.up('Control');
  };
  await playSession(paster, { steps: ['1 Ann\n2\n7\n7\n'] }, pasteKeys);
  await page.close();
});

// With no game left to read them, keys are not echoed; what was typed ahead
// of the end (two lines pasted at once) is not read by the next game.
test('keys after the end', async () => {
  await newGame();
  const expected = screens({ steps: ['7\n'] });
  await waitFor(tab, expected.before[0]);
  await paste(tab, '7\n7\n');
  assert.equal(await ending(tab), ended);
  const end = shown(`${nativeOutput('7\n')}7\n7\n`);
  assert.equal(await waitFor(tab, end), end);
  await focusAtTheEnd(tab);
  await tab.evaluate(() => document.getElementById('keys').focus());
  await tab.type('hello\n');
  await keysTaken(tab);
  assert.equal(await terminalText(tab), end);
  await tab.click('#again');
  await playSession(tab, { steps: ['7\n'] });
});

// An interrupted game is gone: a line typed after Ctrl-C wakes nothing.
test('keys after Ctrl-C', async () => {
  await newGame();
  const session = { steps: ['1\n', `An${CTRL_C}`], interrupted: true };
  await playSession(tab, session);
  const { end } = screens(session);
  await tab.evaluate(() => document.getElementById('keys').focus());
  await tab.type('7\n');
  await keysTaken(tab);
  assert.equal(await terminalText(tab), end);
  assert.equal((await around(tab)).status, interrupted);
});

// A stand-in for the game's module, made here byte by byte: it writes
// "Name: ", reads a line, and writes "EOF!" if it read nothing, as at the
// end of its input.
function readsOnce() {
  const text = (name) => [name.length, ...Buffer.from(name)];
  const section = (id, bytes) => [id, bytes.length, ...bytes];
  const call = (index, fd, iovec) => [0x41, fd, 0x41, iovec, 0x41, 1, 0x41, 8, 0x10, index, 0x1a]; // count at 8; dropped
  const body = [0, ...call(0, 1, 0), ...call(1, 0, 32), 0x41, 8, 0x28, 2, 0, 0x45, 0x04, 0x40, ...call(0, 1, 48), 0x0b, 0x0b];
  const data = (at, bytes) => [0, 0x41, at, 0x0b, bytes.length, ...bytes];
  const segments = [data(0, [16, 0, 0, 0, 6, 0, 0, 0]), data(16, [...Buffer.from('Name: ')]),
    data(32, [64, 0, 0, 0, 16, 0, 0, 0]), data(48, [56, 0, 0, 0, 4, 0, 0, 0]), data(56, [...Buffer.from('EOF!')])];
  return Buffer.from([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,
    ...section(1, [2, 0x60, 4, 0x7f, 0x7f, 0x7f, 0x7f, 1, 0x7f, 0x60, 0, 0]),
    ...section(2, [2, ...text('wasi_snapshot_preview1'), ...text('fd_write'), 0, 0,
      ...text('wasi_snapshot_preview1'), ...text('fd_read'), 0, 0]),
    ...section(3, [1, 1]),
    ...section(5, [1, 0, 1]),
    ...section(7, [2, ...text('memory'), 2, 0, ...text('_start'), 0, 2]),
    ...section(10, [1, body.length, ...body]),
    ...section(11, [segments.length, ...segments.flat()]),
  ]);
}

// A paste that sends a line and then interrupts: the game, woken by the
// line, reads nothing once Ctrl-C has forgotten it, not even the end of
// its input, and writes no more (the stand-in above says when it would).
test('a line pasted with Ctrl-C after it', { skip: runtime === 'asyncify' ? 'the stand-in is not made able to wait by Asyncify' : chromiumOnly }, async () => {
  const pasting = await tabWithModule(readsOnce());
  try {
    await pasting.page.goto(url);
    await waitFor(pasting, 'Name:');
    await paste(pasting, `Ann\n${CTRL_C}`);
    assert.equal(await ending(pasting), interrupted);
    await keysTaken(pasting);
    assert.equal(await terminalText(pasting), 'Name: Ann\n^C');
  } finally {
    await pasting.page.close();
  }
});
