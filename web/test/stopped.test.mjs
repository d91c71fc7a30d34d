// A browser engine stopped as it starts must end whatever it started,
// however far it got, and remove the browser's home: by the kill each
// engine hands over from its first process on (harness/engines.mjs), and
// when the browser tests are hung up on, interrupted or terminated
// (test/browser/harness.mjs). Here each engine's program is a stand-in
// that starts a process of its own, as a browser does, and never answers.
//   node stopped.test.mjs PAGE_FOLDER NATIVE_VELKA
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const browserTests = fileURLToPath(new URL('browser.mjs', import.meta.url));
const [page, native] = process.argv.slice(2);

const folder = mkdtempSync(join(tmpdir(), 'velka-stopped-'));
after(() => rmSync(folder, { recursive: true, force: true }));
const standIn = join(folder, 'stand-in');
writeFileSync(standIn, '#!/bin/sh\nsleep 600 &\ntouch "$VELKA_STARTED"\nexec sleep 600\n');
chmodSync(standIn, 0o755);
// The variable that names each engine's program, read as engines.mjs is loaded.
const programs = { chromium: 'CHROMIUM', firefox: 'FIREFOX', webkit: 'WEBKITWEBDRIVER' };
Object.values(programs).forEach((program) => { process.env[program] = standIn; });
const { engines } = await import('../harness/engines.mjs');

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

// A run's own environment: the folder its homes are made in, the file the
// stand-in makes as it starts, and a mark that each process it starts
// inherits; what is left of it is ended after the test. Returns the
// environment, the homes' folder, and whether the stand-in has started and
// which processes are left, each read afresh.
function setting(t, name) {
  const mark = `${process.pid}-${name}`;
  t.after(() => marked(`VELKA_STOPPED_TEST=${mark}`).forEach((pid) => {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // gone already
    }
  }));
  const homes = join(folder, name);
  mkdirSync(homes);
  const env = { TMPDIR: homes, VELKA_STARTED: join(folder, `${name}.started`), VELKA_STOPPED_TEST: mark };
  return {
    env,
    homes,
    started: () => existsSync(env.VELKA_STARTED),
    left: () => marked(`VELKA_STOPPED_TEST=${mark}`),
  };
}

for (const engine of Object.keys(programs)) {
  test(`${engine}'s kill, handed over as it starts, ends it`, async (t) => {
    const missing = engines[engine].missing();
    if (missing) {
      t.skip(missing);
      return;
    }
    const { env, homes, started, left } = setting(t, `${engine}-killed`);
    // The engine's processes and home take this process's environment.
    const saved = Object.keys(env).map((name) => [name, process.env[name]]);
    t.after(() => saved.forEach(([name, value]) => {
      if (value === undefined) {
        delete process.env[name];
      } else {
        process.env[name] = value;
      }
    }));
    Object.assign(process.env, env);
    let kill;
    let failure;
    // It fails once killed, or on its own before the stand-in starts.
    engines[engine].open((handed) => { kill = handed; }).catch((error) => { failure = error; });
    await waitUntil(() => started() || failure !== undefined, Boolean);
    assert.ok(started(), `the stand-in did not start: ${failure?.message ?? 'not within 30 s'}`);
    assert.notDeepEqual(left(), [], 'processes were started');
    assert.equal(readdirSync(homes).length, 1, 'a home was made');
    kill();
    assert.deepEqual(await waitUntil(left, (pids) => pids.length === 0), [], 'no process it started is left');
    assert.deepEqual(readdirSync(homes), [], "the browser's home is removed");
  });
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
  const guard = setTimeout(() => {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      // gone already
    }
  }, 30000);
  const ended = new Promise((resolve) => {
    child.on('close', (status, signal) => {
      clearTimeout(guard);
      resolve({ status: status ?? signal, out, err });
    });
  });
  return { child, ended };
}

// Each engine, and a signal each.
const cases = [
  { engine: 'chromium', signal: 'SIGINT', status: 130 },
  { engine: 'firefox', signal: 'SIGHUP', status: 129 },
  { engine: 'webkit', signal: 'SIGTERM', status: 143 },
];

for (const { engine, signal, status: expected } of cases) {
  test(`the browser tests in ${engine}, sent ${signal} as it starts, end it`, async (t) => {
    const { env, homes, started, left: leftWithRun } = setting(t, `${engine}-${signal}`);
    const { child, ended } = start(engine, env);
    // The run itself carries the mark too.
    const left = () => leftWithRun().filter((pid) => pid !== String(child.pid));
    // The run ends before the stand-in starts where the engine is not installed.
    await waitUntil(() => started() || child.exitCode !== null || child.signalCode !== null, Boolean);
    if (!started()) {
      const { status, out, err } = await ended;
      if (status === 77) {
        t.skip(out.trim());
        return;
      }
      assert.fail(`the stand-in did not start; the run ended with ${status}:\n${err}`);
    }
    assert.notDeepEqual(left(), [], 'processes were started');
    assert.equal(readdirSync(homes).length, 1, 'a home was made');
    child.kill(signal);
    const { status, err } = await ended;
    assert.equal(err, `browser.mjs: ${signal} came while starting the browser: the browser is ended\n`);
    assert.equal(status, expected);
    assert.deepEqual(await waitUntil(left, (pids) => pids.length === 0), [], 'no process it started is left');
    assert.deepEqual(readdirSync(homes), [], "the browser's home is removed");
  });
}
