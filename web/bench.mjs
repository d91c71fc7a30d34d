// Prints what the page weighs and how soon a player can read and answer
// its first prompt, over several loads in headless Chromium with nothing
// cached, on this machine's loopback and on Chromium's "Slow 4G" and
// "Slow 3G" lines: the bytes of every request (and what gzip makes of
// them), the requests that failed; the time from navigation to "Select: "
// shown on the page's screen, and to "Name: " shown after 1 and Enter are
// typed as soon as "Select: " shows, with the bytes the page had received
// whole by each (its performance entries); beside a page that only opens
// xterm.js and writes "Select: " (an outside reference: a terminal in a
// page), and a page that only fetches the game's module and plays it on
// plain text (the least a page that runs the game can do), loaded in turn
// with it, with the bytes each had whole by then; the ratios of their
// medians, with the targets. Then return visits on "Slow
// 4G", the page kept by its service worker, stopped before each as a
// browser stops it between visits: the first prompt, and the requests that
// reached the network before it; beside a page of plain HTML holding
// "Select: " loaded on loopback in turn with it: the least any page can do
// on this machine. Last, what a 1 MB paste at "Name: " costs: the page's
// own work as it takes the paste, and a key typed after it, and when both
// are drawn on the screen.
//   node web/bench.mjs PAGE_FOLDER [LOADS]
// The pages are served gzipped, as a web host does, by plain static
// servers. On "Slow 3G" the pages are loaded 3 times at most.
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import * as esbuild from 'esbuild';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import puppeteer, { PredefinedNetworkConditions } from 'puppeteer-core';
import { homeEnvironment } from './harness/engines.mjs';
import { serve } from './harness/page.mjs';

const [folder, loadsText = '7'] = process.argv.slice(2);
const loads = Number(loadsText);
const server = await serve(folder, { gzip: true });
const { url } = server;
// The least a page can do to show text on xterm.js, from its package's files.
const alone = mkdtempSync(join(tmpdir(), 'velka-xterm-alone-'));
const xterm = new URL('node_modules/@xterm/xterm/', import.meta.url);
mkdirSync(join(alone, 'vendor'));
copyFileSync(new URL('lib/xterm.mjs', xterm), join(alone, 'vendor', 'xterm.js'));
copyFileSync(new URL('css/xterm.css', xterm), join(alone, 'vendor', 'xterm.css'));
writeFileSync(join(alone, 'index.html'), `<!doctype html><html lang="en"><head><meta charset="utf-8">
<title>xterm.js alone</title><link rel="stylesheet" href="vendor/xterm.css"></head><body>
<div id="terminal"></div><script type="module">
import { Terminal } from './vendor/xterm.js';
globalThis.terminal = new Terminal();
globalThis.terminal.open(document.getElementById('terminal'));
globalThis.terminal.write('Select: ');
</script></body></html>`);
const aloneServer = await serve(alone, { gzip: true });
// The least a page that runs the game can do: fetch the module, run it
// (game.js) on its text and the keys typed, nothing else.
const bare = mkdtempSync(join(tmpdir(), 'velka-module-only-'));
copyFileSync(join(folder, 'velka.wasm'), join(bare, 'velka.wasm'));
const bareScript = await esbuild.build({
  stdin: {
    resolveDir: new URL('page/', import.meta.url).pathname,
    contents: `import { load } from './game.js';
const screen = document.getElementById('terminal');
const encoder = new TextEncoder();
const decoder = new TextDecoder();
let line = '';
let sent = [];
let wake = null;
document.addEventListener('keydown', (event) => {
  if (event.key === 'Enter') {
    sent.push(encoder.encode(line + '\\n'));
    screen.append('\\n');
    line = '';
    wake?.();
  } else if (event.key.length === 1) {
    line += event.key;
    screen.append(event.key);
  }
});
const input = {
  wait: () => (sent.length > 0 ? undefined : new Promise((resolve) => { wake = resolve; })),
  take: (size) => {
    const chunk = sent.shift();
    if (chunk.length > size) {
      sent.unshift(chunk.subarray(size));
    }
    return chunk.subarray(0, size);
  },
};
const output = (bytes) => screen.append(decoder.decode(bytes, { stream: true }));
WebAssembly.compileStreaming(fetch('velka.wasm'))
  .then((module) => load(module, 'jspi', { input, output, errors: output }))
  .then((run) => run());`,
  },
  bundle: true, minify: true, write: false, format: 'esm', target: 'es2022',
});
writeFileSync(join(bare, 'index.html'), `<!doctype html><html lang="en"><head><meta charset="utf-8">
<title>The module alone</title></head><body><pre id="terminal"></pre>
<script type="module">${bareScript.outputFiles[0].text}</script></body></html>`);
const bareServer = await serve(bare, { gzip: true });
const plain = mkdtempSync(join(tmpdir(), 'velka-plain-'));
writeFileSync(join(plain, 'index.html'), `<!doctype html><html lang="en"><head><meta charset="utf-8">
<title>Plain HTML</title></head><body><pre id="terminal">Select: </pre></body></html>`);
const plainServer = await serve(plain, { gzip: true });
// The browser's profile, in a home of its own.
const profile = mkdtempSync(join(tmpdir(), 'velka-bench-'));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  env: homeEnvironment(profile),
  userDataDir: join(profile, 'profile'),
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});

// Loads the page of server in a fresh tab over line (none: loopback),
// watch(page) set up first: as on a first visit, with nothing cached (past
// the service worker), or a return visit. Types 1 and Enter as soon as
// "Select: " shows, where answer says to. Returns the times from
// navigation to "Select: " shown in the page's #terminal, and to "Name: ",
// the size of the page's HTML as sent, the paths the server was asked for
// until the first, and the bytes it sent until the network went quiet.
async function firstPrompt(pageServer, line, { watch = () => {}, visit = 'first', answer = false } = {}) {
  const page = await browser.newPage();
  if (visit === 'return') {
    const session = await page.createCDPSession();
    await session.send('ServiceWorker.enable');
    await session.send('ServiceWorker.stopAllWorkers');
    await session.detach();
  }
  if (visit === 'first') {
    await page.setCacheEnabled(false);
    await page.setBypassServiceWorker(true);
  }
  await page.emulateNetworkConditions(line);
  // Each frame, before it is painted: when each text first shows.
  await page.evaluateOnNewDocument(() => {
    globalThis.velkaSeen = {};
    const look = () => {
      const text = document.getElementById('terminal')?.innerText ?? '';
      for (const wanted of ['Select:', 'Name:']) {
        if (!(wanted in globalThis.velkaSeen) && text.includes(wanted)) {
          const now = performance.now();
          // The bytes of the responses received whole by now, as sent (gzipped).
          const bytes = [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')]
            .filter((entry) => entry.responseEnd > 0 && entry.responseEnd <= now)
            .reduce((sum, entry) => sum + entry.encodedBodySize, 0);
          globalThis.velkaSeen[wanted] = { time: now, bytes };
        }
      }
      requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  });
  watch(page);
  pageServer.recount();
  const navigated = page.goto(pageServer.url, { waitUntil: 'load', timeout: 120000 });
  const seen = (text) => page.waitForFunction((wanted) => globalThis.velkaSeen?.[wanted],
    { polling: 'raf', timeout: 120000 }, text);
  await seen('Select:');
  const asked = [...pageServer.asked()];
  if (answer) {
    await page.keyboard.type('1');
    await page.keyboard.press('Enter');
    await seen('Name:');
  }
  await navigated;
  const times = await page.evaluate(() => globalThis.velkaSeen);
  // The first prompt is in the HTML: its bytes are all the page needs before it.
  const html = await page.evaluate(() => performance.getEntriesByType('navigation')[0].encodedBodySize);
  await page.waitForNetworkIdle({ idleTime: 100, timeout: 120000 });
  await page.close();
  return { time: times['Select:'].time, answered: times['Name:']?.time, had: times['Select:'].bytes,
    hadAnswering: times['Name:']?.bytes, asked, html, bytes: pageServer.sent() };
}

// Waits until the screen of page ends with text.
function shows(page, text) {
  return page.waitForFunction((end) => {
    const screen = document.getElementById('screen');
    return screen !== null && [...screen.childNodes].filter((node) => node.nodeType === 3)
      .map((node) => node.data).join('').trimEnd().endsWith(end);
  }, { polling: 'raf', timeout: 60000 }, text);
}

// Pastes 1 MB at "Name: " on a first visit over loopback and types a key
// right after it. Returns the milliseconds the paste held the page, those
// the key held it, and those until both were drawn on the screen (the
// frame after they were laid out).
async function paste() {
  const page = await browser.newPage();
  await page.setBypassServiceWorker(true);
  await page.goto(url);
  await shows(page, 'Select:');
  await page.keyboard.type('1');
  await page.keyboard.press('Enter');
  await shows(page, 'Name:');
  const times = await page.evaluate(() => new Promise((resolve) => {
    const keys = document.getElementById('keys');
    const data = new DataTransfer();
    data.setData('text/plain', 'n'.repeat(1000000));
    const start = performance.now();
    keys.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    const held = performance.now() - start;
    keys.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', code: 'KeyK', bubbles: true, cancelable: true }));
    const key = performance.now() - start - held;
    const line = document.getElementById('screen').childNodes[1];
    const drawn = () => {
      if (line.data.endsWith('nk')) {
        requestAnimationFrame(() => resolve({ held, key, drawn: performance.now() - start }));
      } else {
        requestAnimationFrame(drawn);
      }
    };
    requestAnimationFrame(drawn);
  }));
  await page.close();
  return times;
}

const lines = { loopback: null, '"Slow 4G"': PredefinedNetworkConditions['Slow 4G'],
  '"Slow 3G"': PredefinedNetworkConditions['Slow 3G'] };
const most = { '"Slow 3G"': 3 }; // loads on a line, at most
const measured = {};
let weighed;
let returns;
let plainly;
let pasted;
try {
  for (const [name, line] of Object.entries(lines)) {
    const runs = { page: [], alone: [], bare: [] };
    for (let load = 0; load < Math.min(loads, most[name] ?? loads); load += 1) {
      runs.alone.push(await firstPrompt(aloneServer, line));
      runs.bare.push(await firstPrompt(bareServer, line, { answer: true }));
      const files = new Map();
      const failed = [];
      let requests = 0;
      runs.page.push(await firstPrompt(server, line, { answer: true, watch: (page) => {
        page.on('response', async (response) => {
          requests += 1;
          if (response.status() >= 400) {
            failed.push(`${response.url()} ${response.status()}`);
          } else {
            files.set(response.url(), await response.buffer().catch(() => Buffer.alloc(0)));
          }
        });
        page.on('requestfailed', (request) => failed.push(request.url()));
      } }));
      weighed = { files, failed, requests };
    }
    measured[name] = runs;
  }
  // The service worker is put in by a visit that plays.
  const kept = await browser.newPage();
  await kept.goto(url);
  await kept.evaluate(() => navigator.serviceWorker.ready.then(() => {}));
  await kept.close();
  returns = [];
  plainly = [];
  for (let load = 0; load < loads; load += 1) {
    returns.push(await firstPrompt(server, PredefinedNetworkConditions['Slow 4G'], { visit: 'return' }));
    plainly.push(await firstPrompt(plainServer, lines.loopback));
  }
  pasted = [];
  for (let load = 0; load < 3; load += 1) {
    pasted.push(await paste());
  }
} finally {
  await browser.close();
  server.close();
  aloneServer.close();
  bareServer.close();
  plainServer.close();
  rmSync(profile, { recursive: true, force: true });
  rmSync(alone, { recursive: true, force: true });
  rmSync(bare, { recursive: true, force: true });
  rmSync(plain, { recursive: true, force: true });
}

const kb = (bytes) => `${(bytes / 1000).toFixed(0)} KB`;
const sizes = [...weighed.files.entries()].map(([file, body]) => ({
  file: new URL(file).pathname, bytes: body.length, gzip: gzipSync(body, { level: 9 }).length,
})).sort((a, b) => b.bytes - a.bytes);
const total = (key) => sizes.reduce((sum, size) => sum + size[key], 0);
console.log(`the page: ${weighed.requests} requests for ${sizes.length} files, `
  + `${kb(total('bytes'))} (${kb(total('gzip'))} gzipped)`);
for (const { file, bytes, gzip } of sizes) {
  console.log(`  ${file.padEnd(40)} ${kb(bytes).padStart(8)} ${kb(gzip).padStart(8)} gzipped`);
}
console.log(`failed requests: ${weighed.failed.length === 0 ? 'none' : weighed.failed.join(', ')}`);
const ms = (value) => `${Math.round(value)} ms`;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const range = (values) => `${ms(Math.min(...values))} to ${ms(Math.max(...values))}, median ${ms(median(values))}`;
// The targets: the ratio of the first prompt's median to xterm.js alone's
// showing text, and of the first answer's to the module-only page's; the
// bytes before the first answer.
const targets = {
  prompt: 0.5,
  answerToBare: 1.05,
  bytesAnswering: 75000,
};
const ratio = (values, to, target) => `${(median(values) / median(to)).toFixed(2)}`
  + `${target === undefined ? '' : ` (target: at most ${target.toFixed(2)})`}`;
for (const [name, { page, alone, bare }] of Object.entries(measured)) {
  const aloneTimes = alone.map((run) => run.time);
  const answers = page.map((run) => run.answered);
  console.log(`${name}, ${page.length} loads:`);
  console.log(`  xterm.js alone showing text: ${range(aloneTimes)}; ${kb(median(alone.map((run) => run.had)))} received by then`);
  console.log(`  the module alone, first prompt shown: ${range(bare.map((run) => run.time))}; `
    + `${kb(median(bare.map((run) => run.had)))} received by then`);
  console.log(`  the module alone, first answer shown: ${range(bare.map((run) => run.answered))}; `
    + `${kb(median(bare.map((run) => run.hadAnswering)))} received by then`);
  console.log(`  first prompt shown: ${range(page.map((run) => run.time))}; from the page's HTML, `
    + `${(median(page.map((run) => run.html)) / 1000).toFixed(1)} KB (target: at most 10 KB); `
    + `${kb(median(page.map((run) => run.had)))} received by then, of ${kb(median(page.map((run) => run.bytes)))} sent in all`);
  console.log(`    ratio to xterm.js alone: ${ratio(page.map((run) => run.time), aloneTimes, targets.prompt)}`);
  console.log(`  first answer shown ("Name: " after 1 typed at the first prompt): ${range(answers)}; `
    + `${kb(median(page.map((run) => run.hadAnswering)))} received by then `
    + `(target: at most ${kb(targets.bytesAnswering)})`);
  console.log(`    ratio to xterm.js alone: ${ratio(answers, aloneTimes)}`);
  console.log(`    ratio to the module alone: ${ratio(answers, bare.map((run) => run.answered), targets.answerToBare)}`);
}
const asked = [...new Set(returns.flatMap((run) => run.asked))];
console.log(`return visits on "Slow 4G", ${loads} loads:`);
console.log(`  first prompt shown: ${range(returns.map((run) => run.time))} (target: at most 100 ms); `
  + `asked of the network before it: ${asked.length === 0 ? 'nothing' : asked.join(', ')}`);
console.log(`  plain HTML showing "Select: " on loopback: ${range(plainly.map((run) => run.time))}`);
console.log('a 1 MB paste at "Name: ", 3 pastes:');
for (const [key, words] of [['held', 'the page held by the paste'], ['key', 'the page held by a key after it'],
  ['drawn', 'both drawn on the screen']]) {
  console.log(`  ${words}: ${range(pasted.map((run) => run[key]))}`);
}
