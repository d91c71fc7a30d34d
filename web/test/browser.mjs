// The page's tests in one browser engine, in a file for each concern, as
// the page's modules are: browser/hosting.mjs, browser/hostile.mjs,
// browser/keyboard.mjs, browser/loading.mjs, browser/phone.mjs,
// browser/reader.mjs and browser/screen.mjs, sharing browser/harness.mjs.
// Sessions are played as a person types them: key by key, each answer once
// its prompt is on the screen; what the page shows must read as the native
// game's screens with the typed answers echoed as a terminal edits them,
// and axe-core must find nothing at any screen. Chromium, through its
// DevTools protocol, plays more besides: a phone, a virtual keyboard, a
// slow line, a module that cannot be loaded, what a screen reader is given.
//   node browser.mjs PAGE_FOLDER NATIVE_VELKA chromium|firefox|webkit [asyncify]
// The page runs the build of the module the engine takes by default
// (engines.mjs), or, with asyncify, Asyncify's where the engine could take
// the other: a puppeteer engine's pages are then told they have no
// JavaScript Promise Integration. The page is served by a static server
// that sends the headers the README says a host should.
// An engine that is not installed is skipped, with exit status 77.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { errors, failed, tab } from './browser/harness.mjs';
import './browser/keyboard.mjs';
import './browser/loading.mjs';
import './browser/phone.mjs';
import './browser/reader.mjs';
import './browser/screen.mjs';
// Last, as they may leave a game ended.
import './browser/hosting.mjs';
import './browser/hostile.mjs';

// Last, so that it covers every page the tests opened.
test('no request fails and the page throws nothing', (t) => {
  if (!tab.page) {
    t.skip('WebDriver shows no requests');
    return;
  }
  assert.deepEqual(failed, []);
  assert.deepEqual(errors, []);
});
