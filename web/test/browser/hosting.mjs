// Hosting: copies of the page side by side on one site, as a release and
// the next, or a game among others, are hosted: at the site's root and in
// folders of their own (two levels down among them), each played and kept
// offline apart, with or without index.html in its address, and each its
// own app.
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { serve } from '../../harness/page.mjs';
import { engineName, pageFolder, playSession, tab, tabOf, takeRuntime, waitUntil } from './harness.mjs';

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
      await page.goto(site.url + copy.first);
      copy.tab = tabOf(page);
      assert.equal(await heading(copy.tab), copy.heading, `the page at /${copy.first}`);
      await playSession(copy.tab, { steps: ['7\n'] });
      assert.equal(await kept(copy.tab), true, `no service worker keeps /${copy.first}`);
    }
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
