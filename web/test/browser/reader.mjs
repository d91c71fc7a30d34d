// Screen readers and accessibility: the transcript, what a screen reader
// is given, forced colours, and axe-core's rules at each screen.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  chromiumOnly, chromiumTab, ended, ending, input, nativeOutput, newGame, paste, said, screens,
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
  await paste(tab, `1\n${name}\n7\n`);
  assert.equal(await ending(tab), ended);
  const said = await tab.evaluate(() => [...document.getElementById('transcript').children].map((p) => p.textContent));
  // Typed ahead, the rest is one screen: the prompt, the name written back
  // and the menu it heads, 6,153 characters, cut.
  assert.equal(said.length, 2);
  assert.equal(said[1], `Name: ${'N'.repeat(1994)}… (4,153 more characters left out)`);
});

// In forced colours (high contrast), dark and light: the screen's text
// and background are the system's, the cursor's cell differs from an empty
// one whether the screen has the focus or not, and selecting the screen's
// text changes what it shows.
test('the screen in forced colours, dark and light', { skip: chromiumOnly }, async () => {
  for (const scheme of ['dark', 'light']) {
    const contrast = await chromiumTab(async (p) => {
      const cdp = await p.createCDPSession();
      await cdp.send('Emulation.setEmulatedMedia', {
        features: [{ name: 'forced-colors', value: 'active' }, { name: 'prefers-color-scheme', value: scheme }],
      });
      // The tab has the focus, as the one a player looks at does, whichever
      // tab of the browser was opened last.
      await cdp.send('Emulation.setFocusEmulationEnabled', { enabled: true });
    });
    const { page } = contrast;
    try {
      await page.goto(url);
      await waitFor(contrast, screens({ steps: ['7\n'] }).before[0]);
      const colours = await page.evaluate(() => {
        const probe = document.createElement('div');
        probe.style.cssText = 'color: CanvasText; background-color: Canvas';
        document.body.append(probe);
        const system = getComputedStyle(probe);
        const screen = getComputedStyle(document.getElementById('screen'));
        const found = { text: screen.color, background: screen.backgroundColor, canvasText: system.color, canvas: system.backgroundColor };
        probe.remove();
        return found;
      });
      assert.deepEqual([colours.text, colours.background], [colours.canvasText, colours.canvas], `${scheme}: the system's colours`);
      const light = (colour) => colour.match(/\d+/g).slice(0, 3).reduce((sum, value) => sum + Number(value), 0) > 3 * 128;
      assert.equal(light(colours.canvas), scheme === 'light', `${scheme}: the background ${colours.canvas}`);
      const box = (selector) => page.$eval(selector, (element) => {
        const { x, y, width, height } = element.getBoundingClientRect();
        return { x, y, width, height };
      });
      // Taken as shown: a capture beyond the viewport resizes the page while it is taken.
      const picture = (clip) => page.screenshot({ clip, encoding: 'base64', captureBeyondViewport: false });
      const cursor = await box('#screen .cursor');
      for (const focus of ['keys', 'help']) {
        await page.evaluate((id) => document.getElementById(id).focus(), focus);
        const cells = await waitUntil(
          async () => [await picture(cursor), await picture({ ...cursor, x: cursor.x + 4 * cursor.width })],
          ([at, empty]) => at !== empty,
        );
        assert.notEqual(cells[0], cells[1], `${scheme}, the focus on ${focus}: the cursor's cell and an empty one look alike`);
      }
      const screen = await box('#screen');
      const unselected = await picture(screen);
      await page.evaluate(() => document.getSelection().selectAllChildren(document.getElementById('screen')));
      const selected = await waitUntil(() => picture(screen), (shot) => shot !== unselected);
      assert.notEqual(selected, unselected, `${scheme}: the selection changed nothing on the screen`);
    } finally {
      await page.close();
    }
  }
});

// What a screen reader is given: the heading, the main landmark, each line
// of the game's screens once, from the transcript, with the screen's own
// text hidden, and the end in words. Read at the second screen, which
// only the game wrote.
test('what a screen reader is given', { skip: chromiumOnly }, async () => {
  const reader = await chromiumTab();
  const { page } = reader;
  try {
    await page.goto(url);
    const expected = screens({ steps: ['1\n', 'Ann\n'] });
    await waitFor(reader, expected.before[0]);
    await reader.type('1\n');
    await waitFor(reader, expected.before[1]);
    await waitUntil(() => page.evaluate(() => document.getElementById('transcript').childElementCount), (count) => count === 2);
    const names = [];
    const walk = (node) => {
      names.push(`${node.role}: ${node.name ?? ''}`);
      (node.children ?? []).forEach(walk);
    };
    walk(await page.accessibility.snapshot({ interestingOnly: false }));
    assert.ok(names.includes('heading: VELKA'), 'a heading');
    assert.ok(names.some((name) => name.startsWith('main')), 'a main landmark');
    // Each text's lines, as a screen reader has them: without trailing blanks.
    const lines = names.filter((name) => name.startsWith('StaticText: '))
      .flatMap((name) => name.slice('StaticText: '.length).split('\n')).map((line) => line.trimEnd());
    for (const line of said('1\n').flatMap((screen) => screen.split('\n')).map((text) => text.trimEnd())) {
      assert.equal(lines.filter((text) => text === line).length, 1, `"${line}" in the accessibility tree`);
    }
    await reader.type('Ann\n7\n');
    assert.equal(await ending(reader), ended);
    const status = await page.$eval('#status', (element) => element.getAttribute('role'));
    assert.equal(status, 'status', 'the end is said in a live region');
  } finally {
    await page.close();
  }
});

// axe-core's rules, at each screen: none broken.
test('axe-core finds nothing at any screen', async () => {
  const axe = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
  await newGame();
  const check = async (where) => {
    // Put in by the driver: the page's policy refuses eval.
    if (await tab.evaluate(() => globalThis.axe === undefined)) {
      await tab.run(axe);
    }
    const violations = await tab.evaluate(async () => {
      const found = await globalThis.axe.run();
      return found.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(', ')}`);
    });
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
