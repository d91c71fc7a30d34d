// Makes the README's pictures from the real build, in headless Chromium:
// the page after a log-in and the game menu, and a terminal's screen (the
// text tmux captured of the native game) drawn by xterm.js.
// Beside the page's picture, page.txt: the text it shows, which
// tools/pictures --check holds the committed picture to.
//   node web/pictures.mjs PAGE_FOLDER TERMINAL_SCREEN_FILE OUT_FOLDER
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { engines } from './harness/engines.mjs';
import { serve } from './harness/page.mjs';

const [pageFolder, screenFile, out] = process.argv.slice(2);
const server = await serve(pageFolder);
const xterm = await serve(new URL('node_modules/@xterm/xterm/', import.meta.url).pathname);
const tab = await engines.chromium.open();
const { page } = tab;

// The text the page shows, as a picture of it does: each element in sight
// in its order, the screen's lines in sight, the rest on one line each.
function shownText() {
  const seen = (element) => element.checkVisibility({ checkVisibilityCSS: true })
    && element.offsetWidth > 1 && element.offsetHeight > 1;
  const inSight = () => {
    const screen = document.getElementById('screen');
    const box = screen.getBoundingClientRect();
    const [above, line] = screen.childNodes;
    const text = above.data + line.data;
    const range = document.createRange();
    const at = (offset) => (offset < above.length ? [above, offset] : [line, offset - above.length]);
    const lines = [];
    for (let start = 0; start <= text.length;) {
      const end = text.indexOf('\n', start);
      const stop = end < 0 ? text.length : end + 1;
      range.setStart(...at(start));
      range.setEnd(...at(stop));
      const rects = [...range.getClientRects()];
      if (rects.length > 0 && rects[0].top >= box.top - 0.5 && rects.at(-1).bottom <= box.bottom + 0.5) {
        lines.push(text.slice(start, end < 0 ? text.length : end).trimEnd());
      }
      if (end < 0) {
        break;
      }
      start = end + 1;
    }
    return lines.join('\n').replace(/\n+$/, '');
  };
  return [...document.querySelector('main').children].filter(seen)
    .map((element) => (element.id === 'terminal' ? inSight() : element.innerText.replace(/\s+/g, ' ').trim()))
    .join('\n');
}

// Waits until the screen's text ends with text.
function waitForEnd(text) {
  return page.waitForFunction((end) => {
    const screen = document.getElementById('screen');
    return [...screen.childNodes].filter((node) => node.nodeType === 3).map((node) => node.data).join('')
      .split('\n').map((line) => line.trimEnd()).join('\n').endsWith(end);
  }, { timeout: 30000 }, text);
}

try {
  await page.setViewport({ width: 760, height: 620 });
  await page.goto(server.url);
  for (const [keys, prompt] of [['', 'Select:'], ['1\n', 'Name:'], ['Ann\n', 'Select:'], ['2\n', 'Main Menu\nSelect:']]) {
    await tab.type(keys);
    await waitForEnd(prompt);
  }
  await page.screenshot({ path: join(out, 'page.png') });
  writeFileSync(join(out, 'page.txt'), `${await page.evaluate(shownText)}\n`);

  const screen = readFileSync(screenFile, 'utf8').replace(/\n+$/, '');
  await page.goto(`${xterm.url}LICENSE`);
  await page.setContent(`<!doctype html><link rel="stylesheet" href="${xterm.url}css/xterm.css">
    <body style="margin:0;background:#000"><div id="t" style="display:inline-block;padding:8px"></div></body>`);
  await page.addScriptTag({ type: 'module', content: `
    import { Terminal } from '${xterm.url}lib/xterm.mjs';
    const terminal = new Terminal({ cols: 80, rows: 24, cursorBlink: false });
    terminal.open(document.getElementById('t'));
    terminal.write(${JSON.stringify(screen.replaceAll('\n', '\r\n'))}, () => { globalThis.drawn = true; });` });
  await page.waitForFunction(() => globalThis.drawn === true, { timeout: 30000 });
  const element = await page.$('#t');
  await element.screenshot({ path: join(out, 'terminal.png') });
} finally {
  await tab.close();
  server.close();
  xterm.close();
}
