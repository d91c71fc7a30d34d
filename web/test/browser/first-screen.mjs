// The page's own screen: the game played on it before the terminal has
// come, and when it never comes; the terminal's taking over at a read
// after a log-in, mid-name, with keys typed as it does; keys typed before
// the page's script has run; the fitting the two screens share.
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { serve } from '../../harness/page.mjs';
import {
  BS, CTRL_C, CTRL_D, CTRL_H, CTRL_U, begun, chromiumOnly, chromiumTab, echo, ended, ending, heldTab, said,
  firstScreen, input, interrupted, keysTaken, moduleFile, nativeOutput, pageFolder, playSession, screens, shown,
  terminalText, waitFor, waitUntil,
} from './harness.mjs';

// Where the page's own screen shows its cursor against its own box: the
// last rows in sight hold it.
function cursorInSight(tab) {
  return tab.evaluate(() => {
    const screen = document.getElementById('first-screen').getBoundingClientRect();
    const cursor = document.querySelector('#first-screen .cursor').getBoundingClientRect();
    return cursor.top >= screen.top - 0.5 && cursor.bottom <= screen.bottom + 0.5;
  });
}

// The terminal held back (as on a slow line) or never there (its request
// failed): the whole game plays on the page's own screen, as a terminal
// shows it: its screens, the lines typed, a name of wide and combining
// characters, the last rows in sight in a short window; the page says
// nothing of the terminal; "Play again" plays there too.
test("the whole game on the page's own screen", { skip: chromiumOnly }, async () => {
  const missing = mkdtempSync(join(tmpdir(), 'velka-page-'));
  cpSync(pageFolder, missing, { recursive: true });
  rmSync(join(missing, 'terminal.js'));
  const sessions = [
    { steps: ['1\n', 'Ann\n', '2\n', '7\n', '7\n'], terminal: false },
    // Backspace after Ctrl-D rubs out nothing Ctrl-D sent.
    { steps: ['1\n', 'Zoë山田e\u0301\n', '1\n', `Bob${CTRL_D}${BS}by\n`, '7\n'], terminal: false },
  ];
  for (const how of ['held', 'missing']) {
    const { tab, server, close } = how === 'held'
      ? await heldTab({ held: ['terminal.js'] }, (p) => p.setViewport({ width: 800, height: 300 }))
      : await (async () => {
        const elsewhere = await serve(missing);
        const t = await chromiumTab((p) => p.setViewport({ width: 800, height: 300 }), { watched: false });
        await t.page.goto(elsewhere.url);
        return { tab: t, server: elsewhere, close: async () => { await t.page.close(); elsewhere.close(); } };
      })();
    const thrown = [];
    tab.page.on('pageerror', (error) => thrown.push(error.message));
    try {
      for (const [index, session] of sessions.entries()) {
        if (index > 0) {
          await tab.page.click('#again');
        }
        await playSession(tab, session);
        assert.equal(await cursorInSight(tab), true, `${how}: the prompt out of sight`);
        assert.equal(await tab.evaluate(() => document.getElementById('first-screen') !== null), true,
          `${how}: the page's own screen`);
      }
      assert.deepEqual(thrown, [], how);
      if (how === 'missing') {
        assert.ok(server.asked().includes('/terminal.js'), 'the terminal was not asked for');
      }
    } finally {
      await close();
    }
  }
  rmSync(missing, { recursive: true, force: true });
});

// Keys typed while the page's HTML is still coming, before its scripts
// have run (the head keeps them): the keys of the README's table but
// Ctrl-V (a paste, which the head does not keep), Tab and Escape (which
// the browser takes to move the focus while the page has no text box),
// then the game reads what they typed; and Ctrl-C, which interrupts the
// game as it begins.
test("keys typed while the page's HTML is held back", { skip: chromiumOnly }, async () => {
  const cases = [
    { keys: `x${CTRL_U}1\nAnne\u0301${BS}${CTRL_H} 1 Bo${CTRL_D}${BS}b\n7\n` },
    // Typed after Ctrl-C, 7 and Enter are neither echoed nor read.
    { keys: `1\nAn${CTRL_C}7\n`, stopped: true },
  ];
  for (const { keys, stopped } of cases) {
    const { tab, server, close } = await heldTab({ cut: { '/': '<h1>VELKA</h1>' } });
    const thrown = [];
    tab.page.on('pageerror', (error) => thrown.push(error.message));
    try {
      assert.equal(await tab.evaluate(() => globalThis.velkaPage === undefined), true, "the page's script had run");
      await tab.type(keys);
      server.release('/');
      await tab.page.waitForSelector('#again');
      assert.equal(await ending(tab), stopped ? interrupted : ended, JSON.stringify(keys));
      const expected = shown(firstScreen + echo(keys) + (stopped ? '' : nativeOutput(input([keys])).slice(firstScreen.length)));
      assert.equal(await waitFor(tab, expected), expected);
      if (stopped) {
        // Nothing read: the game never began, and said no more than its first screen.
        await keysTaken(tab);
        assert.equal(await terminalText(tab), expected, 'after the end');
        assert.deepEqual(await tab.evaluate(() => [...document.getElementById('transcript').children]
          .map((p) => p.textContent)), said('').slice(0, 1), 'the transcript');
      }
      assert.deepEqual(thrown, [], JSON.stringify(keys));
    } finally {
      await close();
    }
  }
});

// Text of the page selected before the terminal has come (the heading, by
// a player's mouse): Ctrl-C is left to the browser, which copies it, and
// does not interrupt the game.
test("Ctrl-C over the page's text on the first screen", { skip: chromiumOnly }, async () => {
  const { tab, server, close } = await heldTab({ held: ['terminal.js', moduleFile] });
  try {
    const { page } = tab;
    const heading = await page.$eval('h1', (h1) => {
      const { x, y, width, height } = h1.getBoundingClientRect();
      return { x, y: y + height / 2, width };
    });
    await page.mouse.move(heading.x + 1, heading.y);
    await page.mouse.down();
    await page.mouse.move(heading.x + heading.width - 1, heading.y, { steps: 5 });
    await page.mouse.up();
    assert.equal(await tab.evaluate(() => document.getSelection().toString()), 'VELKA', 'the selection');
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyC', { commands: ['Copy'] });
    await page.keyboard.up('Control');
    const copied = await waitUntil(() => tab.evaluate(() => navigator.clipboard.readText()), (text) => text !== '');
    assert.equal(copied, 'VELKA', 'what was copied');
    server.release(moduleFile);
    await tab.type('7\n');
    assert.equal(await ending(tab), ended);
    const expected = screens({ steps: ['7\n'] }).end;
    assert.equal(await waitFor(tab, expected), expected);
  } finally {
    await close();
  }
});

// The game's first screen in a page built before the module (its text
// differs): once the game has written its own, the page's screen shows
// that in its place, with the lines typed on it before (the module held
// back until they were) below it, and the transcript says the game's.
test('a stale first screen, lines typed ahead on it', { skip: chromiumOnly }, async () => {
  const stale = mkdtempSync(join(tmpdir(), 'velka-page-'));
  cpSync(pageFolder, stale, { recursive: true });
  const file = join(stale, 'index.html');
  writeFileSync(file, readFileSync(file, 'utf8').replaceAll('Welcome to VELKA!', 'Welcome to an old VELKA!'));
  const server = await serve(stale, { held: ['terminal.js', moduleFile] });
  const staleTab = await chromiumTab();
  const loaded = staleTab.page.goto(server.url);
  try {
    await staleTab.page.waitForSelector('#first-keys');
    await staleTab.type('1\nAn');
    const old = shown(`${firstScreen.replaceAll('Welcome to VELKA!', 'Welcome to an old VELKA!')}1\nAn`);
    assert.equal(await waitFor(staleTab, old), old, 'the old first screen');
    server.release(moduleFile);
    const expected = screens({ steps: ['1\n', 'An'], interrupted: true }).end;
    assert.equal(await waitFor(staleTab, expected), expected, 'the game\'s own, with the lines typed');
    server.release('terminal.js');
    await begun(staleTab);
    assert.equal(await waitFor(staleTab, expected), expected, 'on the terminal');
    await staleTab.type(`${CTRL_U}Ann\n7\n`);
    assert.equal(await ending(staleTab), ended);
    // The game's first screen and the next, which it wrote without waiting, as one.
    const [first, name, next] = said('1\nAnn\n7\n');
    assert.deepEqual(await staleTab.evaluate(() => [...document.getElementById('transcript').children].map((p) => p.textContent)),
      [`${first}\n${name}`, next], 'the transcript');
  } finally {
    server.release(moduleFile);
    server.release('terminal.js');
    await loaded;
    await staleTab.page.close();
    server.close();
    rmSync(stale, { recursive: true, force: true });
  }
});

// A virtual keyboard types on the first screen by input events: words,
// and text an input method composed; the game reads them. The module is
// held back until they are typed, so that they come to the first screen.
test('a virtual keyboard and an input method on the first screen', { skip: chromiumOnly }, async () => {
  const { tab, server, close } = await heldTab({ held: ['terminal.js', moduleFile] });
  try {
    const { page } = tab;
    const cdp = await page.createCDPSession();
    await page.waitForSelector('#first-keys');
    await cdp.send('Input.insertText', { text: '1' });
    await page.keyboard.press('Enter');
    await cdp.send('Input.imeSetComposition', { text: 'Zo', selectionStart: 2, selectionEnd: 2 });
    await cdp.send('Input.imeSetComposition', { text: 'Zoë', selectionStart: 3, selectionEnd: 3 });
    await cdp.send('Input.insertText', { text: 'Zoë' }); // the composition ends with it
    await cdp.send('Input.insertText', { text: 'y' });
    await page.keyboard.press('Enter');
    await tab.type('7\n');
    const keys = '1\nZoëy\n7\n';
    const typed = shown(firstScreen + keys);
    assert.equal(await waitFor(tab, typed), typed, 'the first screen');
    server.release(moduleFile);
    assert.equal(await ending(tab), ended);
    // Typed ahead: the game's screens follow the lines typed.
    const expected = shown(firstScreen + keys + nativeOutput(keys).slice(firstScreen.length));
    assert.equal(await waitFor(tab, expected), expected);
  } finally {
    await close();
  }
});

// A player who clicked the page (nothing has the focus) and typed on the
// first screen goes on typing on the terminal once it has come.
test('the focus comes to the terminal from the page', { skip: chromiumOnly }, async () => {
  const { tab, server, close } = await heldTab({ held: ['terminal.js', moduleFile] });
  try {
    await tab.page.waitForSelector('#first-keys');
    await tab.page.click('h1');
    assert.equal(await tab.evaluate(() => document.activeElement === document.body), true, 'the focus on the page');
    await tab.type('1\n');
    server.release(moduleFile);
    server.release('terminal.js');
    await begun(tab);
    assert.equal(await tab.evaluate(() => document.activeElement.className), 'xterm-helper-textarea');
    await tab.type('Ann\n7\n');
    assert.equal(await ending(tab), ended);
    const expected = screens({ steps: ['1\n', 'Ann\n', '7\n'] }).end;
    assert.equal(await waitFor(tab, expected), expected);
  } finally {
    await close();
  }
});

// The page's screen goes once the terminal has drawn what it showed: when
// it goes, the terminal's rows already show the prompt and the line.
test('no frame without a screen at the handover', { skip: chromiumOnly }, async () => {
  const { tab, server, close } = await heldTab({ held: ['terminal.js'] });
  try {
    await waitFor(tab, shown(firstScreen));
    await tab.type('An');
    await waitFor(tab, shown(`${firstScreen}An`));
    await tab.evaluate(() => {
      new MutationObserver((changes, observer) => {
        if (!document.getElementById('first-screen')) {
          observer.disconnect();
          globalThis.rowsWhenGone = document.querySelector('#terminal .xterm-rows')?.textContent ?? '';
        }
      }).observe(document.getElementById('terminal'), { childList: true });
    });
    server.release('terminal.js');
    await begun(tab);
    const rows = await tab.evaluate(() => globalThis.rowsWhenGone);
    assert.match(rows, /Select: An/, 'the terminal\'s rows as the first screen went');
  } finally {
    await close();
  }
});

// The fitting the two screens share, read off what xterm.js drew, in
// windows of several sizes and pixel ratios: as many whole rows as the box
// holds, the columns beside the scroll bar, the rows' height in whole
// device pixels and the same font on both screens.
test('the terminal fits its box as the first screen did', { skip: chromiumOnly }, async () => {
  for (const [width, height, scale] of [[800, 600, 1], [800, 260, 1], [360, 640, 2.625], [412, 300, 1.75], [700, 500, 1.25]]) {
    const label = `at ${width}×${height}, ×${scale}`;
    const { tab, server, close } = await heldTab({ held: ['terminal.js'] },
      (p) => p.setViewport({ width, height, deviceScaleFactor: scale }));
    try {
      await waitFor(tab, shown(firstScreen));
      const first = await tab.evaluate(() => {
        const style = getComputedStyle(document.getElementById('first-screen'));
        return { font: parseFloat(style.fontSize), row: parseFloat(style.lineHeight) };
      });
      server.release('terminal.js');
      await begun(tab);
      const drawn = await tab.evaluate(() => {
        const box = document.getElementById('terminal');
        const screen = box.querySelector('.xterm-screen');
        const row = box.querySelector('.xterm-rows > div');
        const bar = box.querySelector('.xterm-scrollable-element > .scrollbar.vertical');
        return {
          box: { width: box.clientWidth, height: box.clientHeight },
          screen: { width: parseFloat(screen.style.width), height: parseFloat(screen.style.height) },
          row: parseFloat(getComputedStyle(row).height),
          bar: bar ? bar.getBoundingClientRect().width : 0,
          rows: globalThis.terminal.rows,
          cols: globalThis.terminal.cols,
          font: globalThis.terminal.options.fontSize,
        };
      });
      const cell = drawn.screen.width / drawn.cols;
      assert.ok(drawn.rows * drawn.row <= drawn.box.height, `${drawn.rows} rows of ${drawn.row} px in ${drawn.box.height} px ${label}`);
      assert.ok((drawn.rows + 1) * drawn.row > drawn.box.height, `room for a row more ${label}`);
      assert.ok(drawn.bar > 0, `no scroll bar ${label}`);
      assert.ok(drawn.cols * cell + drawn.bar <= drawn.box.width,
        `${drawn.cols} columns of ${cell} px beside a bar of ${drawn.bar} px in ${drawn.box.width} px ${label}`);
      // Laid out in 64ths of a CSS pixel.
      const pixels = drawn.row * scale;
      assert.ok(Math.abs(pixels - Math.round(pixels)) <= scale / 64, `rows of ${pixels} device pixels ${label}`);
      assert.equal(drawn.font, first.font, `the terminal's font against the first screen's ${label}`);
      assert.ok(Math.abs(drawn.row - first.row) <= 1 / 64, `rows of ${drawn.row} px on the terminal, ${first.row} px on the first screen ${label}`);
    } finally {
      await close();
    }
  }
});

// Keys typed one after another while the terminal comes and takes over
// (the game waiting mid-name): each is on the screen and read once.
test('keys typed as the terminal takes over', { skip: chromiumOnly }, async () => {
  const { tab, server, close } = await heldTab({ held: ['terminal.js'] });
  try {
    const start = screens({ steps: ['1\n'] }).before[0];
    await waitFor(tab, start);
    await tab.type('1\n');
    await waitFor(tab, screens({ steps: ['1\n', 'x'] }).before[1]);
    let name = '';
    let after = 0;
    const letters = 'abcdefghijklmnopqrstuvwxyz';
    for (let i = 0; after < 5 && i < 500; i += 1) {
      if (i === 3) {
        server.release('terminal.js');
      }
      name += letters[i % letters.length];
      await tab.type(name.at(-1));
      if (await tab.evaluate(() => document.getElementById('first-screen') === null)) {
        after += 1;
      }
    }
    assert.equal(after, 5, 'the terminal took over as keys were typed');
    await tab.type('\n7\n');
    assert.equal(await ending(tab), ended);
    const expected = screens({ steps: ['1\n', `${name}\n`, '7\n'] }).end;
    assert.equal(await waitFor(tab, expected), expected);
  } finally {
    await close();
  }
});
