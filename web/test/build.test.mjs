// The page's build (build.mjs): the name it gives the service worker's cache
// must change with every file the worker keeps, the game's modules
// included, or a player who keeps the page offline never gets a new
// release; and stay the same when nothing has changed. The folder holds
// what the page needs and nothing an older build left, the game's first
// screen put into the page as written.
//   node build.test.mjs PAGE_FOLDER
// The modules are taken from the page's folder, as the build made them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, copyFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const build = fileURLToPath(new URL('../build.mjs', import.meta.url));
const [page] = process.argv.slice(2);

// Builds the page into folder. Returns the name of its service worker's cache.
function cacheName(folder) {
  execFileSync(process.execPath, [build, folder]);
  const names = readFileSync(join(folder, 'offline.js'), 'utf8').match(/velka-[0-9a-f]{16}/g);
  assert.equal(new Set(names).size, 1, 'one cache name in offline.js');
  return names[0];
}

test("the cache's name changes with each module, and only with a change", (t) => {
  const folder = mkdtempSync(join(tmpdir(), 'velka-build-'));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  for (const module of ['velka.wasm', 'velka-web.wasm']) {
    copyFileSync(join(page, module), join(folder, module));
  }
  const first = cacheName(folder);
  assert.equal(cacheName(folder), first, 'built again with nothing changed');
  const names = [first];
  for (const module of ['velka.wasm', 'velka-web.wasm']) {
    // A custom section, named "changed": the game is the same, the module not.
    appendFileSync(join(folder, module), Buffer.from([0, 8, 7, ...Buffer.from('changed')]));
    const name = cacheName(folder);
    assert.ok(!names.includes(name), `${module} changed, and the cache is still named ${name}`);
    names.push(name);
  }
});

// A stand-in for the game's module, made here byte by byte: it writes text
// on standard output, then reads standard input.
function writesThenReads(text) {
  const leb = (n) => (n < 0x80 ? [n] : [(n & 0x7f) | 0x80, ...leb(n >> 7)]);
  const name = (s) => [...leb(Buffer.byteLength(s)), ...Buffer.from(s)];
  const section = (id, bytes) => [id, ...leb(bytes.length), ...bytes];
  const vector = (items) => [...leb(items.length), ...items.flat()];
  const bytes = Buffer.from(text);
  const call = (fd, index) => [0x41, fd, 0x41, 0, 0x41, 1, 0x41, 8, 0x10, index, 0x1a]; // fd, iovec at 0, 1 of them, count at 8; dropped
  const body = [0, ...call(1, 0), ...call(0, 1), 0x0b];
  return Buffer.from([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,
    ...section(1, vector([[0x60, 4, 0x7f, 0x7f, 0x7f, 0x7f, 1, 0x7f], [0x60, 0, 0]])),
    ...section(2, vector([[...name('wasi_snapshot_preview1'), ...name('fd_write'), 0, 0],
      [...name('wasi_snapshot_preview1'), ...name('fd_read'), 0, 0]])),
    ...section(3, vector([[1]])),
    ...section(5, vector([[0, 1]])),
    ...section(7, vector([[...name('memory'), 2, 0], [...name('_start'), 0, 2]])),
    ...section(10, vector([[...leb(body.length), ...body]])),
    ...section(11, vector([[0, 0x41, 0, 0x0b, ...vector([...Buffer.from([16, 0, 0, 0]), ...leb32(bytes.length)].map((b) => [b]))],
      [0, 0x41, 16, 0x0b, ...vector([...bytes].map((b) => [b]))]])),
  ]);
}

// A number as four bytes, least significant first.
function leb32(n) {
  return [n & 0xff, (n >> 8) & 0xff, (n >> 16) & 0xff, (n >> 24) & 0xff];
}

// The game's first screen is put into the page as text: what HTML would
// take for markup is escaped, and what a replacement pattern would expand
// is left as it is.
test("the game's first screen goes into the page as written", (t) => {
  const folder = mkdtempSync(join(tmpdir(), 'velka-build-'));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  const text = "\nA <b>menu</b> & more: $& $' $` $$ $1\nSelect: ";
  writeFileSync(join(folder, 'velka.wasm'), writesThenReads(text));
  copyFileSync(join(page, 'velka-web.wasm'), join(folder, 'velka-web.wasm'));
  execFileSync(process.execPath, [build, folder]);
  const html = readFileSync(join(folder, 'index.html'), 'utf8');
  const unescaped = (found) => found.replace(/&(lt|gt|amp);/g, (_, entity) => ({ lt: '<', gt: '>', amp: '&' })[entity]);
  assert.equal(unescaped(html.match(/<pre id="screen"[^>]*>\n([^]*?)<span/)[1]), text, 'the first screen');
  assert.equal(unescaped(html.match(/<div id="transcript"[^>]*><p>([^]*?)<\/p>/)[1]),
    "A <b>menu</b> & more: $& $' $` $$ $1\nSelect: ", 'the transcript');
  assert.doesNotMatch(html, /<b>menu/, 'markup from the game');
});

// A folder an older build filled, with a terminal's bundle and its
// licence: built again, it holds the page's files and licences alone, and
// none of them names the terminal.
test('the folder holds only what the build makes', (t) => {
  const folder = mkdtempSync(join(tmpdir(), 'velka-build-'));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  for (const module of ['velka.wasm', 'velka-web.wasm']) {
    copyFileSync(join(page, module), join(folder, module));
  }
  mkdirSync(join(folder, 'licences'));
  writeFileSync(join(folder, 'licences', 'xterm'), 'the licence of xterm.js');
  writeFileSync(join(folder, 'terminal.js'), 'export const xterm = 1;');
  execFileSync(process.execPath, [build, folder]);
  assert.deepEqual(readdirSync(folder, { recursive: true }).sort(), ['icon-192.png', 'icon-512.png', 'index.html', 'licences',
    'licences/asyncify-wasm', 'licences/browser_wasi_shim.APACHE', 'licences/browser_wasi_shim.MIT', 'manifest.webmanifest',
    'offline.js', 'velka-web.wasm', 'velka.js', 'velka.wasm']);
  for (const file of ['index.html', 'velka.js', 'offline.js']) {
    assert.doesNotMatch(readFileSync(join(folder, file), 'utf8'), /xterm/i, file);
  }
});
