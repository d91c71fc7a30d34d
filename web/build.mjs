// Builds the page into a folder beside the game's two modules (velka.wasm,
// velka-web.wasm), which the build put there first: its script bundled
// (velka.js), the script of its head and its styles bundled into
// index.html, its manifest and icons, its service worker (offline.js)
// named by a hash of the files it keeps and both modules, and the licences
// of the libraries bundled.
//   node web/build.mjs PAGE_FOLDER
import { createHash } from 'node:crypto';
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';

const here = fileURLToPath(new URL('.', import.meta.url));
const [page] = process.argv.slice(2);

// Bundles the module file of web/ for browsers, minified. Returns the text.
async function bundle(file, options = {}) {
  const result = await esbuild.build({
    entryPoints: [join(here, file)], bundle: true, minify: true, write: false, target: 'es2022',
    logLevel: 'warning', ...options,
  });
  return result.outputFiles[0].text;
}

writeFileSync(join(page, 'velka.js'), await bundle('play.js', { format: 'esm' }));
const inlined = {
  'head.js': await bundle('head.js', { format: 'iife' }),
  'page.css': await bundle('page.css'),
};
const html = readFileSync(join(here, 'index.html'), 'utf8')
  .replace(/<!-- The build puts .*-->\n/, '')
  .replace(/<(script|style) data-inline="([^"]+)"><\/\1>/g,
    (_, element, file) => `<${element}>${inlined[file].trim()}</${element}>`);
writeFileSync(join(page, 'index.html'), html);
// What the service worker keeps (with the module the page names): the
// files above, and these, copied as they are.
const copied = ['manifest.webmanifest', 'icon-192.png', 'icon-512.png'];
for (const file of copied) {
  copyFileSync(join(here, file), join(page, file));
}
const kept = ['index.html', 'velka.js', ...copied];
const licences = {
  xterm: '@xterm/xterm/LICENSE',
  'addon-fit': '@xterm/addon-fit/LICENSE',
  'asyncify-wasm': 'asyncify-wasm/LICENSE',
  'browser_wasi_shim.MIT': '@bjorn3/browser_wasi_shim/LICENSE-MIT',
  'browser_wasi_shim.APACHE': '@bjorn3/browser_wasi_shim/LICENSE-APACHE',
};
mkdirSync(join(page, 'licences'), { recursive: true });
for (const [name, file] of Object.entries(licences)) {
  copyFileSync(join(here, 'node_modules', file), join(page, 'licences', name));
}

// The build's name: the files kept and both modules, hashed.
const hash = createHash('sha256');
for (const file of [...kept, 'velka.wasm', 'velka-web.wasm']) {
  hash.update(readFileSync(join(page, file)));
}
const build = hash.digest('hex').slice(0, 16);
writeFileSync(join(page, 'offline.js'), await bundle('offline.js',
  { format: 'iife', define: { VELKA_BUILD: JSON.stringify(build), VELKA_KEPT: JSON.stringify(kept) } }));
