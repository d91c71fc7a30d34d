// Phones: the page's layout on a phone, turned and with its keyboard up,
// and a swipe.
import { join } from 'node:path';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { KnownDevices } from 'puppeteer-core';
import {
  BS, chromiumOnly, chromiumTab, ended, ending, keysTaken, playSession, screens,
  url, waitFor, waitUntil,
} from './harness.mjs';

// The screen's width in CSS pixels, as laid out.
function screenWidth(page) {
  return page.evaluate(() => document.getElementById('screen').clientWidth);
}

// On how many rows the screen shows text, a line of what it shows.
function rowsOf(page, text) {
  return page.evaluate((wanted) => {
    const node = document.getElementById('screen').firstChild;
    const start = node.data.lastIndexOf(wanted);
    const range = document.createRange();
    range.setStart(node, start);
    range.setEnd(node, start + wanted.length);
    return new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size;
  }, text);
}

// A phone: the page fits its width, with nothing to scroll sideways, and
// follows it when the phone is turned or the window narrows (to 320 px); a
// tap on the screen brings up the keyboard (its text box has the focus); a
// name longer than the screen is wide wraps; the button is large enough
// to tap.
test('a phone', { skip: chromiumOnly }, async () => {
  const phone = await chromiumTab((p) => p.emulate(KnownDevices['Pixel 5']));
  const { page } = phone;
  await page.goto(url);
  const name = 'Bartholomew-Montgomery-Fitzgerald-the-Third';
  const session = { steps: ['1\n', `${name}\n`, '7\n'] };
  const expected = screens(session);
  assert.equal(await waitFor(phone, expected.before[0]), expected.before[0]);
  await page.evaluate(() => document.getElementById('help').focus());
  const box = await page.$eval('#terminal', (element) => {
    const { x, y, width, height } = element.getBoundingClientRect();
    return { x, y, width, height };
  });
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'keys');
  await playSession(phone, session);
  assert.ok(await rowsOf(page, name) > 1, 'the name does not wrap');
  // Turned, and narrowed: the screen follows, and nothing scrolls sideways.
  const columns = () => screenWidth(page);
  let before = await columns();
  for (const [width, height] of [[851, 393], [393, 851], [320, 700]]) {
    await page.setViewport({ width, height, isMobile: true, hasTouch: true });
    const after = await waitUntil(columns, (cols) => cols !== before);
    assert.notEqual(after, before, `the screen kept ${before} px at ${width} px`);
    before = after;
    const sideways = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(sideways <= 0, `${sideways} px to scroll sideways at ${width} px`);
  }
  // Short too: the screen, its prompt at the foot, stays in sight.
  const height = () => page.evaluate(() => document.getElementById('screen').clientHeight);
  const tall = await height();
  await page.setViewport({ width: 320, height: 300, isMobile: true, hasTouch: true });
  await waitUntil(height, (now) => now !== tall);
  const below = await page.$eval('#terminal', (element) => element.getBoundingClientRect().bottom - window.innerHeight);
  assert.ok(below <= 0, `the terminal ends ${below} px below a window 300 px tall`);
  const button = await page.$eval('#again', (element) => {
    const { width, height } = element.getBoundingClientRect();
    return { width, height };
  });
  assert.ok(button.width >= 44 && button.height >= 44, `Play again is ${button.width}×${button.height}`);
  await page.close();
});

// A phone turned while a name is typed, after a name that wrapped: the
// screen wraps its lines anew, and an edit then still shows the name as
// the game reads it, below its prompt.
test('a phone turned mid-name', { skip: chromiumOnly }, async () => {
  const phone = await chromiumTab((p) => p.emulate(KnownDevices['Pixel 5 landscape']));
  const { page } = phone;
  await page.goto(url);
  const name = 'Bartholomew'.repeat(7);
  const columns = () => screenWidth(page);
  const turned = async (keys) => {
    const at = keys.indexOf(BS);
    if (at < 0 || keys !== `${name}${BS.repeat(4)}\n`) {
      await phone.type(keys);
      return;
    }
    await phone.type(keys.slice(0, at));
    await keysTaken(phone);
    const wide = await columns();
    await page.setViewport({ width: 393, height: 851, isMobile: true, hasTouch: true });
    assert.notEqual(await waitUntil(columns, (cols) => cols !== wide), wide, 'the screen did not follow the turn');
    await phone.type(keys.slice(at));
  };
  await playSession(phone, { steps: ['1\n', `${name}\n`, '1\n', `${name}${BS.repeat(4)}\n`, '7\n'] }, turned);
  await page.close();
});

// Whether the last lines of the screen's text, lines of them, are in
// sight within the screen's box.
function inSight(page, lines) {
  return page.evaluate((count) => {
    const screen = document.getElementById('screen');
    const [above, line] = screen.childNodes;
    let start = above.data.length;
    for (let n = 1; n < count; n += 1) {
      start = above.data.lastIndexOf('\n', start - 1);
    }
    const range = document.createRange();
    range.setStart(above, start);
    range.setEnd(line, line.length);
    const shown = range.getBoundingClientRect();
    const box = screen.getBoundingClientRect();
    return shown.top >= box.top - 0.5 && shown.bottom <= box.bottom + 0.5;
  }, lines);
}

// A phone with its keyboard up, upright and turned, and the least window:
// after each answer the screen shows the whole last screen, banner to
// prompt, in text of 12 px or more, and nothing scrolls sideways.
test('a phone with its keyboard up', { skip: chromiumOnly }, async () => {
  const session = { steps: ['1\n', 'Ann\n', '2\n', '7\n', '7\n'] };
  const expected = screens(session);
  // At 240 px the text must shrink for the whole screen to fit.
  for (const [width, height] of [[375, 333], [568, 320], [320, 320], [568, 240]]) {
    const phone = await chromiumTab((p) => p.setViewport({ width, height, isMobile: true, hasTouch: true }));
    await phone.page.goto(url);
    for (const [step, keys] of session.steps.entries()) {
      await waitFor(phone, expected.before[step]);
      const lines = step === 1 ? 1 : 11;
      assert.equal(await waitUntil(() => inSight(phone.page, lines), (seen) => seen), true,
        `at ${width}×${height}, before step ${step}: the last ${lines} lines out of sight`);
      const { font, top, bottom, sideways } = await phone.page.evaluate(() => {
        const box = document.getElementById('terminal').getBoundingClientRect();
        return { font: parseFloat(getComputedStyle(document.getElementById('screen')).fontSize), top: box.top, bottom: box.bottom,
          sideways: document.documentElement.scrollWidth - window.innerWidth };
      });
      assert.ok(font >= 12, `${font} px text at ${width}×${height}`);
      assert.ok(top >= 0 && bottom <= height, `the terminal from ${top} to ${bottom} px at ${width}×${height}`);
      assert.ok(sideways <= 0, `${sideways} px to scroll sideways at ${width}×${height}`);
      await phone.type(keys);
    }
    assert.equal(await ending(phone), ended);
    await phone.page.close();
  }
});

// A finger dragged down the screen shows what scrolled away above.
test('a swipe scrolls the screen back', { skip: chromiumOnly }, async () => {
  const phone = await chromiumTab((p) => p.emulate(KnownDevices['Pixel 5']));
  const { page } = phone;
  await page.goto(url);
  const session = { steps: ['1\n', 'Ann\n', '2\n'] };
  const expected = screens(session);
  for (const [step, keys] of session.steps.entries()) {
    await waitFor(phone, expected.before[step]);
    await phone.type(keys);
  }
  await waitFor(phone, expected.end);
  const top = () => page.evaluate(() => document.getElementById('screen').scrollTop);
  await waitUntil(top, (at) => at > 0);
  const before = await top();
  assert.ok(before > 0, 'nothing scrolled away to look back at');
  const box = await page.$eval('#terminal', (element) => {
    const { x, y, width } = element.getBoundingClientRect();
    return { x: x + width / 2, y: y + 10 };
  });
  const cdp = await page.createCDPSession();
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [box] });
  for (let moved = 20; moved <= 200; moved += 20) {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: box.x, y: box.y + moved }] });
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  const after = await waitUntil(top, (row) => row < before);
  assert.ok(after < before, `the first row in sight stayed at ${after}`);
  await page.close();
});
