// Builds the page (page/) into a folder beside the game's two modules
// (velka.wasm, velka-web.wasm), which the build put there first: its
// script bundled (velka.js, the game); index.html with its styles and the
// scripts of its head and of its first paint bundled into it, the game's
// first screen, as the module the page runs writes it before it first
// reads, and a content security policy that allows those scripts and
// styles by their hashes; its manifest and icons; its service worker
// (offline.js) named by a hash of the files it keeps and both modules;
// and the licences of the libraries bundled.
//   node web/build.mjs PAGE_FOLDER
import { createHash } from 'node:crypto';
import { copyFileSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';
import { load } from './page/game.js';
import { said } from './page/transcript.js';

const here = fileURLToPath(new URL('page/', import.meta.url));
const [page] = process.argv.slice(2);

// Runs the game's module to its first read, as the page runs it
// (game.js). Returns what it wrote on standard output before, as text.
async function firstScreen(file) {
  const firstRead = new Error('the game reads');
  const decoder = new TextDecoder();
  let written = '';
  const run = await load(await WebAssembly.compile(readFileSync(file)), 'plain', {
    input: { wait: () => { throw firstRead; } },
    output: (bytes) => { written += decoder.decode(bytes, { stream: true }); },
    errors: (bytes) => { throw new Error(`the game said: ${decoder.decode(bytes)}`); },
  });
  try {
    await run();
  } catch (error) {
    if (error === firstRead) {
      return written;
    }
    throw error;
  }
  throw new Error(`${file} ended without reading`);
}

// The page's content security policy for its HTML: nothing from another
// origin, no eval but WebAssembly's compiling (the game's module), no
// plugins, no base or form address; of the scripts and styles written
// into the page, only those given, each allowed by its hash.
function policy(scripts, styles) {
  const hashes = (texts) => texts.map((text) => `'sha256-${createHash('sha256').update(text).digest('base64')}'`);
  return [
    "default-src 'none'",
    ["script-src 'self' 'wasm-unsafe-eval'", ...hashes(scripts)].join(' '),
    ['style-src', ...hashes(styles)].join(' '),
    "img-src 'self' data:", // the icons, and the page's empty icon
    "connect-src 'self'", // the module
    "manifest-src 'self'",
    "worker-src 'self'",
    "object-src 'none'",
    "base-uri 'none'",
    "form-action 'none'",
  ].join('; ');
}

// Text as HTML's text.
function escaped(text) {
  return text.replace(/[&<>]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;' })[c]);
}

// Bundles the module file of web/ for browsers, minified. Returns the text.
async function bundle(file, options = {}) {
  const result = await esbuild.build({
    entryPoints: [join(here, file)], bundle: true, minify: true, write: false, target: 'es2022',
    logLevel: 'warning', ...options,
  });
  return result.outputFiles[0].text;
}

// The folder holds only what this build makes: nothing an older one left.
for (const file of readdirSync(page).filter((name) => !name.endsWith('.wasm'))) {
  rmSync(join(page, file), { recursive: true, force: true });
}
writeFileSync(join(page, 'velka.js'), await bundle('play.js', { format: 'esm' }));
const inlined = {
  'head.js': (await bundle('head.js', { format: 'iife' })).trim(),
  'boot.js': (await bundle('boot.js', { format: 'iife' })).trim(),
  'page.css': (await bundle('page.css')).trim(),
};
const first = await firstScreen(join(page, 'velka.wasm'));
const scripts = [inlined['head.js'], inlined['boot.js']];
const html = readFileSync(join(here, 'index.html'), 'utf8')
  .replace(/<!-- web\/build.mjs fills [^]*?-->\n/, '')
  .replace(/(<meta http-equiv="Content-Security-Policy" content=")"/, (_, meta) => `${meta}${policy(scripts, [inlined['page.css']])}"`)
  .replace(/<(script|style) data-inline="([^"]+)"><\/\1>/g,
    (_, element, file) => `<${element}>${inlined[file]}</${element}>`)
  .replace(/<pre id="screen"[^>]*>/, (pre) => `${pre}\n${escaped(first)}`) // a newline after <pre> is dropped
  .replace(/<div id="transcript"[^>]*>/, (div) => `${div}<p>${escaped(said(first))}</p>`);
writeFileSync(join(page, 'index.html'), html);
// What the service worker keeps (with the module the page names): the
// files above, and these, copied as they are.
const copied = ['manifest.webmanifest', 'icon-192.png', 'icon-512.png'];
for (const file of copied) {
  copyFileSync(join(here, file), join(page, file));
}
const kept = ['index.html', 'velka.js', ...copied];
const licences = {
  'asyncify-wasm': 'asyncify-wasm/LICENSE',
  'browser_wasi_shim.MIT': '@bjorn3/browser_wasi_shim/LICENSE-MIT',
  'browser_wasi_shim.APACHE': '@bjorn3/browser_wasi_shim/LICENSE-APACHE',
};
mkdirSync(join(page, 'licences'), { recursive: true });
for (const [name, file] of Object.entries(licences)) {
  copyFileSync(fileURLToPath(new URL(`node_modules/${file}`, import.meta.url)), join(page, 'licences', name));
}

// The build's name: the files kept and both modules, hashed.
const hash = createHash('sha256');
for (const file of [...kept, 'velka.wasm', 'velka-web.wasm']) {
  hash.update(readFileSync(join(page, file)));
}
const build = hash.digest('hex').slice(0, 16);
writeFileSync(join(page, 'offline.js'), await bundle('offline.js',
  { format: 'iife', define: { VELKA_BUILD: JSON.stringify(build), VELKA_KEPT: JSON.stringify(kept) } }));
