// Screen readers and accessibility: the transcript, what a screen reader
// is given, forced colours, and axe-core's rules at each screen.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  begun, chromiumOnly, chromiumTab, ended, ending, input, nativeOutput, newGame, screens,
  tab, url, waitFor, waitUntil,
} from './harness.mjs';

// The transcript for screen readers: each screen once, without its blank
// lines, begun afresh by each game, the latest 50 kept; a log with a name,
// out of sight.
test('the transcript holds the screens', async () => {
  await newGame();
  const logIns = 30;
  const steps = [...Array.from({ length: logIns }, (_, i) => ['1\n', `P${i}\n`]).flat(), '7\n'];
  const session = { steps };
  const expected = screens(session);
  for (const [step, keys] of steps.entries()) {
    await waitFor(tab, expected.before[step]);
    await tab.type(keys);
  }
  assert.equal(await ending(tab), ended);
  const output = nativeOutput(input(steps));
  const all = output.split(/(?<=Select: |Name: )/).map((text) => text.split('\n').filter((line) => line.trim() !== '').join('\n'))
    .filter((text) => text !== '');
  const transcript = await tab.evaluate(() => {
    const log = document.getElementById('transcript');
    const box = log.getBoundingClientRect();
    return { role: log.getAttribute('role'), label: log.getAttribute('aria-label'),
      size: [box.width, box.height], screens: [...log.children].map((p) => p.textContent) };
  });
  assert.equal(transcript.role, 'log');
  assert.equal(transcript.label, "The game's screens");
  assert.ok(transcript.size[0] <= 1 && transcript.size[1] <= 1, `the transcript is ${transcript.size} px`);
  assert.equal(all.length, 2 * logIns + 1);
  assert.deepEqual(transcript.screens, all.slice(-50));
  await tab.click('#again');
  const first = screens({ steps: ['7\n'] });
  await waitFor(tab, first.before[0]);
  assert.deepEqual(await tab.evaluate(() => [...document.getElementById('transcript').children].map((p) => p.textContent)),
    [all[0]], 'a new game\'s transcript');
  await tab.type('7\n');
  assert.equal(await ending(tab), ended);
});

// A screen too long to be read out, such as one holding a pasted name, is
// said cut short, with how much was left out.
test('the transcript cuts a long screen', async () => {
  await newGame();
  const name = 'N'.repeat(3000);
  await waitFor(tab, screens({ steps: ['7\n'] }).before[0]);
  await begun(tab);
  await tab.evaluate((keys) => globalThis.terminal.paste(keys), `1\n${name}\n7\n`);
  assert.equal(await ending(tab), ended);
  const said = await tab.evaluate(() => [...document.getElementById('transcript').children].map((p) => p.textContent));
  // Typed ahead, the rest is one screen: the prompt, the name written back
  // and the menu it heads, 6,153 characters, cut.
  assert.equal(said.length, 2);
  assert.equal(said[1], `Name: ${'N'.repeat(1994)}… (4,153 more characters left out)`);
});

// In forced colours (high contrast), the cursor's cell differs from an
// empty one, and selecting rows changes what they show.
test('the cursor and a selection in forced colours', { skip: chromiumOnly }, async () => {
  const contrast = await chromiumTab(async (p) => {
    const cdp = await p.createCDPSession();
    await cdp.send('Emulation.setEmulatedMedia', { features: [{ name: 'forced-colors', value: 'active' }] });
    // The tab has the focus, as the one a player looks at does, whichever
    // tab of the browser was opened last.
    await cdp.send('Emulation.setFocusEmulationEnabled', { enabled: true });
  });
  const { page } = contrast;
  await page.goto(url);
  await waitFor(contrast, screens({ steps: ['7\n'] }).before[0]);
  await begun(contrast);
  await page.evaluate(() => globalThis.terminal.focus());
  const box = (selector) => page.$eval(selector, (element) => {
    const { x, y, width, height } = element.getBoundingClientRect();
    return { x, y, width, height };
  });
  // Taken as shown: a capture beyond the viewport resizes the page, and the
  // terminal with it, while it is taken.
  const picture = (clip) => page.screenshot({ clip, encoding: 'base64', captureBeyondViewport: false });
  // The cursor is drawn as focused once the terminal has drawn its focus
  // (unfocused, its outline lies outside its cell).
  const cursor = await box('#terminal .xterm-cursor');
  const cells = await waitUntil(
    async () => [await picture(cursor), await picture({ ...cursor, x: cursor.x + 4 * cursor.width })],
    ([at, empty]) => at !== empty,
  );
  assert.notEqual(cells[0], cells[1], "the cursor's cell and an empty one look alike");
  const screen = await box('#terminal .xterm-screen');
  const unselected = await picture(screen);
  await page.evaluate(() => globalThis.terminal.selectAll());
  const selected = await waitUntil(() => picture(screen), (shot) => shot !== unselected);
  assert.notEqual(selected, unselected, 'the selection changed nothing on the screen');
  await page.close();
});

// What a screen reader is given: the heading, the main landmark, the
// menu's text as the terminal shows it, and the end in words.
test('what a screen reader is given', { skip: chromiumOnly }, async () => {
  const reader = await chromiumTab();
  const { page } = reader;
  await page.goto(url);
  const expected = screens({ steps: ['7\n'] });
  await waitFor(reader, expected.before[0]);
  const names = [];
  const walk = (node) => {
    names.push(`${node.role}: ${node.name ?? ''}`);
    (node.children ?? []).forEach(walk);
  };
  walk(await page.accessibility.snapshot({ interestingOnly: false }));
  assert.ok(names.includes('heading: VELKA'), 'a heading');
  assert.ok(names.some((name) => name.startsWith('main')), 'a main landmark');
  for (const line of ['Not Logged In', '1) Log In', '7) Exit Program', 'Select:']) {
    assert.ok(names.some((name) => name.includes(line)), `"${line}" in the accessibility tree`);
  }
  await reader.type('7\n');
  assert.equal(await ending(reader), ended);
  const status = await page.$eval('#status', (element) => element.getAttribute('role'));
  assert.equal(status, 'status', 'the end is said in a live region');
  await page.close();
});

// axe-core's rules, at each screen: none broken.
test('axe-core finds nothing at any screen', async () => {
  const axe = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
  await newGame();
  const check = async (where) => {
    const violations = await tab.evaluate(async (source) => {
      if (globalThis.axe === undefined) {
        (0, eval)(source);
      }
      const found = await globalThis.axe.run();
      return found.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(', ')}`);
    }, axe);
    assert.deepEqual(violations, [], where);
  };
  const session = { steps: ['2\n', '7\n', '1\n', 'Ann\n', '7\n'] };
  const expected = screens(session);
  const where = ['the main menu', 'the game menu', 'the main menu again', 'Name: ', 'the main menu as Ann'];
  for (const [step, keys] of session.steps.entries()) {
    await waitFor(tab, expected.before[step]);
    await check(where[step]);
    await tab.type(keys);
  }
  assert.equal(await ending(tab), ended);
  await check('the end');
});
