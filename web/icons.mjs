// Draws the page's icons, icon-192.png and icon-512.png in page/,
// from icon.svg, in headless Chromium. Run it when icon.svg changes, and
// commit them.
//   node web/icons.mjs
import { readFileSync } from 'node:fs';
import { engines } from './harness/engines.mjs';

const here = new URL('.', import.meta.url);
const svg = readFileSync(new URL('icon.svg', here), 'utf8');
const tab = await engines.chromium.open();
try {
  for (const size of [192, 512]) {
    await tab.page.setViewport({ width: size, height: size });
    await tab.page.setContent(`<body style="margin:0">${svg.replace('<svg ', `<svg width="${size}" height="${size}" `)}</body>`);
    await tab.page.screenshot({ path: new URL(`page/icon-${size}.png`, here).pathname });
  }
} finally {
  await tab.close();
}
