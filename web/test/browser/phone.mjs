// Phones: the page's layout on a phone, turned and with its keyboard up,
// and a swipe.
import { join } from 'node:path';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { KnownDevices } from 'puppeteer-core';
import {
  BS, begun, chromiumOnly, chromiumTab, ended, ending, keysTaken, playSession, screens,
  tab, url, waitFor, waitUntil,
} from './harness.mjs';

// A phone: the page fits its width, with nothing to scroll sideways, and
// follows it when the phone is turned or the window narrows (to 320 px); a
// tap on the terminal brings up the keyboard (its input has the focus); a
// name longer than the terminal is wide wraps; the button is large enough
// to tap.
test('a phone', { skip: chromiumOnly }, async () => {
  const phone = await chromiumTab((p) => p.emulate(KnownDevices['Pixel 5']));
  const { page } = phone;
  await page.goto(url);
  const name = 'Bartholomew-Montgomery-Fitzgerald-the-Third';
  const session = { steps: ['1\n', `${name}\n`, '7\n'] };
  const expected = screens(session);
  assert.equal(await waitFor(phone, expected.before[0]), expected.before[0]);
  await begun(phone);
  const box = await page.$eval('#terminal', (element) => {
    const { x, y, width, height } = element.getBoundingClientRect();
    return { x, y, width, height };
  });
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
  assert.equal(await page.evaluate(() => document.activeElement.className), 'xterm-helper-textarea');
  assert.ok(await page.evaluate(() => globalThis.terminal.cols < 80), 'the terminal fits the phone');
  await playSession(phone, session);
  // Turned, and narrowed: the terminal follows, and nothing scrolls sideways.
  const columns = () => page.evaluate(() => globalThis.terminal.cols);
  let before = await columns();
  for (const [width, height] of [[851, 393], [393, 851], [320, 700]]) {
    await page.setViewport({ width, height, isMobile: true, hasTouch: true });
    const after = await waitUntil(columns, (cols) => cols !== before);
    assert.notEqual(after, before, `the terminal kept ${before} columns at ${width} px`);
    before = after;
    const sideways = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(sideways <= 0, `${sideways} px to scroll sideways at ${width} px`);
  }
  // Short too: the terminal, its prompt at the foot, stays in sight.
  const rows = () => page.evaluate(() => globalThis.terminal.rows);
  const tall = await rows();
  await page.setViewport({ width: 320, height: 300, isMobile: true, hasTouch: true });
  await waitUntil(rows, (count) => count !== tall);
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
// terminal wraps its lines anew, and an edit then still shows the name as
// the game reads it, below its prompt.
test('a phone turned mid-name', { skip: chromiumOnly }, async () => {
  const phone = await chromiumTab((p) => p.emulate(KnownDevices['Pixel 5 landscape']));
  const { page } = phone;
  await page.goto(url);
  const name = 'Bartholomew'.repeat(7);
  const columns = () => page.evaluate(() => globalThis.terminal.cols);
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
    assert.notEqual(await waitUntil(columns, (cols) => cols !== wide), wide, 'the terminal did not follow the turn');
    await phone.type(keys.slice(at));
  };
  await playSession(phone, { steps: ['1\n', `${name}\n`, '1\n', `${name}${BS.repeat(4)}\n`, '7\n'] }, turned);
  await page.close();
});

// The text of the rows in sight, as shown.
function rowsInSight(tab) {
  return tab.evaluate(() => {
    const { terminal } = globalThis;
    const buffer = terminal.buffer.active;
    const rows = [];
    for (let y = buffer.viewportY; y < buffer.viewportY + terminal.rows; y += 1) {
      rows.push((buffer.getLine(y)?.translateToString(true) ?? '').trimEnd());
    }
    return rows.join('\n').trimEnd();
  });
}

// A phone with its keyboard up, upright and turned, and the least window:
// after each answer the rows in sight hold the whole last screen, banner to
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
      await begun(phone); // the rows of the terminal, not the first screen's
      const last = expected.before[step].split('\n').slice(step === 1 ? -1 : -11).join('\n');
      const seen = await rowsInSight(phone);
      assert.ok(seen.endsWith(last), `at ${width}×${height}, before step ${step}, in sight:\n${seen}`);
      const { font, top, bottom, sideways } = await phone.page.evaluate(() => {
        const box = document.getElementById('terminal').getBoundingClientRect();
        return { font: globalThis.terminal.options.fontSize, top: box.top, bottom: box.bottom,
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

// A finger dragged down the terminal shows what scrolled away above.
test('a swipe scrolls the terminal back', { skip: chromiumOnly }, async () => {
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
  await begun(phone);
  const top = () => page.evaluate(() => globalThis.terminal.buffer.active.viewportY);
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
