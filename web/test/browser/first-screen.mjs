// The page's own screen: the game played on it before the terminal has
// come, and when it never comes; the terminal's taking over at a read
// after a log-in, mid-name, with keys typed as it does; keys typed before
// the page's script has run; the fitting the two screens share.
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { serve } from '../../harness/page.mjs';
import {
  BS, CTRL_C, CTRL_D, CTRL_H, CTRL_U, ESCAPE, begun, chromiumOnly, chromiumTab, echo, ended, ending,
  firstScreen, input, interrupted, moduleFile, nativeOutput, pageFolder, playSession, screens, shown,
  terminalText, waitFor, waitUntil,
} from './harness.mjs';

// Opens the page in a tab of Chromium's that may use the clipboard, set up
// by setUp, from a server of its own (serve's options: held, cut). Returns
// the tab, the server, and close(), which lets everything come first.
async function heldTab(options, setUp = async () => {}, watched = true) {
  const server = await serve(pageFolder, options);
  const tab = await chromiumTab(async (p) => {
    await p.browserContext().overridePermissions(new URL(server.url).origin,
      ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
    await setUp(p);
  }, { watched });
  const loaded = tab.page.goto(server.url, { timeout: 0 }).catch(() => {});
  await tab.page.waitForSelector('h1');
  return {
    tab,
    server,
    async close() {
      [...options.held ?? [], ...Object.keys(options.cut ?? {})].forEach((file) => server.release(file));
      await loaded;
      await tab.page.close();
      server.close();
    },
  };
}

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
    { steps: ['1\n', 'Zoë山田e\u0301\n', '1\n', `Bob${CTRL_D}by${BS}\n`, '7\n'], terminal: false },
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
    { keys: `x${CTRL_U}1\nAnne\u0301${BS}${CTRL_H} 1 Bo${CTRL_D}b\n7\n` },
    { keys: `1\nAn${CTRL_C}`, stopped: true },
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
      assert.deepEqual(thrown, [], JSON.stringify(keys));
    } finally {
      await close();
    }
  }
});
