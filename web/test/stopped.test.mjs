// The browser tests, stopped (browser/harness.mjs: a time limit, or a
// signal), must end whatever the engine has started, however far it got,
// and remove the browser's home: here each engine's program is a stand-in
// that never answers, and the run is sent a signal once it has started.
//   node stopped.test.mjs PAGE_FOLDER NATIVE_VELKA
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const browserTests = fileURLToPath(new URL('browser.mjs', import.meta.url));
const [page, native] = process.argv.slice(2);

// The processes whose environment holds mark, a NAME=value.
function marked(mark) {
  return readdirSync('/proc').filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0').includes(mark);
    } catch {
      return false; // gone, or not ours to read
    }
  });
}

// Waits until check(value of read()) holds, or 30 s have passed. Returns
// the last value read.
async function waitUntil(read, check) {
  const deadline = Date.now() + 30000;
  let seen = read();
  while (!check(seen) && Date.now() < deadline) {
    await new Promise((resolve) => { setTimeout(resolve, 50); });
    seen = read();
  }
  return seen;
}

// Starts the browser tests in engine with the environment given, in a
// process group of its own, killed after 30 s. Returns the child, and a
// promise of its status and what it wrote.
function start(engine, env) {
  const child = spawn(process.execPath, [browserTests, page, native, engine],
    { env: { ...process.env, ...env }, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  child.stdout.on('data', (data) => { out += data; });
  child.stderr.on('data', (data) => { err += data; });
  const guard = setTimeout(() => process.kill(-child.pid, 'SIGKILL'), 30000);
  const ended = new Promise((resolve) => {
    child.on('close', (status) => {
      clearTimeout(guard);
      resolve({ status, out, err });
    });
  });
  return { child, ended };
}

// Each engine, by the variable that names its program, and a signal each.
const cases = [
  { engine: 'chromium', program: 'CHROMIUM', signal: 'SIGINT', status: 130 },
  { engine: 'firefox', program: 'FIREFOX', signal: 'SIGHUP', status: 129 },
  { engine: 'webkit', program: 'WEBKITWEBDRIVER', signal: 'SIGTERM', status: 143 },
];

for (const { engine, program, signal, status: expected } of cases) {
  test(`${engine}, sent ${signal} as it starts, is ended`, async (t) => {
    const folder = mkdtempSync(join(tmpdir(), 'velka-stopped-'));
    t.after(() => rmSync(folder, { recursive: true, force: true }));
    // Says it has started, starts a process of its own, as a browser does,
    // and never answers.
    const standIn = join(folder, 'stand-in');
    const started = join(folder, 'started');
    writeFileSync(standIn, `#!/bin/sh\nsleep 600 &\ntouch '${started}'\nexec sleep 600\n`);
    chmodSync(standIn, 0o755);
    // The browser's home is made in the temporary folder; each process
    // started inherits the mark.
    const homes = join(folder, 'tmp');
    mkdirSync(homes);
    const mark = `${process.pid}-${engine}`;
    // What a failing run leaves is ended all the same.
    t.after(() => marked(`VELKA_STOPPED_TEST=${mark}`).forEach((pid) => {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // gone already
      }
    }));
    const { child, ended } = start(engine, { [program]: standIn, TMPDIR: homes, VELKA_STOPPED_TEST: mark });
    // It ends before the stand-in starts where the engine is not installed.
    await waitUntil(() => existsSync(started) || child.exitCode !== null, Boolean);
    if (!existsSync(started)) {
      const { status, out, err } = await ended;
      if (status === 77) {
        t.skip(out.trim());
        return;
      }
      assert.fail(`the stand-in for ${program} did not start; the run ended with ${status}:\n${err}`);
    }
    child.kill(signal);
    const { status, err } = await ended;
    assert.equal(err, `browser.mjs: ${signal} came while starting the browser: the browser is ended\n`);
    assert.equal(status, expected);
    const left = await waitUntil(() => marked(`VELKA_STOPPED_TEST=${mark}`), (pids) => pids.length === 0);
    assert.deepEqual(left, [], 'no process it started is left');
    assert.deepEqual(readdirSync(homes), [], "the browser's home is removed");
  });
}
