// Plays sessions in the page, in one browser engine, as a person types them:
// key by key, each answer once its prompt is on the screen. The terminal
// must read as the native game's screens with the typed answers echoed as a
// terminal edits them, and axe-core must find nothing at any screen. In
// Chromium, through its DevTools protocol, a phone, a virtual keyboard, keys
// typed while the page loads, a module that cannot be loaded and what a
// screen reader is given besides.
//   node browser.mjs PAGE_FOLDER NATIVE_VELKA chromium|firefox|webkit [asyncify]
// The page runs the build of the module the engine takes by default
// (engines.mjs), or, with asyncify, Asyncify's where the engine could take
// the other: a puppeteer engine's pages are then told they have no
// JavaScript Promise Integration. The page is served by a plain static
// server, with no special headers.
// An engine that is not installed is skipped, with exit status 77.
import { spawnSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import * as esbuild from 'esbuild';
import { KnownDevices } from 'puppeteer-core';
import { engines, pressKeys } from '../harness/engines.mjs';
import { screenText, serve } from '../harness/page.mjs';
import { Key } from '../page/keys.js';

const [pageFolder, native, engineName = 'chromium', runtime = engines[engineName].runtime] = process.argv.slice(2);
const engine = engines[engineName];
const moduleFile = { jspi: 'velka.wasm', asyncify: 'velka-web.wasm' }[runtime];
const missing = engine.missing();
if (missing) {
  console.log(`skipped: ${missing}`);
  process.exit(77);
}

// Keys as typed: text, '\n' for Enter, '\t' for Tab, and the page's named keys.
const { BACKSPACE: BS, CTRL_C, CTRL_D, CTRL_H, CTRL_U, ESCAPE } = Key;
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
  { name: 'Ctrl-C interrupts the game', steps: ['1\n', `An${CTRL_C}`], interrupted: true },
];

// The text less its last grapheme, as a person sees characters: the test's
// own reckoning, not the page's.
const segmenter = new Intl.Segmenter('en', { granularity: 'grapheme' });
function rubOut(text) {
  const graphemes = [...segmenter.segment(text)].map(({ segment }) => segment);
  return graphemes.slice(0, -1).join('');
}

const ended = 'The game has ended.';
const interrupted = 'The game was interrupted (Ctrl-C).';

// What a terminal shows of keys typed on one line: the line as edited, a
// line end for Enter, ^C for Ctrl-C.
function echo(keys) {
  let shown = '';
  let line = '';
  for (const key of keys) {
    if (key === BS || key === CTRL_H) {
      line = rubOut(line);
    } else if (key === CTRL_U) {
      line = '';
    } else if (key === CTRL_C) {
      return `${shown}${line}^C\n`;
    } else if (key === '\n') {
      shown += `${line}\n`;
      line = '';
    } else if (key === CTRL_D) {
      shown += line;
      line = '';
    } else {
      line += key;
    }
  }
  return shown + line;
}

// What the game reads of the keys of every step: the lines sent, up to a
// Ctrl-D on an empty line, which ends the input, or a Ctrl-C.
function input(steps) {
  let sent = '';
  for (const keys of steps) {
    const shown = echo(keys);
    if (shown.endsWith('^C\n')) {
      return sent;
    }
    for (const line of shown.split(/(?<=\n)/)) {
      if (keys.endsWith(CTRL_D) && line === '') {
        return sent;
      }
      sent += line;
    }
  }
  return sent;
}

// Text as a terminal shows it: tabs as the blank cells up to the next stop,
// lines without trailing spaces, none empty at the end.
function shown(text) {
  return text.split('\n')
    .map((line) => line.replace(/[^\t]*\t/g, (run) => run.slice(0, -1).padEnd((Math.floor((run.length - 1) / 8) + 1) * 8)))
    .map((line) => line.trimEnd()).join('\n').replace(/\n+$/, '');
}

// The native game's output on input. Returns it as text.
function nativeOutput(text) {
  const run = spawnSync(native, { input: text, timeout: 10000, killSignal: 'SIGKILL' });
  assert.equal(run.status, 0, `the native game: ${run.stderr}`);
  return run.stdout.toString();
}

// The native game's first screen: what it writes before it first reads.
const firstScreen = nativeOutput('7\n').replace(/(?<=Select: )[^]*/, '');

// The screens of the native game on the session's input, with each step's
// echo after the prompt it answers, split at each prompt: the screen
// expected before each step, and the whole at the end. An interrupted game
// shows nothing after the interrupt.
function screens({ steps, interrupted: stopped }) {
  const output = nativeOutput(input(steps));
  const prompts = [...output.matchAll(/(Select|Name): /g)].map((m) => m.index + m[0].length);
  const before = [];
  let text = '';
  let at = 0;
  steps.forEach((keys, step) => {
    text += output.slice(at, prompts[step]);
    at = prompts[step];
    before.push(text);
    text += echo(keys);
  });
  return { before: before.map(shown), end: shown(stopped ? text : text + output.slice(at)) };
}

// What the page shows as its terminal, as shown: the game's first screen
// until the terminal has taken over, then the terminal's text; empty while
// neither is there.
async function terminalText(tab) {
  const { first, terminal } = await tab.evaluate((source) => {
    const screen = document.getElementById('first-screen');
    const buffer = globalThis.terminal?.buffer?.active;
    if (screen) {
      return { first: screen.firstChild?.data ?? '' };
    }
    return { terminal: buffer === undefined ? '' : (0, eval)(`(${source})`)(buffer) };
  }, screenText.toString());
  return first === undefined ? terminal : shown(first);
}

// Waits until check(value of read()) holds. Returns the last value read.
async function waitUntil(read, check) {
  const deadline = Date.now() + 15000;
  let seen = await read();
  while (!check(seen) && Date.now() < deadline) {
    await new Promise((resolve) => { setTimeout(resolve, 20); });
    seen = await read();
  }
  return seen;
}

// Waits until the terminal shows text. Returns what it shows then, or at the deadline.
function waitFor(tab, text) {
  return waitUntil(() => terminalText(tab), (seen) => seen === text);
}

// The page's words on how the game ended, once it has ended; '' if it has not.
function ending(tab) {
  return waitUntil(
    () => tab.evaluate(() => (document.getElementById('again').hidden
      ? '' : document.getElementById('status').textContent)),
    (words) => words !== '',
  );
}

// What the page shows around the terminal: whether "Play again" is hidden,
// the status region's words and whether it is rendered, what has the
// focus, whether the first screen is there.
function around(tab) {
  return tab.evaluate(() => {
    const status = document.getElementById('status');
    return {
      again: document.getElementById('again').hidden ? 'hidden' : 'shown',
      status: status.textContent,
      rendered: getComputedStyle(status).display !== 'none',
      focus: document.activeElement?.id || document.activeElement?.className || '',
      first: document.getElementById('first-screen') !== null,
    };
  });
}

// Returns once the page has taken the keys typed so far and written all it
// wrote for them: a task later, each time, the terminal's writes drained.
async function keysTaken(tab) {
  for (let round = 0; round < 2; round += 1) {
    await tab.evaluate(() => new Promise((resolve) => {
      setTimeout(() => globalThis.terminal.write('', resolve), 0);
    }));
  }
}

// What has the focus once it has gone to "Play again", which it does a task
// after the words on the end come; what had it at the deadline otherwise.
function focusAtTheEnd(tab) {
  return waitUntil(async () => (await around(tab)).focus, (focus) => focus === 'again');
}

// Plays a session in tab, step by step, checking each screen and the end:
// at the first prompt nothing is said and nothing offered yet; at the end
// the words come, and the focus goes to "Play again".
async function playSession(tab, session, type = (keys) => tab.type(keys)) {
  const expected = screens(session);
  for (const [step, keys] of session.steps.entries()) {
    assert.equal(await waitFor(tab, expected.before[step]), expected.before[step], `before step ${step}`);
    if (step === 0) {
      // On the first screen, before the game has begun, the page may say it is loading.
      const { again, status, rendered, first } = await around(tab);
      assert.deepEqual({ again, status, rendered }, { again: 'hidden', status: first && status ? 'Loading VELKA…' : '', rendered: true },
        'at the first prompt');
      // What the status region says when the focus comes to "Play again".
      await tab.evaluate(() => {
        globalThis.saidAtFocus = undefined;
        document.getElementById('again').addEventListener('focus', () => {
          globalThis.saidAtFocus = document.getElementById('status').textContent;
        }, { once: true });
      });
    }
    await type(keys);
  }
  const words = session.interrupted ? interrupted : ended;
  assert.equal(await ending(tab), words);
  assert.equal(await waitFor(tab, expected.end), expected.end);
  assert.equal(await focusAtTheEnd(tab), 'again', 'the focus at the end');
  assert.equal(await tab.evaluate(() => globalThis.saidAtFocus), words, 'the words when the focus came');
}

let url;
let server;
let tab;
const failed = []; // requests that failed, on every page
const errors = []; // the page's uncaught errors

// Whatever happens, the browser is gone 40 s before the time limit the
// caller sets in VELKA_TIME_LIMIT, in seconds (CTest's, from
// tests/CMakeLists.txt), or ten minutes on when none is set.
setTimeout(() => {
  tab?.kill();
  process.exit(2);
}, (process.env.VELKA_TIME_LIMIT ? process.env.VELKA_TIME_LIMIT - 40 : 600) * 1000).unref();

// Has a puppeteer page run the runtime's module.
function takeRuntime(page) {
  if (runtime === 'asyncify') {
    return page.evaluateOnNewDocument(() => {
      delete WebAssembly.Suspending;
      delete WebAssembly.promising;
    });
  }
  return undefined;
}

// Keeps the requests that fail on a puppeteer page, and its uncaught errors.
function watch(page) {
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('requestfailed', (request) => failed.push(request.url()));
  page.on('response', (response) => {
    if (response.status() >= 400) {
      failed.push(`${response.url()}: ${response.status()}`);
    }
  });
}

// Opens a new tab of Chromium's, set up by setUp before the page is loaded,
// its requests and errors watched unless told. Each loads the page as on a
// first visit, past the service worker the test's tab put in. Returns it as
// a tab (tabOf).
async function chromiumTab(setUp = async () => {}, { watched = true } = {}) {
  const page = await tab.page.browser().newPage();
  if (watched) {
    watch(page);
  }
  await page.setBypassServiceWorker(true);
  await takeRuntime(page);
  await setUp(page);
  return tabOf(page);
}

// A puppeteer page as a tab: the page, and its evaluate and keys.
function tabOf(page) {
  return { page, evaluate: (fn, ...args) => page.evaluate(fn, ...args), type: (keys) => pressKeys(page, keys) };
}

before(async () => {
  server = await serve(pageFolder);
  url = server.url;
  tab = await engine.open();
  if (tab.page) {
    watch(tab.page);
    await takeRuntime(tab.page);
  }
  await tab.goto(url);
});

after(async () => {
  await tab?.close();
  server?.close();
});

// A tab of Chromium's beside the test's, whose page may use the clipboard.
function clipboardTab() {
  return chromiumTab((p) => p.browserContext().overridePermissions(new URL(url).origin,
    ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']));
}

// Begins a new game in the tab: by "Play again" where the last has ended,
// else (a test failed midway) by loading the page afresh.
async function newGame() {
  if (await tab.evaluate(() => !document.getElementById('again').hidden)) {
    await tab.click('#again');
  } else {
    await tab.goto(url);
  }
}

// One game after another in the same tab.
sessions.forEach((session, index) => {
  test(session.name, { skip: session[engineName] ?? false }, async () => {
    if (index > 0) {
      await newGame();
    }
    await playSession(tab, session);
  });
});

// Two screenshots (PNGs, in base64) compared in the page, within the
// terminal's box (in CSS pixels): the rows of pixels that hold text (any
// channel above half), in each; and how many of the pixels that hold text
// in either differ between them (by more than a quarter in a channel).
function compareShots(tab, before, after, box) {
  return tab.evaluate(async (shots, area) => {
    const pixels = await Promise.all(shots.map(async (shot) => {
      const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${shot}`)).blob());
      const scale = bitmap.width / window.innerWidth;
      const [x, y, width, height] = area.map((v) => Math.round(v * scale));
      const canvas = new OffscreenCanvas(width, height);
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, x, y, width, height, 0, 0, width, height);
      return { data: context.getImageData(0, 0, width, height).data, width, height };
    }));
    const lit = (data, i) => data[i] > 127 || data[i + 1] > 127 || data[i + 2] > 127;
    const rows = pixels.map(({ data, width, height }) => {
      const found = [];
      for (let y = 0; y < height; y += 1) {
        for (let x = 0; x < width; x += 1) {
          if (lit(data, (y * width + x) * 4)) {
            found.push(y);
            break;
          }
        }
      }
      return found;
    });
    const [a, b] = pixels.map(({ data }) => data);
    let text = 0;
    let differ = 0;
    for (let i = 0; i < a.length; i += 4) {
      if (lit(a, i) || lit(b, i)) {
        text += 1;
        differ += [0, 1, 2].some((c) => Math.abs(a[i + c] - b[i + c]) > 64) ? 1 : 0;
      }
    }
    return { rows, text, differ };
  }, [before, after], [box.x, box.y, box.width, box.height]);
}

// The handover, on a desktop window and a phone: a line typed on the first
// screen (wrapped, on the phone) stays where it was when the terminal takes
// over: every row of text in the same place to the pixel, the cursor in the
// same cell, at most 1% of the text's pixels different. The transcript
// says the first screen once, and the game reads what was typed, once.
// The module is held back until the screenshot before; the page's script
// too (but in WebKit, whose WebDriver waits for it), so that the keys come
// to the first screen from its first paint.
test('the terminal takes over in place', async () => {
  const line = 'Annette_who_typed_ahead_on_a_phone'; // one answer: the game reads words
  const early = engineName !== 'webkit';
  const size = await tab.evaluate(() => [window.innerWidth, window.innerHeight]);
  for (const [width, height] of [[800, 600], [360, 640]]) {
    const held = await serve(pageFolder, { held: early ? ['velka.js', moduleFile] : [moduleFile] });
    try {
      await tab.resize(width, height);
      const loaded = early ? tab.goto(held.url).catch(() => {}) : await tab.goto(held.url);
      const typed = shown(firstScreen + line);
      // The new page, once the last is gone: read while it goes, the last throws.
      const shownNow = () => tab.evaluate((port) => location.port === port, String(held.port))
        .then((there) => (there ? terminalText(tab) : ''), () => '');
      await waitUntil(shownNow, (seen) => seen === shown(firstScreen));
      await tab.type(line.slice(0, 10));
      if (early) {
        await waitFor(tab, shown(firstScreen + line.slice(0, 10)));
        held.release('velka.js');
        await waitUntil(() => tab.evaluate(() => globalThis.terminal !== undefined), (there) => there);
      }
      await tab.type(line.slice(10));
      assert.equal(await waitFor(tab, typed), typed, `the first screen at ${width}×${height}`);
      const where = (selector) => tab.evaluate((s) => {
        const { x, y, width: w, height: h } = document.querySelector(s).getBoundingClientRect();
        return [x, y, w, h].map(Math.round);
      }, selector);
      const box = await tab.evaluate(() => document.getElementById('terminal').getBoundingClientRect().toJSON());
      const cursor = await where('#first-screen .cursor');
      const before = await tab.screenshot();
      held.release(moduleFile);
      await waitUntil(() => tab.evaluate(() => document.getElementById('first-screen') === null), (gone) => gone);
      assert.equal(await waitFor(tab, typed), typed, `the terminal at ${width}×${height}`);
      await tab.evaluate(() => new Promise((resolve) => { requestAnimationFrame(() => requestAnimationFrame(resolve)); }));
      assert.deepEqual(await where('.xterm-cursor'), cursor, 'the cursor');
      const after = await tab.screenshot();
      const { rows, text, differ } = await compareShots(tab, before, after, box);
      assert.deepEqual(rows[1], rows[0], 'the rows of text');
      assert.ok(differ <= text / 100, `${differ} of ${text} pixels of text differ at ${width}×${height}`);
      assert.deepEqual(await tab.evaluate(() => [...document.getElementById('transcript').children].map((p) => p.textContent)),
        [firstScreen.split('\n').filter((l) => l.trim() !== '').join('\n')], 'the transcript');
      await tab.type('\n7\n');
      assert.equal(await ending(tab), ended);
      const { end: expected } = screens({ steps: [`${line}\n`, '7\n'] });
      assert.equal(await waitFor(tab, expected), expected, 'what the game read');
      await loaded;
    } finally {
      held.release('velka.js');
      held.release(moduleFile);
      held.close();
    }
  }
  await tab.resize(...size);
});

test('Escape leaves the terminal for the words on how to play', async () => {
  await newGame();
  await waitFor(tab, screens({ steps: ['7\n'] }).before[0]);
  await tab.type(ESCAPE);
  assert.equal(await tab.evaluate(() => document.activeElement.id), 'help');
});

const chromiumOnly = engineName === 'chromium' ? false : 'the DevTools protocol is Chromium\'s';

// A phone: the page fits its width, with nothing to scroll sideways, and
// follows it when the phone is turned or the window narrows (to 320 px); a
// tap on the terminal brings up the keyboard (its input has the focus); a
// name longer than the terminal is wide wraps; the button is large enough
// to tap.
test('a phone', { skip: chromiumOnly }, async () => {
  const phone = await chromiumTab((p) => p.emulate(KnownDevices['Pixel 5']));
  const { page } = phone;
  await page.goto(url);
  const name = 'Bartholomew-Montgomery-Fitzgerald-the-Third';
  const session = { steps: ['1\n', `${name}\n`, '7\n'] };
  const expected = screens(session);
  assert.equal(await waitFor(phone, expected.before[0]), expected.before[0]);
  const box = await page.$eval('#terminal', (element) => {
    const { x, y, width, height } = element.getBoundingClientRect();
    return { x, y, width, height };
  });
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
  assert.equal(await page.evaluate(() => document.activeElement.className), 'xterm-helper-textarea');
  assert.ok(await page.evaluate(() => globalThis.terminal.cols < 80), 'the terminal fits the phone');
  await playSession(phone, session);
  // Turned, and narrowed: the terminal follows, and nothing scrolls sideways.
  const columns = () => page.evaluate(() => globalThis.terminal.cols);
  let before = await columns();
  for (const [width, height] of [[851, 393], [393, 851], [320, 700]]) {
    await page.setViewport({ width, height, isMobile: true, hasTouch: true });
    const after = await waitUntil(columns, (cols) => cols !== before);
    assert.notEqual(after, before, `the terminal kept ${before} columns at ${width} px`);
    before = after;
    const sideways = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(sideways <= 0, `${sideways} px to scroll sideways at ${width} px`);
  }
  // Short too: the terminal, its prompt at the foot, stays in sight.
  const rows = () => page.evaluate(() => globalThis.terminal.rows);
  const tall = await rows();
  await page.setViewport({ width: 320, height: 300, isMobile: true, hasTouch: true });
  await waitUntil(rows, (count) => count !== tall);
  const below = await page.$eval('#terminal', (element) => element.getBoundingClientRect().bottom - window.innerHeight);
  assert.ok(below <= 0, `the terminal ends ${below} px below a window 300 px tall`);
  const button = await page.$eval('#again', (element) => {
    const { width, height } = element.getBoundingClientRect();
    return { width, height };
  });
  assert.ok(button.width >= 44 && button.height >= 44, `Play again is ${button.width}×${button.height}`);
  await page.close();
});

// A phone turned while a name is typed, after a name that wrapped: the
// terminal wraps its lines anew, and an edit then still shows the name as
// the game reads it, below its prompt.
test('a phone turned mid-name', { skip: chromiumOnly }, async () => {
  const phone = await chromiumTab((p) => p.emulate(KnownDevices['Pixel 5 landscape']));
  const { page } = phone;
  await page.goto(url);
  const name = 'Bartholomew'.repeat(7);
  const columns = () => page.evaluate(() => globalThis.terminal.cols);
  const turned = async (keys) => {
    const at = keys.indexOf(BS);
    if (at < 0 || keys !== `${name}${BS.repeat(4)}\n`) {
      await phone.type(keys);
      return;
    }
    await phone.type(keys.slice(0, at));
    await keysTaken(phone);
    const wide = await columns();
    await page.setViewport({ width: 393, height: 851, isMobile: true, hasTouch: true });
    assert.notEqual(await waitUntil(columns, (cols) => cols !== wide), wide, 'the terminal did not follow the turn');
    await phone.type(keys.slice(at));
  };
  await playSession(phone, { steps: ['1\n', `${name}\n`, '1\n', `${name}${BS.repeat(4)}\n`, '7\n'] }, turned);
  await page.close();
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

// The whole page on a slow line: keys typed on the first screen as soon as
// the heading shows, before the terminal or its scripts have come, are
// echoed there, then read by the game. The
// module is held back until they are typed, so that they come first; the
// page says it is loading meanwhile.
test('keys typed from the first paint on a slow line', { skip: chromiumOnly }, async () => {
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  const loading = await chromiumTab(async (p) => {
    const session = await p.createCDPSession();
    await session.send('Network.enable');
    await session.send('Network.emulateNetworkConditions',
      { offline: false, latency: 150, downloadThroughput: 200000, uploadThroughput: 90000 });
    await p.setRequestInterception(true);
    p.on('request', async (request) => {
      if (request.url().endsWith('.wasm')) {
        await held;
      }
      await request.continue();
    });
  });
  const { page } = loading;
  const navigated = page.goto(url, { waitUntil: 'domcontentloaded', timeout: 60000 });
  await page.waitForSelector('h1');
  const keys = `1\nAnx${BS}n\n2\n7\n7\n`; // a mistake rubbed out before the terminal is there
  await loading.type(keys);
  await page.waitForFunction(() => globalThis.terminal !== undefined, { timeout: 60000 });
  assert.equal(await page.$eval('#status', (status) => status.textContent), 'Loading VELKA…');
  // The terminal is there, the module held back: the keys echo on the first screen.
  const echoed = shown(firstScreen + echo(keys));
  assert.equal(await waitFor(loading, echoed), echoed, 'the keys on the first screen before the module');
  release();
  await navigated;
  assert.equal(await ending(loading), ended);
  // The first screen with the keys as they were edited, then the game's screens.
  const expected = shown(firstScreen + echo(keys) + nativeOutput(input([keys])).slice(firstScreen.length));
  assert.equal(await waitFor(loading, expected), expected);
  await page.close();
});

// A folder without the module: the page says so in words, from one
// request, offers no game, and leaves the first screen, which echoes no
// key once the game is known not to start.
test('a folder without the module', { skip: chromiumOnly }, async () => {
  const bare = mkdtempSync(join(tmpdir(), 'velka-page-'));
  cpSync(pageFolder, bare, { recursive: true });
  rmSync(join(bare, 'velka.wasm'));
  rmSync(join(bare, 'velka-web.wasm'));
  const elsewhere = await serve(bare);
  const modules = [];
  const bareTab = await chromiumTab(async (p) => {
    p.on('request', (request) => { if (request.url().endsWith('.wasm')) { modules.push(request.url()); } });
  }, { watched: false }); // the missing module is the point here
  const { page } = bareTab;
  try {
    await page.goto(elsewhere.url);
    const words = await waitUntil(() => page.$eval('#status', (status) => status.textContent),
      (text) => text.startsWith('The game could not run'));
    assert.equal(words,
      `The game could not run: could not download ${moduleFile}: 404 Not Found. Reload the page to try again.`);
    assert.equal(modules.length, 1, 'requests of the module');
    assert.equal(await page.$eval('#again', (again) => again.hidden), true, 'Play again after a failed load');
    await pressKeys(page, 'hello\n');
    await keysTaken(bareTab);
    assert.equal(await terminalText(bareTab), shown(firstScreen), 'the first screen, echoing nothing');
  } finally {
    await page.close();
    elsewhere.close();
    rmSync(bare, { recursive: true, force: true });
  }
});

// The module as a server that knows no better sends it, as
// application/octet-stream: compiled once it has come, from one request.
test('a module served as application/octet-stream', { skip: chromiumOnly }, async () => {
  const bytes = readFileSync(join(pageFolder, moduleFile));
  const modules = [];
  const tab2 = await chromiumTab(async (p) => {
    await p.setRequestInterception(true);
    p.on('request', (request) => {
      if (!request.url().endsWith('.wasm')) {
        request.continue();
        return;
      }
      modules.push(request.url());
      request.respond({ status: 200, contentType: 'application/octet-stream', body: bytes });
    });
  });
  await tab2.page.goto(url);
  await playSession(tab2, { steps: ['7\n'] });
  assert.equal(modules.length, 1, 'requests of the module');
  await tab2.page.close();
});

// The requests of a first visit until the first prompt, each with its
// level: the page is 0, what a level asks for is one more. The page itself
// asks for its script and the module for this browser, and nothing more is
// asked for before the game begins (but what the browser asks for itself:
// the manifest, and the icons it names).
test('one request deep', { skip: chromiumOnly }, async () => {
  const requests = [];
  const fresh = await chromiumTab(async (p) => {
    await p.setCacheEnabled(false);
    p.on('request', (request) => requests.push(request));
  });
  await fresh.page.goto(url);
  await waitFor(fresh, screens({ steps: ['7\n'] }).before[0]);
  const levels = new Map();
  const asker = ({ url: from, stack }) => {
    for (let frames = stack; frames; frames = frames.parent) {
      const frame = frames.callFrames.find((call) => call.url !== '');
      if (frame) {
        return frame.url;
      }
    }
    return from;
  };
  const seen = requests.map((request) => {
    const level = request.isNavigationRequest() ? 0 : levels.get(asker(request.initiator())) + 1;
    levels.set(request.url(), level);
    return `${new URL(request.url()).pathname} ${level}`;
  }).filter((request) => !/^\/(manifest\.webmanifest|icon-\d+\.png) /.test(request));
  await fresh.page.close();
  assert.deepEqual(seen.sort(), ['/ 0', '/velka.js 1', `/${moduleFile} 1`].sort());
});

// Kept by its service worker: a return visit asks the network for nothing
// before its first prompt (and, in Chromium, the page can be installed), a
// reload with the network gone plays, and a new release replaces the page
// kept, whole, once no tab shows the old one.
test('the page kept for offline play', { skip: engineName === 'webkit' ? 'WebDriver cannot cut the network' : false }, async () => {
  const folder = mkdtempSync(join(tmpdir(), 'velka-page-'));
  cpSync(pageFolder, folder, { recursive: true });
  let site = await serve(folder);
  const context = await tab.page.browser().createBrowserContext();
  const open = async () => {
    const page = await context.newPage();
    await takeRuntime(page);
    await page.goto(site.url);
    return tabOf(page);
  };
  const heading = (kept) => kept.evaluate(() => document.querySelector('h1').textContent);
  try {
    let kept = await open();
    await playSession(kept, { steps: ['7\n'] });
    const active = await waitUntil(() => kept.evaluate(async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      return registration?.active?.state === 'activated';
    }), (ready) => ready);
    assert.equal(active, true, 'no service worker keeps the page');
    site.recount();
    await kept.page.reload();
    await playSession(kept, { steps: ['7\n'] });
    assert.deepEqual(site.asked(), [], 'requests of a return visit');
    assert.equal(await kept.evaluate(() => navigator.serviceWorker.controller !== null), true,
      'the service worker controls the page');
    if (engineName === 'chromium') {
      const cdp = await kept.page.createCDPSession();
      const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
      // The test's own browser context is a private one, which installs nothing.
      const errors = installabilityErrors.map(({ errorId }) => errorId).filter((id) => id !== 'in-incognito');
      assert.deepEqual(errors, [], 'why the page cannot be installed');
    }

    site.close();
    await kept.page.reload();
    await playSession(kept, { steps: ['1\n', 'Ann\n', '7\n'] });

    writeFileSync(join(folder, 'index.html'),
      readFileSync(join(folder, 'index.html'), 'utf8').replace('<h1>VELKA</h1>', '<h1>VELKA, release 2</h1>'));
    writeFileSync(join(folder, 'offline.js'),
      readFileSync(join(folder, 'offline.js'), 'utf8').replace(/velka-[0-9a-f]{16}/, 'velka-release-2'));
    site = await serve(folder, { port: site.port });
    await kept.page.reload();
    assert.equal(await heading(kept), 'VELKA', 'the page while a tab shows the last release');
    const waiting = await waitUntil(() => kept.evaluate(async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      return registration.waiting !== null;
    }), (installed) => installed);
    assert.equal(waiting, true, 'the new release was not kept');
    await kept.page.reload();
    assert.equal(await heading(kept), 'VELKA', 'the page reloaded while it shows the last release');
    await playSession(kept, { steps: ['7\n'] });
    await kept.page.close();
    kept = await open();
    assert.equal(await heading(kept), 'VELKA, release 2');
    assert.deepEqual(await kept.evaluate(() => caches.keys()), ['velka-release-2'], 'the caches kept');
    await playSession(kept, { steps: ['7\n'] });
  } finally {
    await context.close();
    site.close();
    rmSync(folder, { recursive: true, force: true });
  }
});

// A stand-in for the module, made here byte by byte: it asks for its exit
// with status 1 at once, as a game that failed does.
function failingModule() {
  const text = (name) => [name.length, ...Buffer.from(name)];
  const section = (id, bytes) => [id, bytes.length, ...bytes];
  return Buffer.from([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,
    ...section(1, [3, 0x60, 1, 0x7f, 0, 0x60, 0, 0, 0x60, 0, 1, 0x7f]), // (i32)->(), ()->(), ()->i32
    ...section(2, [1, ...text('wasi_snapshot_preview1'), ...text('proc_exit'), 0, 0]),
    ...section(3, [2, 1, 2]),
    ...section(5, [1, 0, 1]), // one page of memory
    ...section(7, [3, ...text('memory'), 2, 0, ...text('_start'), 0, 1, ...text('asyncify_get_state'), 0, 2]),
    ...section(10, [2, 6, 0, 0x41, 1, 0x10, 0, 0x0b, 4, 0, 0x41, 0, 0x0b]), // proc_exit(1); return 0
  ]);
}

// A game that fails is said to have failed, with its status, and another
// is offered.
test('a game that ends with status 1', { skip: chromiumOnly }, async () => {
  const failing = await chromiumTab(async (p) => {
    await p.setRequestInterception(true);
    p.on('request', (request) => (request.url().endsWith('.wasm')
      ? request.respond({ status: 200, contentType: 'application/wasm', body: failingModule() })
      : request.continue()));
  });
  await failing.page.goto(url);
  assert.equal(await ending(failing), 'The game stopped with an error (exit status 1).');
  assert.equal(await focusAtTheEnd(failing), 'again');
  await failing.page.close();
});

// The text of the rows in sight, as shown.
function rowsInSight(tab) {
  return tab.evaluate(() => {
    const { terminal } = globalThis;
    const buffer = terminal.buffer.active;
    const rows = [];
    for (let y = buffer.viewportY; y < buffer.viewportY + terminal.rows; y += 1) {
      rows.push((buffer.getLine(y)?.translateToString(true) ?? '').trimEnd());
    }
    return rows.join('\n').trimEnd();
  });
}

// A phone with its keyboard up, upright and turned, and the least window:
// after each answer the rows in sight hold the whole last screen, banner to
// prompt, in text of 12 px or more, and nothing scrolls sideways.
test('a phone with its keyboard up', { skip: chromiumOnly }, async () => {
  const session = { steps: ['1\n', 'Ann\n', '2\n', '7\n', '7\n'] };
  const expected = screens(session);
  // At 240 px the text must shrink for the whole screen to fit.
  for (const [width, height] of [[375, 333], [568, 320], [320, 320], [568, 240]]) {
    const phone = await chromiumTab((p) => p.setViewport({ width, height, isMobile: true, hasTouch: true }));
    await phone.page.goto(url);
    for (const [step, keys] of session.steps.entries()) {
      await waitFor(phone, expected.before[step]);
      const last = expected.before[step].split('\n').slice(step === 1 ? -1 : -11).join('\n');
      const seen = await rowsInSight(phone);
      assert.ok(seen.endsWith(last), `at ${width}×${height}, before step ${step}, in sight:\n${seen}`);
      const { font, top, bottom, sideways } = await phone.page.evaluate(() => {
        const box = document.getElementById('terminal').getBoundingClientRect();
        return { font: globalThis.terminal.options.fontSize, top: box.top, bottom: box.bottom,
          sideways: document.documentElement.scrollWidth - window.innerWidth };
      });
      assert.ok(font >= 12, `${font} px text at ${width}×${height}`);
      assert.ok(top >= 0 && bottom <= height, `the terminal from ${top} to ${bottom} px at ${width}×${height}`);
      assert.ok(sideways <= 0, `${sideways} px to scroll sideways at ${width}×${height}`);
      await phone.type(keys);
    }
    assert.equal(await ending(phone), ended);
    await phone.page.close();
  }
});

// A finger dragged down the terminal shows what scrolled away above.
test('a swipe scrolls the terminal back', { skip: chromiumOnly }, async () => {
  const phone = await chromiumTab((p) => p.emulate(KnownDevices['Pixel 5']));
  const { page } = phone;
  await page.goto(url);
  const session = { steps: ['1\n', 'Ann\n', '2\n'] };
  const expected = screens(session);
  for (const [step, keys] of session.steps.entries()) {
    await waitFor(phone, expected.before[step]);
    await phone.type(keys);
  }
  await waitFor(phone, expected.end);
  const top = () => page.evaluate(() => globalThis.terminal.buffer.active.viewportY);
  const before = await top();
  assert.ok(before > 0, 'nothing scrolled away to look back at');
  const box = await page.$eval('#terminal', (element) => {
    const { x, y, width } = element.getBoundingClientRect();
    return { x: x + width / 2, y: y + 10 };
  });
  const cdp = await page.createCDPSession();
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [box] });
  for (let moved = 20; moved <= 200; moved += 20) {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: box.x, y: box.y + moved }] });
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  const after = await waitUntil(top, (row) => row < before);
  assert.ok(after < before, `the first row in sight stayed at ${after}`);
  await page.close();
});

// In forced colours (high contrast), the cursor's cell differs from an
// empty one, and selecting rows changes what they show.
test('the cursor and a selection in forced colours', { skip: chromiumOnly }, async () => {
  const contrast = await chromiumTab(async (p) => {
    const cdp = await p.createCDPSession();
    await cdp.send('Emulation.setEmulatedMedia', { features: [{ name: 'forced-colors', value: 'active' }] });
    // The tab has the focus, as the one a player looks at does, whichever
    // tab of the browser was opened last.
    await cdp.send('Emulation.setFocusEmulationEnabled', { enabled: true });
  });
  const { page } = contrast;
  await page.goto(url);
  await waitFor(contrast, screens({ steps: ['7\n'] }).before[0]);
  await page.evaluate(() => globalThis.terminal.focus());
  const box = (selector) => page.$eval(selector, (element) => {
    const { x, y, width, height } = element.getBoundingClientRect();
    return { x, y, width, height };
  });
  // Taken as shown: a capture beyond the viewport resizes the page, and the
  // terminal with it, while it is taken.
  const picture = (clip) => page.screenshot({ clip, encoding: 'base64', captureBeyondViewport: false });
  // The cursor is drawn as focused once the terminal has drawn its focus
  // (unfocused, its outline lies outside its cell).
  const cursor = await box('#terminal .xterm-cursor');
  const cells = await waitUntil(
    async () => [await picture(cursor), await picture({ ...cursor, x: cursor.x + 4 * cursor.width })],
    ([at, empty]) => at !== empty,
  );
  assert.notEqual(cells[0], cells[1], "the cursor's cell and an empty one look alike");
  const screen = await box('#terminal .xterm-screen');
  const unselected = await picture(screen);
  await page.evaluate(() => globalThis.terminal.selectAll());
  const selected = await waitUntil(() => picture(screen), (shot) => shot !== unselected);
  assert.notEqual(selected, unselected, 'the selection changed nothing on the screen');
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

// The clipboard's keys, released, leave the terminal's key handler to
// whatever was put in its one slot since.
test('the clipboard keys let go of only their own', { skip: chromiumOnly }, async () => {
  const own = await chromiumTab();
  await own.page.goto(url);
  await waitFor(own, screens({ steps: ['7\n'] }).before[0]);
  const addon = await esbuild.build({ entryPoints: [new URL('../page/clipboard.js', import.meta.url).pathname],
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

// The transcript for screen readers: each screen once, without its blank
// lines, begun afresh by each game, the latest 50 kept; a log with a name,
// out of sight.
test('the transcript holds the screens', async () => {
  await newGame();
  const logIns = 30;
  const steps = [...Array.from({ length: logIns }, (_, i) => ['1\n', `P${i}\n`]).flat(), '7\n'];
  const session = { steps };
  const expected = screens(session);
  for (const [step, keys] of steps.entries()) {
    await waitFor(tab, expected.before[step]);
    await tab.type(keys);
  }
  assert.equal(await ending(tab), ended);
  const output = nativeOutput(input(steps));
  const all = output.split(/(?<=Select: |Name: )/).map((text) => text.split('\n').filter((line) => line.trim() !== '').join('\n'))
    .filter((text) => text !== '');
  const transcript = await tab.evaluate(() => {
    const log = document.getElementById('transcript');
    const box = log.getBoundingClientRect();
    return { role: log.getAttribute('role'), label: log.getAttribute('aria-label'),
      size: [box.width, box.height], screens: [...log.children].map((p) => p.textContent) };
  });
  assert.equal(transcript.role, 'log');
  assert.equal(transcript.label, "The game's screens");
  assert.ok(transcript.size[0] <= 1 && transcript.size[1] <= 1, `the transcript is ${transcript.size} px`);
  assert.equal(all.length, 2 * logIns + 1);
  assert.deepEqual(transcript.screens, all.slice(-50));
  await tab.click('#again');
  const first = screens({ steps: ['7\n'] });
  await waitFor(tab, first.before[0]);
  assert.deepEqual(await tab.evaluate(() => [...document.getElementById('transcript').children].map((p) => p.textContent)),
    [all[0]], 'a new game\'s transcript');
  await tab.type('7\n');
  assert.equal(await ending(tab), ended);
});

// A screen too long to be read out, such as one holding a pasted name, is
// said cut short, with how much was left out.
test('the transcript cuts a long screen', async () => {
  await newGame();
  const name = 'N'.repeat(3000);
  await waitFor(tab, screens({ steps: ['7\n'] }).before[0]);
  await tab.evaluate((keys) => globalThis.terminal.paste(keys), `1\n${name}\n7\n`);
  assert.equal(await ending(tab), ended);
  const said = await tab.evaluate(() => [...document.getElementById('transcript').children].map((p) => p.textContent));
  // Typed ahead, the rest is one screen: the prompt, the name written back
  // and the menu it heads, 6,153 characters, cut.
  assert.equal(said.length, 2);
  assert.equal(said[1], `Name: ${'N'.repeat(1994)}… (4,153 more characters left out)`);
});

// The page as served holds the native game's first screen, byte for
// byte, and the transcript says it. Without the page's script, the first
// screen shows, with the line on JavaScript under it; nothing says the game
// is loading, and nothing offers a game.
test('the first screen, as served and without a script', { skip: chromiumOnly }, async () => {
  const html = await (await fetch(url)).text();
  const text = (pattern) => html.match(pattern)[1].replace(/&(lt|gt|amp);/g, (_, name) => ({ lt: '<', gt: '>', amp: '&' })[name]);
  // The parser drops the newline that follows <pre>.
  assert.equal(text(/<pre id="first-screen"[^>]*>\n([^]*?)<\/pre>/), firstScreen, 'the first screen as served');
  assert.equal(text(/<div id="transcript"[^>]*><p>([^]*?)<\/p>/),
    firstScreen.split('\n').filter((line) => line.trim() !== '').join('\n'), 'the transcript as served');
  const { page } = await chromiumTab((p) => p.setJavaScriptEnabled(false));
  await page.goto(url);
  const seen = await page.evaluate(() => {
    const first = document.getElementById('first-screen');
    const line = document.querySelector('noscript p');
    return {
      first: first.checkVisibility() ? first.textContent : null,
      firstBottom: first.getBoundingClientRect().bottom,
      noscript: line.textContent,
      noscriptTop: line.getBoundingClientRect().top,
      status: document.getElementById('status').textContent,
      again: document.getElementById('again').checkVisibility(),
    };
  });
  assert.equal(seen.first, firstScreen);
  assert.equal(seen.noscript, 'VELKA needs JavaScript and WebAssembly.');
  assert.ok(seen.noscriptTop >= seen.firstBottom, `the line at ${seen.noscriptTop} px, the first screen ending at ${seen.firstBottom} px`);
  assert.equal(seen.status, '');
  assert.equal(seen.again, false);
  await page.close();
});

// A page whose first screen is not the game's (built before its module):
// the terminal shows what the game wrote, from a clean screen, with the
// line typed on the first screen below it, and the transcript says it.
test('a stale first screen', { skip: chromiumOnly }, async () => {
  const stale = mkdtempSync(join(tmpdir(), 'velka-page-'));
  cpSync(pageFolder, stale, { recursive: true });
  const file = join(stale, 'index.html');
  writeFileSync(file, readFileSync(file, 'utf8').replaceAll('Welcome to VELKA!', 'Welcome to an old VELKA!'));
  const elsewhere = await serve(stale);
  const staleTab = await chromiumTab();
  try {
    await staleTab.page.goto(elsewhere.url);
    await staleTab.type('Ann');
    const expected = shown(`${firstScreen}Ann`);
    assert.equal(await waitUntil(() => terminalText(staleTab), (seen) => seen === expected), expected);
    assert.deepEqual(await staleTab.evaluate(() => [...document.getElementById('transcript').children].map((p) => p.textContent)),
      [firstScreen.split('\n').filter((line) => line.trim() !== '').join('\n')], 'the transcript');
    await staleTab.type(`${CTRL_U}7\n`);
    assert.equal(await ending(staleTab), ended);
  } finally {
    await staleTab.page.close();
    elsewhere.close();
    rmSync(stale, { recursive: true, force: true });
  }
});

// What a screen reader is given: the heading, the main landmark, the
// menu's text as the terminal shows it, and the end in words.
test('what a screen reader is given', { skip: chromiumOnly }, async () => {
  const reader = await chromiumTab();
  const { page } = reader;
  await page.goto(url);
  const expected = screens({ steps: ['7\n'] });
  await waitFor(reader, expected.before[0]);
  const names = [];
  const walk = (node) => {
    names.push(`${node.role}: ${node.name ?? ''}`);
    (node.children ?? []).forEach(walk);
  };
  walk(await page.accessibility.snapshot({ interestingOnly: false }));
  assert.ok(names.includes('heading: VELKA'), 'a heading');
  assert.ok(names.some((name) => name.startsWith('main')), 'a main landmark');
  for (const line of ['Not Logged In', '1) Log In', '7) Exit Program', 'Select:']) {
    assert.ok(names.some((name) => name.includes(line)), `"${line}" in the accessibility tree`);
  }
  await reader.type('7\n');
  assert.equal(await ending(reader), ended);
  const status = await page.$eval('#status', (element) => element.getAttribute('role'));
  assert.equal(status, 'status', 'the end is said in a live region');
  await page.close();
});

// axe-core's rules, at each screen: none broken.
test('axe-core finds nothing at any screen', async () => {
  const axe = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
  await newGame();
  const check = async (where) => {
    const violations = await tab.evaluate(async (source) => {
      if (globalThis.axe === undefined) {
        (0, eval)(source);
      }
      const found = await globalThis.axe.run();
      return found.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(', ')}`);
    }, axe);
    assert.deepEqual(violations, [], where);
  };
  const session = { steps: ['2\n', '7\n', '1\n', 'Ann\n', '7\n'] };
  const expected = screens(session);
  const where = ['the main menu', 'the game menu', 'the main menu again', 'Name: ', 'the main menu as Ann'];
  for (const [step, keys] of session.steps.entries()) {
    await waitFor(tab, expected.before[step]);
    await check(where[step]);
    await tab.type(keys);
  }
  assert.equal(await ending(tab), ended);
  await check('the end');
});

// Last, so that it covers every page the tests opened.
test('no request fails and the page throws nothing', (t) => {
  if (!tab.page) {
    t.skip('WebDriver shows no requests');
    return;
  }
  assert.deepEqual(failed, []);
  assert.deepEqual(errors, []);
});
