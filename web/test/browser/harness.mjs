// What the page's browser tests share (browser.mjs runs them, one file per
// concern): the engine, the page's server and the test's tab, opened before
// the first test and closed after the last; the native game's screens the
// page must show; and the ways a test types, reads and waits.
import { spawnSync } from 'node:child_process';
import { constants } from 'node:os';
import { after, before, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { engines, pressKeys } from '../../harness/engines.mjs';
import { serve } from '../../harness/page.mjs';
import { Key } from '../../page/keys.js';

export const [pageFolder, native, engineName = 'chromium', runtime = engines[engineName].runtime] = process.argv.slice(2);
const engine = engines[engineName];
export const moduleFile = { jspi: 'velka.wasm', asyncify: 'velka-web.wasm' }[runtime];
const missing = engine.missing();
if (missing) {
  console.log(`skipped: ${missing}`);
  process.exit(77);
}

// Keys as typed: text, '\n' for Enter, '\t' for Tab, and the page's named keys.
export const { BACKSPACE: BS, CTRL_C, CTRL_D, CTRL_H, CTRL_U, CTRL_W, ESCAPE } = Key;

// The text less its last grapheme, as a person sees characters: the test's
// own reckoning, not the page's.
const segmenter = new Intl.Segmenter('en', { granularity: 'grapheme' });
function rubOut(text) {
  const graphemes = [...segmenter.segment(text)].map(({ segment }) => segment);
  return graphemes.slice(0, -1).join('');
}

export const ended = 'The game has ended.';
export const interrupted = 'The game was interrupted (Ctrl-C).';

// What a terminal shows of keys typed on one line: the line as edited (Ctrl-W,
// as Ctrl-Backspace sends, rubs out the last word and the blanks after it), a
// line end for Enter, ^C for Ctrl-C.
export function echo(keys) {
  let shown = '';
  let line = '';
  for (const key of keys) {
    if (key === BS || key === CTRL_H) {
      line = rubOut(line);
    } else if (key === CTRL_U) {
      line = '';
    } else if (key === CTRL_W) {
      line = line.replace(/\S*\s*$/, '');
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
export function input(steps) {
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
export function shown(text) {
  return text.split('\n')
    .map((line) => (line.includes('\t')
      ? line.replace(/[^\t]*\t/g, (run) => run.slice(0, -1).padEnd((Math.floor((run.length - 1) / 8) + 1) * 8)) : line))
    .map((line) => line.trimEnd()).join('\n').replace(/\n+$/, '');
}

// The native game's output on input. Returns it as text.
export function nativeOutput(text) {
  const run = spawnSync(native, { input: text, timeout: 10000, killSignal: 'SIGKILL' });
  assert.equal(run.status, 0, `the native game: ${run.stderr}`);
  return run.stdout.toString();
}

// The native game's first screen: what it writes before it first reads.
export const firstScreen = nativeOutput('7\n').replace(/(?<=Select: )[^]*/, '');

// The screens of the native game on the session's input, with each step's
// echo after the prompt it answers, split at each prompt: the screen
// expected before each step, and the whole at the end. An interrupted game
// shows nothing after the interrupt.
export function screens({ steps, interrupted: stopped }) {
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

// What the page's screen shows, as shown: what the game wrote and the lines
// typed, the line being typed, neither the cursor nor text being composed.
export async function terminalText(tab) {
  const text = await tab.evaluate(() => [...document.getElementById('screen').childNodes]
    .filter((node) => node.nodeType === Node.TEXT_NODE).map((node) => node.data).join(''));
  return shown(text);
}

// Waits until check(value of read()) holds. Returns the last value read.
export async function waitUntil(read, check) {
  const deadline = Date.now() + 15000;
  let seen = await read();
  while (!check(seen) && Date.now() < deadline) {
    await new Promise((resolve) => { setTimeout(resolve, 20); });
    seen = await read();
  }
  return seen;
}

// Waits until the terminal shows text. Returns what it shows then, or at the deadline.
export function waitFor(tab, text) {
  return waitUntil(() => terminalText(tab), (seen) => seen === text);
}

// The page's words on how the game ended, once it has ended; '' if it has not.
export function ending(tab) {
  return waitUntil(
    () => tab.evaluate(() => (document.getElementById('again').hidden
      ? '' : document.getElementById('status').textContent)),
    (words) => words !== '',
  );
}

// What the page shows around the screen: whether "Play again" is hidden,
// the status region's words and whether it is rendered, what has the
// focus.
export function around(tab) {
  return tab.evaluate(() => {
    const status = document.getElementById('status');
    return {
      again: document.getElementById('again').hidden ? 'hidden' : 'shown',
      status: status.textContent,
      rendered: getComputedStyle(status).display !== 'none',
      focus: document.activeElement?.id || document.activeElement?.localName || '',
    };
  });
}

// Returns once the page has taken the keys typed so far and written all it
// wrote for them: a task later, twice (the game reads on a promise).
export async function keysTaken(tab) {
  for (let round = 0; round < 2; round += 1) {
    await tab.evaluate(() => new Promise((resolve) => { setTimeout(resolve, 0); }));
  }
}

// Pastes text on the page, as the browser hands a paste to it (its data
// set on the event as Firefox allows a page's own event).
export function paste(tab, text) {
  return tab.evaluate((pasted) => {
    const event = new ClipboardEvent('paste', { bubbles: true, cancelable: true });
    Object.defineProperty(event, 'clipboardData', { value: { getData: (type) => (type === 'text/plain' ? pasted : '') } });
    document.getElementById('keys').dispatchEvent(event);
  }, text);
}

// What is said of each screen of the native game's output on keys: its
// lines that are not blank, a screen ending at each prompt.
export function said(keys) {
  return nativeOutput(keys).split(/(?<=(?:Select|Name): )/).filter((screen) => /: $/.test(screen))
    .map((screen) => screen.split('\n').filter((line) => line.trim() !== '').join('\n'));
}

// What has the focus once it has gone to "Play again", which it does a task
// after the words on the end come; what had it at the deadline otherwise.
export function focusAtTheEnd(tab) {
  return waitUntil(async () => (await around(tab)).focus, (focus) => focus === 'again');
}

// Plays a session in tab, step by step, checking each screen and the end:
// at the first prompt nothing is said (but that the page is loading) and
// nothing offered yet; at the end the words come, and the focus goes to
// "Play again".
export async function playSession(tab, session, type = (keys) => tab.type(keys)) {
  const expected = screens(session);
  for (const [step, keys] of session.steps.entries()) {
    assert.equal(await waitFor(tab, expected.before[step]), expected.before[step], `before step ${step}`);
    if (step === 0) {
      // On the first screen, before the game has begun, the page may say it is loading.
      const { again, status, rendered } = await around(tab);
      assert.deepEqual({ again, status, rendered }, { again: 'hidden', status: status && 'Loading VELKA…', rendered: true },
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

export let url;
let server;
export let tab;
export const failed = []; // requests that failed, on every page
export const errors = []; // the page's uncaught errors

// Whatever happens, the browser is gone 40 s before the time limit the
// caller sets in VELKA_TIME_LIMIT, in seconds (CTest's, from
// tests/CMakeLists.txt), or ten minutes on when none is set; and as soon
// as the run is hung up on, interrupted or terminated. Each says what the
// run was doing then. The engine hands over how to end what it has
// started, from its first process on.
let doing = 'starting the browser';
let end = () => {};
// Ends the browser, saying why, and exits with status.
function endAll(why, status) {
  process.stderr.write(`browser.mjs: ${why} while ${doing}: the browser is ended\n`);
  try {
    end();
  } catch (error) {
    process.stderr.write(`browser.mjs: ${error.message}\n`);
  } finally {
    process.exit(status);
  }
}
const limit = process.env.VELKA_TIME_LIMIT ? process.env.VELKA_TIME_LIMIT - 40 : 600;
setTimeout(() => endAll(`${limit} s passed`, 2), limit * 1000).unref();
for (const signal of ['SIGHUP', 'SIGINT', 'SIGTERM']) {
  process.on(signal, () => endAll(`${signal} came`, 128 + constants.signals[signal]));
}

// Has a puppeteer page run the runtime's module.
export function takeRuntime(page) {
  if (runtime === 'asyncify') {
    return page.evaluateOnNewDocument(() => {
      delete WebAssembly.Suspending;
      delete WebAssembly.promising;
    });
  }
  return undefined;
}

// Has the page say each thing its content security policy refuses, as it
// comes, in globalThis.refused and on the console.
export function noteRefusals() {
  globalThis.refused = [];
  document.addEventListener('securitypolicyviolation', (event) => {
    const refusal = `refused by the content security policy: ${event.effectiveDirective} ${event.blockedURI}`;
    globalThis.refused.push(refusal);
    console.error(refusal);
  });
}

// Keeps, as uncaught errors, what a puppeteer page's content security
// policy refuses, from the first script on, on every page it loads.
export function watchPolicy(page) {
  page.on('console', (message) => {
    if (message.text().startsWith('refused by the content security policy')) {
      errors.push(message.text());
    }
  });
  return page.evaluateOnNewDocument(noteRefusals);
}

// Keeps the requests that fail on a puppeteer page, its uncaught errors
// and its policy's refusals.
async function watch(page) {
  await watchPolicy(page);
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
export async function chromiumTab(setUp = async () => {}, { watched = true } = {}) {
  const page = await tab.page.browser().newPage();
  if (watched) {
    await watch(page);
  }
  await page.setBypassServiceWorker(true);
  await takeRuntime(page);
  await setUp(page);
  return tabOf(page);
}

// A puppeteer page as a tab: the page, and its evaluate and keys.
export function tabOf(page) {
  return { page, evaluate: (fn, ...args) => page.evaluate(fn, ...args), type: (keys) => pressKeys(page, keys) };
}

before(async () => {
  server = await serve(pageFolder);
  url = server.url;
  tab = await engine.open((kill) => { end = kill; });
  if (tab.page) {
    await watch(tab.page);
    await takeRuntime(tab.page);
  }
  await tab.goto(url);
});

beforeEach((t) => {
  doing = `the test '${t.name}'`;
});

after(async () => {
  doing = 'closing the browser';
  try {
    await tab?.close();
  } finally {
    server?.close();
  }
});

// A tab of Chromium's whose page is given body, whatever module it asks for.
export function tabWithModule(body) {
  return chromiumTab(async (p) => {
    await p.setRequestInterception(true);
    p.on('request', (request) => (request.url().endsWith('.wasm')
      ? request.respond({ status: 200, contentType: 'application/wasm', body })
      : request.continue()));
  });
}

// Lets a puppeteer page's pages at address use the clipboard.
function mayUseClipboard(page, address) {
  return page.browserContext().overridePermissions(new URL(address).origin,
    ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
}

// A tab of Chromium's beside the test's, whose page may use the clipboard.
export function clipboardTab() {
  return chromiumTab((p) => mayUseClipboard(p, url));
}

// Opens the page in a tab of Chromium's that may use the clipboard, set up
// by setUp, from a server of its own (serve's options: held, cut), once its
// heading shows. Returns the tab, the server, release(), which lets
// everything held come, and close(), which does too first.
export async function heldTab(options, setUp = async () => {}, watched = true) {
  const server = await serve(pageFolder, options);
  const tab = await chromiumTab(async (p) => {
    await mayUseClipboard(p, server.url);
    await setUp(p);
  }, { watched });
  const loaded = tab.page.goto(server.url, { timeout: 0 }).catch(() => {});
  await tab.page.waitForSelector('h1');
  const release = () => [...options.held ?? [], ...Object.keys(options.cut ?? {})].forEach((file) => server.release(file));
  return {
    tab,
    server,
    release,
    async close() {
      release();
      await loaded;
      await tab.page.close();
      server.close();
    },
  };
}

// Begins a new game in the tab: by "Play again" where the last has ended,
// else (a test failed midway) by loading the page afresh.
export async function newGame() {
  if (await tab.evaluate(() => !document.getElementById('again').hidden)) {
    await tab.click('#again');
  } else {
    await tab.goto(url);
  }
}

export const chromiumOnly = engineName === 'chromium' ? false : 'the DevTools protocol is Chromium\'s';
