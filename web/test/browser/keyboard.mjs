// The keyboard: sessions played key by key, each answer once its prompt is
// on the screen, the screen held to the native game's screens with the
// keys echoed as a terminal edits them; the keys of the README's table,
// the clipboard's, a virtual keyboard's, an input method's, and keys with
// no game to read them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  BS, CTRL_C, CTRL_D, CTRL_H, CTRL_U, CTRL_W, ESCAPE, around, chromiumOnly,
  chromiumTab, clipboardTab, ended, ending, engineName, focusAtTheEnd,
  interrupted, keysTaken, nativeOutput, newGame, paste, playSession,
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

// A paste that sends a line and then interrupts: the game, woken by the
// line, reads nothing once Ctrl-C has forgotten it, and writes no more.
test('a line pasted with Ctrl-C after it', async () => {
  await newGame();
  const session = { steps: ['1\n', `Ann\n${CTRL_C}`], interrupted: true };
  await playSession(tab, session, (keys) => (keys.includes(CTRL_C) ? paste(tab, keys.replace('\n', '\r')) : tab.type(keys)));
  await keysTaken(tab);
  assert.equal(await terminalText(tab), screens(session).end);
});
