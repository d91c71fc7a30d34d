// Loading: the first screen and the terminal's taking over from it, keys
// typed from the first paint, a module that cannot be had or will not run,
// the requests of a first visit, and the page kept for offline play.
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pressKeys } from '../../harness/engines.mjs';
import { serve } from '../../harness/page.mjs';
import {
  BS, begun, CTRL_U, chromiumOnly, chromiumTab, echo, ended, ending, engineName,
  firstScreen, focusAtTheEnd, input, keysTaken, moduleFile, nativeOutput, pageFolder, playSession, said,
  screens, shown, tab, tabOf, takeRuntime, terminalText, url, waitFor,
  waitUntil,
} from './harness.mjs';

// Waits until what the page shows now has been painted: a screenshot can be
// of the frame before (WebKit's, taken as keys were typed, showed the line
// without its last keys).
function painted(tab) {
  return tab.evaluate(() => new Promise((resolve) => { requestAnimationFrame(() => requestAnimationFrame(resolve)); }));
}

// Two screenshots (PNGs, in base64) compared in the page, within the
// terminal's box (in CSS pixels): the rows of pixels that hold text (any
// channel above half), in each; and how many of the pixels that hold text
// in either differ between them (by more than a quarter in a channel), and
// the rectangle that holds those (in CSS pixels, from the box's corner).
function compareShots(tab, before, after, box) {
  return tab.evaluate(async (shots, area) => {
    const pixels = await Promise.all(shots.map(async (shot) => {
      const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${shot}`)).blob());
      const scale = bitmap.width / window.innerWidth;
      const [x, y, width, height] = area.map((v) => Math.round(v * scale));
      const canvas = new OffscreenCanvas(width, height);
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, x, y, width, height, 0, 0, width, height);
      return { data: context.getImageData(0, 0, width, height).data, width, height };
    }));
    const lit = (data, i) => data[i] > 127 || data[i + 1] > 127 || data[i + 2] > 127;
    const rows = pixels.map(({ data, width, height }) => {
      const found = [];
      for (let y = 0; y < height; y += 1) {
        for (let x = 0; x < width; x += 1) {
          if (lit(data, (y * width + x) * 4)) {
            found.push(y);
            break;
          }
        }
      }
      return found;
    });
    const [a, b] = pixels.map(({ data }) => data);
    const { width } = pixels[0];
    const scale = width / area[2];
    let text = 0;
    let differ = 0;
    const where = [Infinity, Infinity, -Infinity, -Infinity];
    for (let i = 0; i < a.length; i += 4) {
      if (lit(a, i) || lit(b, i)) {
        text += 1;
        if ([0, 1, 2].some((c) => Math.abs(a[i + c] - b[i + c]) > 64)) {
          differ += 1;
          const [x, y] = [(i / 4) % width, Math.floor(i / 4 / width)].map((v) => Math.round(v / scale));
          [where[0], where[1]] = [Math.min(where[0], x), Math.min(where[1], y)];
          [where[2], where[3]] = [Math.max(where[2], x), Math.max(where[3], y)];
        }
      }
    }
    return { rows, text, differ, where: `(${where[0]}, ${where[1]}) to (${where[2]}, ${where[3]})` };
  }, [before, after], [box.x, box.y, box.width, box.height]);
}

// Screenshots the page as shown now, where the terminal takes over, has
// release() let it, and holds what shows then to what showed before: every
// row of text in the same place to the pixel, the cursor in the same cell,
// at most 1% of the text's pixels different. Returns once the terminal
// shows text.
async function tookOverInPlace(tab, text, release, label) {
  const where = (selector) => tab.evaluate((s) => {
    const { x, y, width: w, height: h } = document.querySelector(s).getBoundingClientRect();
    return [x, y, w, h].map(Math.round);
  }, selector);
  const box = await tab.evaluate(() => document.getElementById('terminal').getBoundingClientRect().toJSON());
  const cursor = await where('#first-screen .cursor');
  await painted(tab);
  const before = await tab.screenshot();
  release();
  await begun(tab);
  assert.equal(await waitFor(tab, text), text, `the terminal, ${label}`);
  await painted(tab);
  assert.deepEqual(await where('.xterm-cursor'), cursor, `the cursor, ${label}`);
  const after = await tab.screenshot();
  const { rows, text: lit, differ, where: differing } = await compareShots(tab, before, after, box);
  assert.deepEqual(rows[1], rows[0], `the rows of text, ${label}`);
  assert.ok(differ <= lit / 100, `${differ} of ${lit} pixels of text differ ${label}, from ${differing}`);
}

// The transcript's screens, and those said since listen(tab): each screen
// is said once, the first screen as served.
function transcript(tab) {
  return tab.evaluate(() => ({
    all: [...document.getElementById('transcript').children].map((p) => p.textContent),
    since: globalThis.saidSince,
  }));
}

// Keeps the screens the transcript says from now on.
function listen(tab) {
  return tab.evaluate(() => {
    globalThis.saidSince = [];
    new MutationObserver((changes) => changes.forEach((change) => change.addedNodes
      .forEach((node) => globalThis.saidSince.push(node.textContent))))
      .observe(document.getElementById('transcript'), { childList: true });
  });
}

// The handover, on a desktop window and a phone, in place (tookOverInPlace)
// and with nothing typed lost or doubled: at the game's first read, a
// line typed on the first screen (wrapped, on the phone) before the module
// has come, the window resized after the page's script has run; and after
// a log-in, mid-name, the game played on the first screen until the
// terminal has come, Backspace on the terminal then rubbing out what was
// typed on the first screen. The transcript says each screen once. The
// files are held back, so that keys come to the first screen from its
// first paint.
test('the terminal takes over in place', async () => {
  const line = 'Annette_who_typed_ahead_on_a_phone'; // one answer: the game reads words
  const size = await tab.evaluate(() => [window.innerWidth, window.innerHeight]);
  // The new page, once the last is gone: read while it goes, the last throws.
  const shownOn = (held) => () => tab.evaluate((port) => location.port === port, String(held.port))
    .then((there) => (there ? terminalText(tab) : ''), () => '');
  for (const [width, height] of [[800, 600], [360, 640]]) {
    const label = `at ${width}×${height}`;
    {
      const held = await serve(pageFolder, { held: ['velka.js', moduleFile] });
      try {
        await tab.resize(800, 600);
        await tab.visit(held.url);
        const typed = shown(firstScreen + line);
        await waitUntil(shownOn(held), (seen) => seen === shown(firstScreen));
        await listen(tab);
        await tab.type(line.slice(0, 10));
        await waitFor(tab, shown(firstScreen + line.slice(0, 10)));
        held.release('velka.js');
        // Loaded: the page's script has run (the module, held, does not hold the load).
        await waitUntil(() => tab.evaluate(() => document.readyState), (state) => state === 'complete');
        await tab.resize(width, height);
        await tab.type(line.slice(10));
        assert.equal(await waitFor(tab, typed), typed, `the first screen ${label}`);
        await tookOverInPlace(tab, typed, () => held.release(moduleFile), `at the first read ${label}`);
        assert.deepEqual(await transcript(tab), { all: said(`${line}\n`).slice(0, 1), since: [] }, `the transcript ${label}`);
        await tab.type('\n7\n');
        assert.equal(await ending(tab), ended);
        const { end: expected } = screens({ steps: [`${line}\n`, '7\n'] });
        assert.equal(await waitFor(tab, expected), expected, `what the game read ${label}`);
      } finally {
        ['velka.js', moduleFile].forEach((file) => held.release(file));
        held.close();
      }
    }
    {
      const held = await serve(pageFolder, { held: ['terminal.js'] });
      try {
        await tab.resize(width, height);
        await tab.visit(held.url);
        const steps = ['1\n', 'Ann\n', '1\n', `Bo${BS}b\n`, '7\n'];
        const expected = screens({ steps });
        await waitUntil(shownOn(held), (seen) => seen === expected.before[0]);
        await listen(tab);
        for (const step of [0, 1, 2]) {
          assert.equal(await waitFor(tab, expected.before[step]), expected.before[step], `before step ${step} ${label}`);
          await tab.type(steps[step]);
        }
        await tab.type('Bo');
        // What a game interrupted then would show: the screens so far and the line.
        const typed = screens({ steps: [...steps.slice(0, 3), 'Bo'], interrupted: true }).end;
        assert.equal(await waitFor(tab, typed), typed, `the first screen mid-name ${label}`);
        await tookOverInPlace(tab, typed, () => held.release('terminal.js'), `mid-name ${label}`);
        await tab.type(`${BS}b\n7\n`);
        assert.equal(await ending(tab), ended);
        assert.equal(await waitFor(tab, expected.end), expected.end, `what the game read ${label}`);
        const screensSaid = said('1\nAnn\n1\nBb\n7\n');
        assert.deepEqual(await transcript(tab), { all: screensSaid, since: screensSaid.slice(1) }, `the transcript ${label}`);
      } finally {
        held.release('terminal.js');
        held.close();
      }
    }
  }
  await tab.resize(...size);
});

// The whole page on a slow line: keys typed on the first screen as soon as
// the heading shows, before the page's scripts have come, are echoed there,
// then read by the game. The module is held back until they are typed, so
// that they come first; the page says it is loading meanwhile.
test('keys typed from the first paint on a slow line', { skip: chromiumOnly }, async () => {
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  const loading = await chromiumTab(async (p) => {
    const session = await p.createCDPSession();
    await session.send('Network.enable');
    await session.send('Network.emulateNetworkConditions',
      { offline: false, latency: 150, downloadThroughput: 200000, uploadThroughput: 90000 });
    await p.setRequestInterception(true);
    p.on('request', async (request) => {
      if (request.url().endsWith('.wasm')) {
        await held;
      }
      await request.continue();
    });
  });
  const { page } = loading;
  const navigated = page.goto(url, { waitUntil: 'domcontentloaded', timeout: 60000 });
  await page.waitForSelector('h1');
  const keys = `1\nAnx${BS}n\n2\n7\n7\n`; // a mistake rubbed out before the terminal is there
  await loading.type(keys);
  // Loaded: the page's script has run (the module, held, does not hold the load).
  await page.waitForFunction(() => document.readyState === 'complete', { timeout: 60000 });
  assert.equal(await page.$eval('#status', (status) => status.textContent), 'Loading VELKA…');
  // The page's script is there, the module held back: the keys echo on the first screen.
  const echoed = shown(firstScreen + echo(keys));
  assert.equal(await waitFor(loading, echoed), echoed, 'the keys on the first screen before the module');
  release();
  await navigated;
  assert.equal(await ending(loading), ended);
  // The first screen with the keys as they were edited, then the game's screens.
  const expected = shown(firstScreen + echo(keys) + nativeOutput(input([keys])).slice(firstScreen.length));
  assert.equal(await waitFor(loading, expected), expected);
  await page.close();
});

// Keys typed as the page is parsed, before the script at its end has made
// the first screen ready: the page's head keeps them, and the first screen
// takes them first.
test('keys typed before the first screen is ready', { skip: chromiumOnly }, async () => {
  const early = await chromiumTab((p) => p.evaluateOnNewDocument(() => {
    new MutationObserver((changes, observer) => {
      if (document.querySelector('h1')) {
        observer.disconnect();
        globalThis.typedBeforeReady = globalThis.velkaPage === undefined;
        for (const key of ['7', 'Enter']) {
          document.body.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
        }
      }
    }).observe(document, { childList: true, subtree: true });
  }));
  await early.page.goto(url);
  assert.equal(await early.evaluate(() => globalThis.typedBeforeReady), true, 'typed before the first screen was ready');
  assert.equal(await ending(early), ended);
  const expected = shown(`${firstScreen}7\n${nativeOutput('7\n').slice(firstScreen.length)}`);
  assert.equal(await waitFor(early, expected), expected);
  await early.page.close();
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

// The requests of a first visit until the terminal has taken over, each
// with its level: the page is 0, what a level asks for is one more. The
// page itself asks for its script, the module for this browser and the
// terminal, and nothing more is asked for (but what the browser asks for
// itself: the manifest, and the icons it names).
test('one request deep', { skip: chromiumOnly }, async () => {
  const requests = [];
  const fresh = await chromiumTab(async (p) => {
    await p.setCacheEnabled(false);
    p.on('request', (request) => requests.push(request));
  });
  await fresh.page.goto(url);
  await waitFor(fresh, screens({ steps: ['7\n'] }).before[0]);
  await begun(fresh);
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
  assert.deepEqual(seen.sort(), ['/ 0', '/velka.js 1', '/terminal.js 1', `/${moduleFile} 1`].sort());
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
    // Nothing asked until the game has begun (the terminal has taken over
    // from the first screen); the browser may check its worker for an
    // update afterwards, as it pleases.
    await begun(kept);
    assert.deepEqual(site.asked(), [], 'requests of a return visit');
    if (engineName === 'chromium') {
      // Its static routes: the worker need not start before the page shows.
      const served = await kept.evaluate(() => Object.fromEntries(['navigation', 'resource']
        .flatMap((type) => performance.getEntriesByType(type))
        .map((entry) => [new URL(entry.name).pathname, entry.workerMatchedSourceType])));
      assert.deepEqual(['/', '/velka.js', '/terminal.js', `/${moduleFile}`].map((path) => served[path]),
        ['cache', 'cache', 'cache', 'cache'],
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
// another is offered, played on the terminal.
test('a game that ends with status 1', { skip: chromiumOnly }, async () => {
  const failing = await chromiumTab(async (p) => {
    await p.setRequestInterception(true);
    p.on('request', (request) => (request.url().endsWith('.wasm')
      ? request.respond({ status: 200, contentType: 'application/wasm', body: failingModule() })
      : request.continue()));
  });
  await failing.page.goto(url);
  for (const game of ['first', 'again']) {
    assert.equal(await ending(failing), 'The game stopped with an error (exit status 1).', game);
    assert.equal(await focusAtTheEnd(failing), 'again', game);
    // It never read: the terminal takes over all the same, once it has come.
    assert.equal(await begun(failing), true, `the first screen left over the terminal (${game})`);
    await failing.page.click('#again');
  }
  await failing.page.close();
});

// The page as served holds the native game's first screen, byte for
// byte, and the transcript says it. Without the page's script, the first
// screen shows, with the line on JavaScript under it; nothing says the game
// is loading, and nothing offers a game.
test('the first screen, as served and without a script', { skip: chromiumOnly }, async () => {
  const html = await (await fetch(url)).text();
  const text = (pattern) => html.match(pattern)[1].replace(/&(lt|gt|amp);/g, (_, name) => ({ lt: '<', gt: '>', amp: '&' })[name]);
  // The parser drops the newline that follows <pre>.
  assert.equal(text(/<pre id="first-screen"[^>]*>\n([^]*?)<span class="cursor">/), firstScreen, 'the first screen as served');
  assert.equal(text(/<div id="transcript"[^>]*><p>([^]*?)<\/p>/),
    firstScreen.split('\n').filter((line) => line.trim() !== '').join('\n'), 'the transcript as served');
  const { page } = await chromiumTab((p) => p.setJavaScriptEnabled(false));
  await page.goto(url);
  const seen = await page.evaluate(() => {
    const first = document.getElementById('first-screen');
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
