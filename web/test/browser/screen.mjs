// The game's screen, the page's own: its text selected and copied, a click
// that selects nothing giving the focus back to typing; scrolled back, and
// brought back by output and keys; its rows kept; a line longer than it is
// wide; an input method composing on it; and the game's first screen in a
// page built before its module.
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { serve } from '../../harness/page.mjs';
import {
  BS, CTRL_C, CTRL_U, around, chromiumOnly, chromiumTab, clipboardTab, echo, ended, ending, firstScreen, input,
  interrupted, keysTaken, moduleFile, nativeOutput, pageFolder, paste, playSession, said, screens, shown, tab,
  newGame, terminalText, url, waitFor, waitUntil,
} from './harness.mjs';

// Whether the cursor is in sight, within the screen's box.
function cursorInSight(tab) {
  return tab.evaluate(() => {
    const screen = document.getElementById('screen').getBoundingClientRect();
    const cursor = document.querySelector('#screen .cursor').getBoundingClientRect();
    return cursor.top >= screen.top - 0.5 && cursor.bottom <= screen.bottom + 0.5;
  });
}

// Where a line of the screen's text is, in the window's pixels: its
// first and last characters' middles.
function lineAt(page, line) {
  return page.evaluate((wanted) => {
    const text = document.getElementById('screen').firstChild;
    const start = text.data.indexOf(wanted);
    const range = document.createRange();
    const middle = (offset) => {
      range.setStart(text, offset);
      range.setEnd(text, offset + 1);
      const { x, y, width, height } = range.getBoundingClientRect();
      return { x: x + width / 2, y: y + height / 2 };
    };
    return { from: middle(start), to: middle(start + wanted.length - 1) };
  }, line);
}

// What the selection holds, and what has the focus.
function selection(page) {
  return page.evaluate(() => ({ text: document.getSelection().toString(), focus: document.activeElement.id || document.activeElement.localName }));
}

// Selecting and copying: a line dragged over with the mouse and copied by
// Ctrl-C, which then lets the selection go, so that the next Ctrl-C
// interrupts; the prompt's line selected by Shift-Home, more by Shift-Up,
// and copied by Ctrl-Shift-C; a click that selects nothing gives the focus
// back to typing, and a key typed goes to the game.
test("the screen's text selected and copied", { skip: chromiumOnly }, async () => {
  const copier = await clipboardTab();
  const { page } = copier;
  try {
    await page.goto(url);
    await waitFor(copier, shown(firstScreen));
    const clipboard = () => page.evaluate(() => navigator.clipboard.readText());
    const copy = async (shift) => {
      await page.evaluate(() => navigator.clipboard.writeText(''));
      await page.keyboard.down('Control');
      if (shift) {
        await page.keyboard.down('Shift');
      }
      await page.keyboard.press('KeyC', { commands: shift ? [] : ['Copy'] });
      if (shift) {
        await page.keyboard.up('Shift');
      }
      await page.keyboard.up('Control');
      return waitUntil(clipboard, (text) => text !== '');
    };
    const { from, to } = await lineAt(page, '2) Play Game');
    await page.mouse.move(from.x - 2, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x + 3, to.y, { steps: 5 });
    await page.mouse.up();
    assert.equal((await selection(page)).text, '2) Play Game', 'dragged over');
    assert.equal(await copy(false), '2) Play Game', 'copied by Ctrl-C');
    assert.deepEqual(await waitUntil(() => selection(page), (now) => now.text === ''), { text: '', focus: 'keys' }, 'after Ctrl-C');

    for (const key of ['Shift+Home', 'Shift+ArrowUp']) {
      const [, name] = key.split('+');
      await page.keyboard.down('Shift');
      await page.keyboard.press(name);
      await page.keyboard.up('Shift');
    }
    assert.equal((await selection(page)).text, '7) Exit Program \nSelect: ', 'Shift-Home, then Shift-Up');
    assert.equal(await copy(true), '7) Exit Program \nSelect: ', 'copied by Ctrl-Shift-C');
    assert.deepEqual(await waitUntil(() => selection(page), (now) => now.text === ''), { text: '', focus: 'keys' }, 'after Ctrl-Shift-C');

    await page.mouse.click(from.x, from.y);
    assert.deepEqual(await selection(page), { text: '', focus: 'keys' }, 'after a click');
    await copier.type(`7${CTRL_C}`);
    assert.equal(await ending(copier), interrupted, 'the second Ctrl-C');
    assert.equal(await terminalText(copier), shown(`${firstScreen}7^C`));
  } finally {
    await page.close();
  }
});

// Scrolling back, in a short window after a few screens: by the wheel,
// Shift-PageUp and the scroll bar; Shift-PageDown, a key typed and new
// output each bring the prompt back into sight.
test('scrolling back', { skip: chromiumOnly }, async () => {
  const short = await chromiumTab((p) => p.setViewport({ width: 800, height: 300 }));
  const { page } = short;
  try {
    await page.goto(url);
    const steps = ['2\n', '7\n', '2\n', '7\n', '7\n'];
    const expected = screens({ steps });
    const top = () => page.evaluate(() => document.getElementById('screen').scrollTop);
    for (const step of [0, 1, 2, 3]) {
      await waitFor(short, expected.before[step]);
      await short.type(steps[step]);
    }
    await waitFor(short, expected.before[4]);
    const box = await page.$eval('#screen', (element) => {
      const { x, y, width, height } = element.getBoundingClientRect();
      return { x, y, width, height, bar: element.offsetWidth - element.clientWidth };
    });
    const bottom = await waitUntil(top, (at) => at > 0);
    assert.equal(await cursorInSight(short), true, 'the prompt at first');
    const back = async (how, scroll) => {
      await scroll();
      const at = await waitUntil(top, (now) => now < bottom);
      assert.ok(at < bottom, `${how}: still at ${at} px`);
      assert.equal(await cursorInSight(short), false, `${how}: the prompt still in sight`);
    };
    const shifted = async (key) => {
      await page.keyboard.down('Shift');
      await page.keyboard.press(key);
      await page.keyboard.up('Shift');
    };
    const returns = async (how, bring) => {
      await bring();
      assert.equal(await waitUntil(() => cursorInSight(short), (seen) => seen), true, `${how} brings the prompt back`);
    };
    await back('the wheel', async () => {
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.wheel({ deltaY: -200 });
    });
    await returns('Shift-PageDown', () => shifted('PageDown'));
    await back('Shift-PageUp', () => shifted('PageUp'));
    await returns('a key typed', () => short.type('x'));
    assert.ok(box.bar > 0, 'no scroll bar');
    await back('the scroll bar', async () => {
      const x = box.x + box.width - box.bar / 2;
      await page.mouse.move(x, box.y + box.height - 20);
      await page.mouse.down();
      await page.mouse.move(x, box.y + 10, { steps: 5 });
      await page.mouse.up();
    });
    await returns('new output', () => short.type(`${BS}2\n`));
    await short.type('7\n7\n');
    assert.equal(await ending(short), ended);
  } finally {
    await page.close();
  }
});

// A thousand answers pasted at once: the screen keeps the last 10,000 rows
// of what a terminal would show, and the line; the game plays on.
test('10,000 rows kept', async () => {
  await newGame();
  await waitFor(tab, shown(firstScreen));
  const answers = '2\n7\n'.repeat(500);
  await paste(tab, answers);
  const output = nativeOutput(input([answers]));
  const all = firstScreen + echo(answers) + output.slice(firstScreen.length, output.lastIndexOf('Select: ') + 'Select: '.length);
  const kept = shown(all.split('\n').slice(-10001).join('\n'));
  assert.equal(all.split('\n').length > 10001, true, 'fewer than 10,000 rows to keep');
  assert.equal(await waitFor(tab, kept), kept);
  await tab.type('7\n');
  assert.equal(await ending(tab), ended);
});

// A name longer than the screen is wide, pasted, rubbed out at its end:
// it wraps, nothing scrolls sideways, and the screen shows it once, as the
// game reads it, its end in sight.
test('a line longer than the screen, edited', { skip: chromiumOnly }, async () => {
  const short = await chromiumTab((p) => p.setViewport({ width: 1000, height: 300 }));
  await short.page.goto(url);
  const name = 'x'.repeat(1500);
  const type = async (keys) => {
    if (keys.startsWith(name)) {
      await paste(short, name);
      const rows = await short.evaluate(() => {
        const range = document.createRange();
        range.selectNodeContents(document.getElementById('screen').childNodes[1]);
        const screen = document.getElementById('screen');
        return { rows: new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size,
          sideways: screen.scrollWidth - screen.clientWidth };
      });
      assert.ok(rows.rows > 10, `the name on ${rows.rows} rows`);
      assert.equal(rows.sideways, 0, 'scrolled sideways');
    }
    await short.type(keys.startsWith(name) ? keys.slice(name.length) : keys);
  };
  await playSession(short, { steps: ['1\n', `${name}${BS.repeat(5)}\n`, '7\n'] }, type);
  await short.page.close();
});

// An input method composes a word at Name: it shows where the line is
// typed, in the line's place, and nothing is sent; committed, it is typed,
// and the Enter that committed it, which comes after the composition has
// ended in WebKit (key code 229), sends nothing; the next Enter sends the
// line. Events as each engine sends them, and, in Chromium, its protocol's
// own input method.
test('an input method', async () => {
  await newGame();
  const steps = ['1\n', 'Ann日本\n', '7\n'];
  const expected = screens({ steps });
  await waitFor(tab, expected.before[0]);
  await tab.type('1\nAnn');
  const composing = () => tab.evaluate(() => {
    const composed = document.querySelector('#screen .composing');
    const line = document.getElementById('screen').childNodes[1];
    const range = document.createRange();
    range.selectNodeContents(line);
    const end = range.getBoundingClientRect().right;
    return { text: composed.textContent, after: Math.abs(composed.getBoundingClientRect().left - end) < 1 };
  });
  await tab.evaluate(() => {
    const keys = document.getElementById('keys');
    keys.dispatchEvent(new CompositionEvent('compositionstart', { data: '' }));
    keys.dispatchEvent(new CompositionEvent('compositionupdate', { data: 'にほん' }));
  });
  assert.deepEqual(await composing(), { text: 'にほん', after: true }, 'composing');
  await tab.evaluate(() => {
    const keys = document.getElementById('keys');
    keys.dispatchEvent(new CompositionEvent('compositionend', { data: '日本' }));
    const enter = new KeyboardEvent('keydown', { key: 'Enter', code: 'Enter', bubbles: true, cancelable: true });
    Object.defineProperty(enter, 'keyCode', { value: 229 });
    keys.dispatchEvent(enter);
  });
  await keysTaken(tab);
  const line = screens({ steps: ['1\n', 'Ann日本'], interrupted: true }).end;
  assert.equal(await terminalText(tab), line, 'committed, Enter sent nothing');
  assert.deepEqual(await composing(), { text: '', after: true }, 'after');
  await tab.type('\n7\n');
  assert.equal(await ending(tab), ended);
  assert.equal(await terminalText(tab), expected.end);
  if (!chromiumOnly) {
    const ime = await chromiumTab();
    try {
      await ime.page.goto(url);
      const cdp = await ime.page.createCDPSession();
      await waitFor(ime, expected.before[0]);
      await ime.type('1\nAnn');
      await cdp.send('Input.imeSetComposition', { text: 'にほ', selectionStart: 2, selectionEnd: 2 });
      await cdp.send('Input.imeSetComposition', { text: 'にほん', selectionStart: 3, selectionEnd: 3 });
      assert.equal(await ime.evaluate(() => document.querySelector('#screen .composing').textContent), 'にほん');
      await cdp.send('Input.insertText', { text: '日本' }); // the composition ends with it
      await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 229 });
      await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13 });
      await keysTaken(ime);
      assert.equal(await terminalText(ime), line, "through Chromium's protocol");
      await ime.type('\n7\n');
      assert.equal(await ending(ime), ended);
      assert.equal(await terminalText(ime), expected.end);
    } finally {
      await ime.page.close();
    }
  }
});

// The game's first screen in a page built before the module (its text
// differs): once the game has written its own, the screen shows that in
// its place, with the lines typed on it before (the module held back until
// they were) below it, and the transcript says the game's.
test('a stale first screen, lines typed ahead on it', { skip: chromiumOnly }, async () => {
  const stale = mkdtempSync(join(tmpdir(), 'velka-page-'));
  cpSync(pageFolder, stale, { recursive: true });
  const file = join(stale, 'index.html');
  writeFileSync(file, readFileSync(file, 'utf8').replaceAll('Welcome to VELKA!', 'Welcome to an old VELKA!'));
  const server = await serve(stale, { held: [moduleFile] });
  const staleTab = await chromiumTab();
  const loaded = staleTab.page.goto(server.url);
  try {
    await staleTab.page.waitForSelector('#keys');
    await staleTab.type('1\nAn');
    const old = shown(`${firstScreen.replaceAll('Welcome to VELKA!', 'Welcome to an old VELKA!')}1\nAn`);
    assert.equal(await waitFor(staleTab, old), old, 'the old first screen');
    server.release(moduleFile);
    const expected = screens({ steps: ['1\n', 'An'], interrupted: true }).end;
    assert.equal(await waitFor(staleTab, expected), expected, 'the game\'s own, with the lines typed');
    await staleTab.type(`${CTRL_U}Ann\n7\n`);
    assert.equal(await ending(staleTab), ended);
    // The game's first screen and the next, which it wrote without waiting, as one.
    const [first, name, next] = said('1\nAnn\n7\n');
    assert.deepEqual(await staleTab.evaluate(() => [...document.getElementById('transcript').children].map((p) => p.textContent)),
      [`${first}\n${name}`, next], 'the transcript');
  } finally {
    server.release(moduleFile);
    await loaded;
    await staleTab.page.close();
    server.close();
    rmSync(stale, { recursive: true, force: true });
  }
});
