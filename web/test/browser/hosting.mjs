// Hosting: copies of the page side by side on one site, as a release and
// the next, or a game among others, are hosted: at the site's root and in
// folders of their own (two levels down among them), each played and kept
// offline apart, with or without index.html in its address, and each its
// own app. And the page's content security policy: what the page itself
// does is never refused (every page the puppeteer engines open is watched
// for refusals: harness.mjs), and a script or style put into a copy of the
// page by another hand is.
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { serve } from '../../harness/page.mjs';
import {
  engineName, errors, newGame, noteRefusals, pageFolder, playSession, tab, tabOf, takeRuntime, url, waitUntil, watchPolicy,
} from './harness.mjs';

// Waits until the tab's page has a service worker, activated. Returns whether it has.
function kept(tab) {
  return waitUntil(() => tab.evaluate(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    return registration?.active?.state === 'activated';
  }), (ready) => ready);
}

// The page's heading.
function heading(tab) {
  return tab.evaluate(() => document.querySelector('h1').textContent);
}

test('copies side by side on one site, each kept offline', { skip: engineName === 'webkit' ? 'WebDriver cannot cut the network' : false }, async () => {
  const scratch = mkdtempSync(join(tmpdir(), 'velka-site-'));
  // The root and /games/velka/ the same build, /b/ a release of its own.
  const folders = { '/': 'root', '/b/': 'b', '/games/velka/': 'c' };
  for (const name of Object.values(folders)) {
    cpSync(pageFolder, join(scratch, name), { recursive: true });
  }
  const release = (file, from, to) => {
    const path = join(scratch, 'b', file);
    writeFileSync(path, readFileSync(path, 'utf8').replace(from, to));
  };
  release('index.html', '<h1>VELKA</h1>', '<h1>VELKA, release 2</h1>');
  release('offline.js', /velka-[0-9a-f]{16}/, 'velka-release-2');
  const site = await serve(Object.fromEntries(Object.entries(folders).map(([path, name]) => [path, join(scratch, name)])));
  const context = await tab.page.browser().createBrowserContext();
  const copies = [
    { first: '', again: 'index.html', heading: 'VELKA' },
    { first: 'b/', again: 'b/', heading: 'VELKA, release 2' },
    { first: 'games/velka/index.html', again: 'games/velka/', heading: 'VELKA' },
  ];
  try {
    for (const copy of copies) {
      const page = await context.newPage();
      await takeRuntime(page);
      await watchPolicy(page);
      await page.goto(site.url + copy.first);
      copy.tab = tabOf(page);
      if (copy === copies[0]) {
        // A cache as a release named its own before copies were kept apart.
        await copy.tab.evaluate(() => caches.open('velka-0123456789abcdef'));
      }
      assert.equal(await heading(copy.tab), copy.heading, `the page at /${copy.first}`);
      await playSession(copy.tab, { steps: ['7\n'] });
      assert.equal(await kept(copy.tab), true, `no service worker keeps /${copy.first}`);
    }
    const names = await copies[0].tab.evaluate(() => caches.keys());
    assert.equal(names.includes('velka-0123456789abcdef'), false, 'a cache named by an earlier release, kept');
    if (engineName === 'chromium') {
      // Each copy installs as an app of its own: its identity is its own folder's.
      const ids = [];
      for (const { tab: { page } } of copies) {
        ids.push((await (await page.createCDPSession()).send('Page.getAppId')).appId);
      }
      assert.deepEqual(ids, [site.url, `${site.url}b/`, `${site.url}games/velka/`], 'the apps\' identities');
    }

    site.close();
    for (const copy of copies) {
      await copy.tab.page.bringToFront(); // the keys go to the tab in front
      await copy.tab.page.goto(site.url + copy.again);
      assert.equal(await heading(copy.tab), copy.heading, `the page at /${copy.again}, offline`);
      await playSession(copy.tab, { steps: ['1\n', 'Ann\n', '7\n'] });
    }
  } finally {
    await context.close();
    site.close();
    rmSync(scratch, { recursive: true, force: true });
  }
});

// WebDriver runs nothing before the page's own scripts: in WebKit, what is
// refused is noted from the load on. A refusal before it (of the page's
// own scripts, its style or its module) would show as a game that never
// starts, or unstyled.
test('a whole game and another, nothing refused', async () => {
  await tab.goto(url);
  if (!tab.page) {
    await tab.evaluate(noteRefusals);
  }
  await playSession(tab, { steps: ['1\n', 'Ann\n', '2\n', '7\n', '7\n'] });
  await newGame();
  await playSession(tab, { steps: ['7\n'] });
  assert.deepEqual(await tab.evaluate(() => globalThis.refused), []);
  assert.equal(await tab.evaluate(() => getComputedStyle(document.getElementById('screen')).whiteSpace), 'break-spaces',
    'the page\'s own style');
});

test('a script and a style put into the page are refused', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'velka-page-'));
  cpSync(pageFolder, folder, { recursive: true });
  const html = join(folder, 'index.html');
  writeFileSync(html, readFileSync(html, 'utf8').replace('<title>VELKA</title>',
    '<title>VELKA</title><script>globalThis.injected = true;</script><style>h1 { display: none; }</style>'));
  const site = await serve(folder);
  const before = errors.length;
  try {
    await tab.goto(site.url);
    assert.deepEqual(await tab.evaluate(() => [globalThis.injected ?? 'not run', getComputedStyle(document.querySelector('h1')).display]),
      ['not run', 'block'], 'what was put in');
    await playSession(tab, { steps: ['7\n'] });
  } finally {
    site.close();
  }
  // This page's refusals are the test's, not the page's: taken from those
  // kept (Firefox's own words on them among them).
  const refused = errors.splice(before).filter((error) => error.startsWith('refused by'));
  if (tab.page) {
    assert.deepEqual(refused.sort(), ['refused by the content security policy: script-src-elem inline',
      'refused by the content security policy: style-src-elem inline']);
  }
  await tab.goto(url);
});
