// The page's build (build.mjs): the name it gives the service worker's cache
// must change with every file the worker keeps, the game's modules
// included, or a player who keeps the page offline never gets a new
// release; and stay the same when nothing has changed.
//   node build.test.mjs PAGE_FOLDER
// The modules are taken from the page's folder, as the build made them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, copyFileSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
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
