// Loading: the first screen, keys typed before each part of the page has
// come, a module that cannot be had or will not run, the requests of a
// first visit, and the page kept for offline play.
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pressKeys } from '../../harness/engines.mjs';
import { serve } from '../../harness/page.mjs';
import {
  BS, CTRL_C, CTRL_D, CTRL_H, CTRL_U, CTRL_W, ESCAPE, around, chromiumOnly, chromiumTab, echo, ended, ending, tabWithModule,
  engineName, firstScreen, focusAtTheEnd, heldTab, input, interrupted, keysTaken, moduleFile, nativeOutput,
  pageFolder, playSession, said, shown, tab, tabOf, takeRuntime, watchPolicy, terminalText, url, waitUntil, waitFor,
} from './harness.mjs';

// Keys typed before each part of the page has come, each part held back
// meanwhile: its HTML (its head keeps them), the script at its end (keys
// sent by the page itself as it is parsed), its own script and the module,
// the module alone, on a slow line too. Once the screen takes keys they
// are echoed there; the game then reads them as typing ahead, but none
// after a Ctrl-C, which interrupts it as it begins, the game said no more
// than its first screen. The keys of the README's table: Ctrl-V pastes,
// Escape leaves for the words on how to play, where keys are not typed;
// a control key the page takes never does the browser's action as well.
test('keys typed before each part of the page has come', { skip: chromiumOnly }, async () => {
  const html = { cut: { '/': '<h1>VELKA</h1>' } };
  const slow = async (p) => {
    const cdp = await p.createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 150, downloadThroughput: 200000, uploadThroughput: 90000 });
  };
  const parsing = (p) => p.evaluateOnNewDocument(() => {
    new MutationObserver((changes, observer) => {
      if (document.querySelector('h1')) {
        observer.disconnect();
        globalThis.typedBeforeReady = globalThis.velkaPage === undefined;
        for (const key of ['7', 'Enter']) {
          document.body.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
        }
      }
    }).observe(document, { childList: true, subtree: true });
  });
  const readmeKeys = async (t) => {
    await t.page.evaluate(() => navigator.clipboard.writeText('1\nAnn'));
    await t.type(`x${CTRL_U}`);
    await t.page.keyboard.down('Control');
    await t.page.keyboard.press('KeyV');
    await t.page.keyboard.up('Control');
    await t.type(`e\u0301${BS}x${CTRL_W}Ann\t7\n${ESCAPE}z`);
  };
  const cases = [
    { before: 'the HTML', held: html, keys: `x${CTRL_U}1\nAnne\u0301${BS}${CTRL_H} 1 Bo${CTRL_D}${BS}b${CTRL_W}Bob\n7\n` },
    { before: 'the HTML, interrupted', held: html, keys: `1\nAn${CTRL_C}7\n`, stopped: true },
    { before: 'the script at its end', held: {}, setUp: parsing, keys: '7\n', typed: false },
    { before: "the page's script and the module", held: { held: ['velka.js', moduleFile] }, type: readmeKeys,
      keys: `x${CTRL_U}1\nAnne\u0301${BS}x${CTRL_W}Ann\t7\n`, focus: 'help' },
    { before: 'the module, interrupted', held: { held: [moduleFile] }, keys: `An${CTRL_C}`, stopped: true },
    { before: 'the module, on a slow line', held: { held: [moduleFile] }, setUp: slow, keys: `1\nAnx${BS}n\n2\n7\n7\n` },
  ];
  for (const { before, held, setUp = async () => {}, keys, stopped, type, typed = true, focus } of cases) {
    const { tab: early, server, close } = await heldTab(held, async (p) => {
      await p.evaluateOnNewDocument(() => {
        globalThis.defaults = [];
        window.addEventListener('keydown', (event) => {
          if (event.ctrlKey && !['Control', 'v'].includes(event.key)) {
            globalThis.defaults.push(`Ctrl-${event.key} ${event.defaultPrevented ? 'prevented' : 'done'}`);
          }
        });
      });
      await setUp(p);
    });
    try {
      if (typed) {
        assert.equal(await early.evaluate(() => globalThis.velkaPage === undefined), held.cut !== undefined, `${before}: the page's script had run`);
        await (type ?? ((t) => t.type(keys)))(early);
      }
      const echoed = shown(firstScreen + echo(keys));
      if (await early.evaluate(() => globalThis.velkaPage !== undefined)) {
        assert.equal(await waitFor(early, echoed), echoed, `${before}: echoed`);
      }
      if (focus) {
        assert.equal((await around(early)).focus, focus, `${before}: the focus`);
      }
      server.release('/');
      server.release('velka.js');
      server.release(moduleFile);
      await early.page.waitForSelector('#again');
      assert.equal(await ending(early), stopped ? interrupted : ended, before);
      const expected = shown(firstScreen + echo(keys) + (stopped ? '' : nativeOutput(input([keys])).slice(firstScreen.length)));
      assert.equal(await waitFor(early, expected), expected, before);
      if (!typed) {
        assert.equal(await early.evaluate(() => globalThis.typedBeforeReady), true, `${before}: typed before the screen was ready`);
      }
      if (stopped) {
        // The page is kept for the next visit all the same.
        assert.equal(await waitUntil(() => early.evaluate(async () => (await navigator.serviceWorker.getRegistration()) !== undefined),
          (kept) => kept), true, `${before}: the page kept`);
        await keysTaken(early);
        assert.equal(await terminalText(early), expected, `${before}: after the end`);
        assert.deepEqual(await early.evaluate(() => [...document.getElementById('transcript').children]
          .map((p) => p.textContent)), said('').slice(0, 1), `${before}: the transcript`);
      }
      const defaults = await early.evaluate(() => globalThis.defaults);
      assert.deepEqual(defaults.filter((key) => key.endsWith('done')), [], `${before}: the browser's actions`);
    } finally {
      await close();
    }
  }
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

// The requests of a first visit until the game has ended, each with its
// level: the page is 0, what a level asks for is one more. The page itself
// asks for its script and the module for this browser, and nothing more is
// asked for (but what the browser asks for
// itself: the manifest, and the icons it names).
test('one request deep', { skip: chromiumOnly }, async () => {
  const requests = [];
  const fresh = await chromiumTab(async (p) => {
    await p.setCacheEnabled(false);
    p.on('request', (request) => requests.push(request));
  });
  await fresh.page.goto(url);
  await playSession(fresh, { steps: ['7\n'] });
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
// before its game begins (and, in Chromium, the page can be installed), a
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
    await watchPolicy(page); // offline and on return too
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
    // Nothing asked until the game has begun (the first screen settled by
    // the game's first read); the browser may check its worker for an
    // update afterwards, as it pleases.
    await waitUntil(() => kept.evaluate(() => globalThis.velkaPage?.screen.built === null), (begun) => begun);
    assert.deepEqual(site.asked(), [], 'requests of a return visit');
    if (engineName === 'chromium') {
      // Its static routes: the worker need not start before the page shows.
      const served = await kept.evaluate(() => Object.fromEntries(['navigation', 'resource']
        .flatMap((type) => performance.getEntriesByType(type))
        .map((entry) => [new URL(entry.name).pathname, entry.workerMatchedSourceType])));
      assert.deepEqual(['/', '/velka.js', `/${moduleFile}`].map((path) => served[path]),
        ['cache', 'cache', 'cache'],
        'what the browser took from the cache itself, starting no worker');
    }
    await playSession(kept, { steps: ['7\n'] });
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
    assert.deepEqual(await kept.evaluate(() => caches.keys()), [`velka-release-2 ${site.url}`], 'the caches kept');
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

// A game that fails at once is said to have failed, with its status, and
// another is offered.
test('a game that ends with status 1', { skip: chromiumOnly }, async () => {
  const failing = await tabWithModule(failingModule());
  await failing.page.goto(url);
  for (const game of ['first', 'again']) {
    assert.equal(await ending(failing), 'The game stopped with an error (exit status 1).', game);
    assert.equal(await focusAtTheEnd(failing), 'again', game);
    await failing.page.click('#again');
  }
  await failing.page.close();
});

// A stand-in for the module, made here byte by byte, that no browser
// starts: it needs a system call no runtime has, "nope".
function unstartableModule() {
  const text = (name) => [name.length, ...Buffer.from(name)];
  const section = (id, bytes) => [id, bytes.length, ...bytes];
  return Buffer.from([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,
    ...section(1, [1, 0x60, 0, 0]), // () -> ()
    ...section(2, [1, ...text('wasi_snapshot_preview1'), ...text('nope'), 0, 0]),
    ...section(3, [1, 0]),
    ...section(5, [1, 0, 1]),
    ...section(7, [2, ...text('memory'), 2, 0, ...text('_start'), 0, 1]),
    ...section(10, [1, 2, 0, 0x0b]),
  ]);
}

// A module the browser will not start: the page says why, in the
// browser's words, and offers no game.
test('a module the browser will not start', { skip: chromiumOnly }, async () => {
  const broken = await tabWithModule(unstartableModule());
  try {
    await broken.page.goto(url);
    const words = await waitUntil(() => broken.evaluate(() => document.getElementById('status').textContent),
      (text) => text.startsWith('The game could not run'));
    assert.match(words, /^The game could not run: the browser would not start the game \(.*"?nope"?.*\)\. Reload the page to try again\.$/);
    assert.equal((await around(broken)).again, 'hidden', 'Play again');
  } finally {
    await broken.page.close();
  }
});

// The page as served holds the native game's first screen, byte for
// byte, and the transcript says it. Without the page's script, the first
// screen shows, with the line on JavaScript under it; nothing says the game
// is loading, and nothing offers a game.
test('the first screen, as served and without a script', { skip: chromiumOnly }, async () => {
  const html = await (await fetch(url)).text();
  const text = (pattern) => html.match(pattern)[1].replace(/&(lt|gt|amp);/g, (_, name) => ({ lt: '<', gt: '>', amp: '&' })[name]);
  // The parser drops the newline that follows <pre>.
  assert.equal(text(/<pre id="screen"[^>]*>\n([^]*?)<span class="composing">/), firstScreen, 'the first screen as served');
  assert.equal(text(/<div id="transcript"[^>]*><p>([^]*?)<\/p>/),
    firstScreen.split('\n').filter((line) => line.trim() !== '').join('\n'), 'the transcript as served');
  const { page } = await chromiumTab((p) => p.setJavaScriptEnabled(false));
  await page.goto(url);
  const seen = await page.evaluate(() => {
    const first = document.getElementById('screen');
    const line = document.querySelector('noscript p');
    return {
      first: first.checkVisibility() ? first.firstChild.data : null,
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
// once the game has written its own, that shows in its place, with the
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
