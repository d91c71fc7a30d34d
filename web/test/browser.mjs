// Plays sessions in the page, in headless Chromium, as a person types them:
// key by key, each answer once its prompt is on the screen. The terminal
// must read as the native game's screens with the typed answers echoed.
//   node browser.mjs PAGE_FOLDER NATIVE_VELKA
// The page is served by a plain static server, with no special headers.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import puppeteer from 'puppeteer-core';

const [pageFolder, native] = process.argv.slice(2);
const chromium = process.env.CHROMIUM ?? '/usr/bin/chromium';
const skip = existsSync(chromium) ? false : `no ${chromium} (Debian package chromium)`;
const types = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.css': 'text/css', '.wasm': 'application/wasm' };

// Keys as typed: '\b' is Backspace, '\n' Enter, '\x04' Ctrl-D.
const sessions = [
  { name: 'the sample session', steps: ['1\n', 'Ann\n', '2\n', '7\n', '7\n'] },
  { name: 'answers typed ahead on one line', steps: ['1 Ann 2 7 7\n'] },
  { name: 'bad answers', steps: ['abc\n', '99999999999\n', '+\n', '2\n', 'x\n', '7\n', '7\n'] },
  { name: 'Backspace in a name', steps: ['1\n', 'Bob\b\b\bAnn\n', '7\n'] },
  { name: 'Ctrl-D at Select: ', steps: ['\x04'] },
  { name: 'Ctrl-D at Name: ', steps: ['1\n', '\x04'] },
];

// What a terminal echoes of keys: the line as edited, and a line end for Enter.
function echo(keys) {
  let shown = '';
  for (const key of keys) {
    if (key === '\b') {
      shown = shown.slice(0, -1);
    } else if (key !== '\x04') {
      shown += key;
    }
  }
  return shown;
}

// What the game reads of the keys of every step: the lines sent, up to a
// Ctrl-D on an empty line, which ends the input.
function input(steps) {
  let sent = '';
  for (const keys of steps) {
    for (const line of echo(keys).split(/(?<=\n)/)) {
      if (keys.endsWith('\x04') && line === '') {
        return sent;
      }
      sent += line;
    }
  }
  return sent;
}

// The screens of the native game on the session's input, with each step's
// echo after the prompt it answers, split at each prompt: the screen
// expected before each step, and the whole at the end. Lines as a terminal
// shows them, without trailing spaces.
function screens(steps) {
  const run = spawnSync(native, { input: input(steps), timeout: 10000, killSignal: 'SIGKILL' });
  assert.equal(run.status, 0, `the native game: ${run.stderr}`);
  const output = run.stdout.toString('latin1');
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
  return { before: before.map(shown), end: shown(text + output.slice(at)) };
}

// Text as a terminal shows it: lines without trailing spaces, none empty at the end.
function shown(text) {
  return text.split('\n').map((line) => line.trimEnd()).join('\n').replace(/\n+$/, '');
}

// The terminal's text, as shown, with no trailing spaces (spaces written
// and cells left empty look alike).
function terminalText(tab) {
  return tab.evaluate(() => {
    const buffer = globalThis.terminal.buffer.active;
    const lines = [];
    for (let i = 0; i < buffer.length; i += 1) {
      lines.push(buffer.getLine(i).translateToString(true).trimEnd());
    }
    return lines.join('\n').replace(/\n+$/, '');
  });
}

// Waits until the terminal shows text. Returns what it shows then, or at the deadline.
async function waitFor(tab, text) {
  const deadline = Date.now() + 10000;
  let seen = await terminalText(tab);
  while (seen !== text && Date.now() < deadline) {
    await new Promise((resolve) => { setTimeout(resolve, 20); });
    seen = await terminalText(tab);
  }
  return seen;
}

// Types keys one by one, as a person would.
async function type(tab, keys) {
  for (const key of keys) {
    if (key === '\b') {
      await tab.keyboard.press('Backspace');
    } else if (key === '\n') {
      await tab.keyboard.press('Enter');
    } else if (key === '\x04') {
      await tab.keyboard.down('Control');
      await tab.keyboard.press('KeyD');
      await tab.keyboard.up('Control');
    } else {
      await tab.keyboard.type(key);
    }
  }
}

let server;
let browser;
let tab;
let profile;

// Whatever happens, the browser is gone before the test runner's own time-out.
setTimeout(() => {
  browser?.process()?.kill('SIGKILL');
  process.exit(2);
}, 100000).unref();

before(async () => {
  if (skip) {
    return;
  }
  server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    try {
      const body = readFileSync(join(pageFolder, path.endsWith('/') ? `${path}index.html` : path));
      response.writeHead(200, { 'Content-Type': types[extname(path)] ?? 'text/html' });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => { server.listen(0, '127.0.0.1', resolve); });
  profile = mkdtempSync(join(tmpdir(), 'velka-chromium-'));
  browser = await puppeteer.launch({
    executablePath: chromium,
    userDataDir: profile,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  tab = await browser.newPage();
  const errors = [];
  tab.on('pageerror', (error) => errors.push(error.message));
  await tab.goto(`http://127.0.0.1:${server.address().port}/`);
  await tab.waitForFunction(() => globalThis.terminal !== undefined, { timeout: 10000 });
  assert.deepEqual(errors, []);
});

after(async () => {
  await browser?.close();
  server?.close();
  if (profile) {
    rmSync(profile, { recursive: true, force: true });
  }
});

// One game after another in the same tab, each begun by "Play again".
sessions.forEach(({ name, steps }, index) => {
  test(name, { skip }, async () => {
    if (index > 0) {
      await tab.click('#again');
    }
    const expected = screens(steps);
    for (const [step, keys] of steps.entries()) {
      assert.equal(await waitFor(tab, expected.before[step]), expected.before[step], `before step ${step}`);
      await type(tab, keys);
    }
    await tab.waitForSelector('#ended:not([hidden])', { timeout: 10000 });
    assert.equal(await waitFor(tab, expected.end), expected.end);
    assert.equal(await tab.$eval('#status', (status) => status.textContent),
      'VELKA has ended with exit status 0.');
  });
});
