// The keyboard: sessions played key by key, each answer once its prompt is
// on the screen, the terminal held to the native game's screens with the
// keys echoed as a terminal edits them; the keys of the README's table,
// the clipboard's, a virtual keyboard's, and keys with no game to read them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as esbuild from 'esbuild';
import {
  BS, begun, CTRL_C, CTRL_D, CTRL_H, CTRL_U, ESCAPE, around, chromiumOnly,
  chromiumTab, clipboardTab, echo, ended, ending, engineName, firstScreen, focusAtTheEnd, heldTab,
  input, interrupted, keysTaken, moduleFile, nativeOutput, newGame, pageFolder, playSession,
  screens, shown, tab, terminalText, url, waitFor, waitUntil,
} from './harness.mjs';

const sessions = [
  { name: 'the sample session', steps: ['1\n', 'Ann\n', '2\n', '7\n', '7\n'] },
  { name: 'answers typed ahead on one line', steps: ['1 Ann 2 7 7\n'] },
  { name: 'bad answers', steps: ['abc\n', '99999999999\n', '+\n', '2\n', 'x\n', '7\n', '7\n'] },
  { name: 'Backspace in a name', steps: ['1\n', `Bob${BS}${BS}${BS}Ann\n`, '7\n'] },
  { name: 'Ctrl-H, as Ctrl-Backspace sends, in a name', steps: ['1\n', `Bob${CTRL_H}${CTRL_H}x\n`, '7\n'] },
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

// With its scrollback full, the terminal drops its oldest line for each new
// one, a row the typed line wraps onto among them: an edit then still shows
// the line as the game reads it, below its prompt.
test('a full scrollback', async () => {
  await newGame();
  const name = `${'x'.repeat(150)}${BS.repeat(138)}\n`;
  const steps = [...Array.from({ length: 6 }, () => ['1\n', 'A\n']).flat(), '1\n', name, '7\n'];
  const expected = screens({ steps });
  // What is in the buffer is the end of what a terminal with room for all would show.
  const tail = async (step) => waitUntil(() => terminalText(tab),
    (seen) => seen.length > 100 && expected.before[step].endsWith(seen));
  await waitFor(tab, expected.before[0]);
  await begun(tab);
  const kept = await tab.evaluate(() => {
    const { options } = globalThis.terminal;
    const was = options.scrollback;
    options.scrollback = 20;
    return was;
  });
  try {
    for (const [step, keys] of steps.entries()) {
      const seen = await tail(step);
      assert.ok(expected.before[step].endsWith(seen), `before step ${step}: ${JSON.stringify(seen.slice(-200))}`);
      await tab.type(keys);
    }
    assert.equal(await ending(tab), ended);
  } finally {
    await tab.evaluate((lines) => { globalThis.terminal.options.scrollback = lines; }, kept);
  }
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

// A tab of Chromium's whose page's scripts and module are held back, so
// that keys come to the first screen alone.
function firstScreenTab() {
  return heldTab({ held: ['velka.js', 'terminal.js', moduleFile] });
}

// The keys of the README's table on the first screen, before the page's
// script and the module have come: each edits the line as the terminal
// would (a grapheme rubbed out whole, Ctrl-U, Tab typed, Ctrl-V pasting),
// Escape leaves for the words on how to play, and keys there are not
// typed; the game then reads what the first screen showed.
test('the keys of the README\'s table on the first screen', { skip: chromiumOnly }, async () => {
  const { tab: typist, release, close } = await firstScreenTab();
  try {
    const { page } = typist;
    await page.evaluate(() => navigator.clipboard.writeText('1\nAnn'));
    await typist.type(`x${CTRL_U}`);
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyV');
    await page.keyboard.up('Control');
    const keys = `x${CTRL_U}1\nAnne\u0301${BS}\t7\n`;
    await typist.type(`e\u0301${BS}\t7\n${ESCAPE}z`);
    const echoed = shown(firstScreen + echo(keys));
    assert.equal(await waitFor(typist, echoed), echoed, 'the first screen');
    assert.equal((await around(typist)).focus, 'help');
    release();
    assert.equal(await ending(typist), ended);
    const expected = shown(firstScreen + echo(keys) + nativeOutput(input([keys])).slice(firstScreen.length));
    assert.equal(await waitFor(typist, expected), expected);
  } finally {
    await close();
  }
});

// Ctrl-C on the first screen interrupts the game as it begins.
test('Ctrl-C on the first screen', { skip: chromiumOnly }, async () => {
  const { tab: typist, release, close } = await firstScreenTab();
  try {
    await typist.type(`An${CTRL_C}`);
    const echoed = shown(`${firstScreen}An^C`);
    assert.equal(await waitFor(typist, echoed), echoed, 'the first screen');
    release();
    assert.equal(await ending(typist), interrupted);
    assert.equal(await terminalText(typist), echoed);
  } finally {
    await close();
  }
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

// The clipboard's keys, released, leave the terminal's key handler to
// whatever was put in its one slot since.
test('the clipboard keys let go of only their own', { skip: chromiumOnly }, async () => {
  const own = await chromiumTab();
  await own.page.goto(url);
  await waitFor(own, screens({ steps: ['7\n'] }).before[0]);
  await begun(own);
  const addon = await esbuild.build({ entryPoints: [new URL('../../page/clipboard.js', import.meta.url).pathname],
    bundle: true, write: false, format: 'iife', globalName: 'clipboard' });
  await own.page.addScriptTag({ content: addon.outputFiles[0].text });
  const kept = await own.evaluate(() => {
    const { ClipboardKeys } = globalThis.clipboard;
    const { terminal } = globalThis;
    const keys = new ClipboardKeys();
    terminal.loadAddon(keys);
    let seen = 0;
    terminal.attachCustomKeyEventHandler(() => { seen += 1; return false; });
    keys.dispose();
    terminal.textarea.dispatchEvent(new KeyboardEvent('keydown', { key: 'x', code: 'KeyX', bubbles: true }));
    return seen;
  });
  assert.equal(kept, 1, 'keys seen by the handler put in after the clipboard keys');
  await own.page.close();
});

// Ctrl-C over a selection copies it and leaves the game be; with nothing
// selected it interrupts, as the sessions above show.
test('Ctrl-C copies a selection', { skip: chromiumOnly }, async () => {
  const copier = await clipboardTab();
  const { page } = copier;
  await page.goto(url);
  const expected = screens({ steps: ['7\n'] });
  await waitFor(copier, expected.before[0]);
  await begun(copier);
  await page.evaluate(() => globalThis.terminal.selectAll());
  await copier.type(CTRL_C);
  const copied = await waitUntil(() => page.evaluate(() => navigator.clipboard.readText()), (text) => text !== '');
  assert.equal(shown(copied), expected.before[0]);
  assert.equal(await page.evaluate(() => globalThis.terminal.hasSelection()), false, 'the selection is cleared');
  assert.equal((await around(copier)).status, '', 'the game was interrupted');
  await playSession(copier, { steps: ['7\n'] });
  await page.close();
});

// A name longer than the terminal holds, rubbed out at its end: the screen
// shows it once, as the game reads it.
test('a line taller than the terminal, edited', { skip: chromiumOnly }, async () => {
  const short = await chromiumTab((p) => p.setViewport({ width: 1000, height: 300 }));
  await short.page.goto(url);
  const name = 'x'.repeat(1500);
  // The name pasted (key by key it takes the test seconds), the rest typed.
  const type = async (keys) => {
    if (keys.startsWith(name)) {
      await begun(short);
      await short.evaluate((text) => globalThis.terminal.paste(text), name);
    }
    await short.type(keys.startsWith(name) ? keys.slice(name.length) : keys);
  };
  await playSession(short, { steps: ['1\n', `${name}${BS.repeat(5)}\n`, '7\n'] }, type);
  await short.page.close();
});

// With no game left to read them, keys are not echoed; what was typed ahead
// of the end (two lines pasted at once) is not read by the next game.
test('keys after the end', async () => {
  await newGame();
  const expected = screens({ steps: ['7\n'] });
  await waitFor(tab, expected.before[0]);
  await begun(tab);
  await tab.evaluate(() => globalThis.terminal.paste('7\n7\n'));
  assert.equal(await ending(tab), ended);
  const end = shown(`${nativeOutput('7\n')}7\n7\n`);
  assert.equal(await waitFor(tab, end), end);
  await focusAtTheEnd(tab);
  await tab.evaluate(() => globalThis.terminal.focus());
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
  await tab.evaluate(() => globalThis.terminal.focus());
  await tab.type('7\n');
  await keysTaken(tab);
  assert.equal(await terminalText(tab), end);
  assert.equal((await around(tab)).status, interrupted);
});
