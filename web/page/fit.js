// The terminal's font and its rows and columns in its box: the largest
// font that shows a whole screen of the game, down to the least that is
// easy to read. Worked out the same way for the page's first screen,
// before xterm.js has come, and for the terminal, as xterm.js 6.0.0
// measures its cells, so that both draw the same rows in the same place.

export const fontFamily = 'monospace'; // the page hands it to xterm.js, and draws the first screen in it
const fontSizes = { most: 15, least: 12 };
const screenRows = 11; // the banner, seven entries and the prompt
const scrollBar = 14; // the width xterm.js keeps for its scroll bar beside a scrollback
const repeat = 32;

// The size of a character of the font at size pixels, in CSS pixels, as
// xterm.js measures it: by a canvas's text metrics, or, where a browser has
// none, by a run of characters laid out in box.
function measure(size, box) {
  try {
    const context = new OffscreenCanvas(100, 100).getContext('2d');
    context.font = `${size}px ${fontFamily}`;
    const metrics = context.measureText('W');
    if ('fontBoundingBoxAscent' in metrics) {
      return { width: metrics.width, height: metrics.fontBoundingBoxAscent + metrics.fontBoundingBoxDescent };
    }
  } catch {
    // no canvas off the screen: measured in the page below
  }
  const span = document.createElement('span');
  span.style.cssText = `white-space: pre; font-kerning: none; font: ${size}px ${fontFamily}; position: absolute; visibility: hidden`;
  span.textContent = 'W'.repeat(repeat);
  box.append(span);
  const result = { width: span.offsetWidth / repeat, height: span.offsetHeight };
  span.remove();
  return result;
}

// The font size, a cell's size in CSS pixels, and the columns and rows for
// box, whose size is read as xterm.js's fit addon reads its parent's.
export function fitTo(box) {
  const style = getComputedStyle(box);
  const width = Math.max(0, parseInt(style.width, 10));
  const height = parseInt(style.height, 10);
  const scale = window.devicePixelRatio;
  for (let size = fontSizes.most; ; size -= 1) {
    const char = measure(size, box);
    const cell = { width: char.width, height: Math.ceil(char.height * scale) / scale };
    const rows = Math.max(1, Math.floor(height / cell.height));
    if (rows >= screenRows || size === fontSizes.least) {
      return { size, cell, rows, cols: Math.max(2, Math.floor((width - scrollBar) / cell.width)) };
    }
  }
}
