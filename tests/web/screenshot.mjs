// The page as a visitor sees it, from the built site in headless Chromium:
//
//   node screenshot.mjs OUT.png [desktop|phone] [arrival|after] [crop]
//
// arrival: as it opens, the background faded in; after: 0.8 s after the
// first pizza dropped, the line gone. crop keeps the canvas and its line
// alone, in 256 colours by ImageMagick, small enough for the README.

import { execFileSync } from 'node:child_process';

import { serveSite, sitePath } from './server.mjs';
import { boxOf, convert, launchBrowser, openToy, pagePoint, siteDir, sleep } from './toy.mjs';

const [out, device = 'desktop', moment = 'arrival', crop] = process.argv.slice(2);
if (!out) throw new Error('usage: node screenshot.mjs OUT.png [desktop|phone] [arrival|after] [crop]');
const devices = {
  desktop: { viewport: { width: 1281, height: 720 } },
  phone: { viewport: { width: 360, height: 740 }, deviceScaleFactor: 3, isMobile: true },
};

const site = await serveSite(siteDir);
const browser = await launchBrowser();
try {
  const toy = await openToy(browser, site.origin + sitePath, devices[device]);
  await sleep(1500);  // the background fades in
  if (moment === 'after') {
    const at = await pagePoint(toy.page, 207, 150);
    if (device === 'phone') {
      await toy.page.touchscreen.tap(at.x, at.y);
    } else {
      await toy.page.mouse.move(at.x, at.y);
      await sleep(50);
      await toy.page.mouse.down();
      await sleep(60);
      await toy.page.mouse.up();
    }
    await sleep(800);
  }
  const canvas = await boxOf(toy.page);
  const margin = 24;
  const clip = crop && { x: canvas.x - margin, y: canvas.y - margin, width: canvas.width + 2 * margin,
                         height: canvas.height + 3 * margin };
  await toy.page.screenshot({ path: out, clip });
  if (crop) execFileSync(convert, [out, '-dither', 'None', '-colors', '256', `PNG8:${out}`]);
  await toy.close();
} finally {
  await browser.close();
  await site.close();
}
