// Hostile text, as a player may paste it as a name: markup, a right-to-left
// override, control characters (a sequence that would clear a terminal's
// screen, a bell, a NUL) and a name of 100,000 characters. Each is shown as
// text, on the screen and in what a screen reader is told, control
// characters and overrides as marks; no element is made and no script
// runs; the menu after it stands in its place.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ended, ending, newGame, paste, screens, tab, waitFor } from './harness.mjs';

// The marks the page shows for the characters that would act: the test's own table.
const marks = { '\x1b': '\u241b', '\x07': '\u2407', '\0': '\u2400', '\u202e': '\ufffd' };
const marked = (text) => text.replace(/[\x1b\x07\0\u202e]/g, (character) => marks[character]);

// Logs in with name, pasted, and leaves: each screen as the native game's,
// marked. Returns the last screen said to screen readers, and the images
// on the page and whether a script put in the name ran, as they are at
// the end.
async function logIn(name) {
  await newGame();
  const steps = ['1\n', `${name}\n`, '7\n'];
  const expected = screens({ steps });
  for (const [step, keys] of steps.entries()) {
    const before = marked(expected.before[step]);
    assert.equal(await waitFor(tab, before), before, `before step ${step}`);
    if (step === 1) {
      await paste(tab, name);
      await tab.type('\n');
    } else {
      await tab.type(keys);
    }
  }
  assert.equal(await ending(tab), ended);
  const end = marked(expected.end);
  assert.equal(await waitFor(tab, end), end, 'the end');
  const seen = await tab.evaluate(() => ({
    said: document.getElementById('transcript').lastElementChild.textContent,
    made: [document.querySelectorAll('img').length, globalThis.pwned ?? 'no script ran'],
  }));
  return seen;
}

test('markup, an override and control characters in a name, shown as text', async () => {
  const name = '<img/src=x/onerror=globalThis.pwned=1>\u202eevil\x1b[2J\x07\0end';
  const { said, made } = await logIn(name);
  assert.deepEqual(made, [0, 'no script ran'], 'images made, and whether a script ran');
  assert.equal(said.split('\n')[0], marked(name), 'what a screen reader is told, the banner first');
});

test('a name of 100,000 characters', async () => {
  const { said } = await logIn('x'.repeat(100000));
  assert.equal(said.length < 2100, true, 'what a screen reader is told is cut');
});
