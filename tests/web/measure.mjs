// Figures of the page in headless Chromium, for scripts/measure_web.sh; not
// a test. Prints:
//   - the bytes a static server with gzip sends for a first visit, and for
//     every file of the site, all of which the service worker keeps;
//   - the time from navigation to the first frame the canvas shows, on the
//     desktop and in a phone's emulation (first visits, and visits that the
//     service worker serves);
//   - the page's processor time, from the browser's own task durations, over
//     a window at rest, one with clicks beside the canvas (what the input
//     alone costs) and one with pizzas raining, with the frame rate.
//
//   node measure.mjs [seconds]

import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

import { serveSite, sitePath } from './server.mjs';
import { launchBrowser, openToy, siteDir, sleep, within } from './toy.mjs';

const seconds = Number(process.argv[2] || 10);
const site = await serveSite(siteDir);
const browser = await launchBrowser();
const url = site.origin + sitePath;

// Notes when the canvas first shows anything but black, from navigation on.
const watchFirstFrame = () => {
  new MutationObserver((records, observer) => {
    const canvas = document.getElementById('screen');
    if (!canvas) return;
    observer.disconnect();
    const context = canvas.getContext('2d');
    const look = () => {
      const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
      for (let i = 0; i < data.length; i += 4) {
        if (data[i] || data[i + 1] || data[i + 2]) {
          window.firstFrameMs = performance.now();
          return;
        }
      }
      requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  }).observe(document, { childList: true, subtree: true });
};

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

try {
  // Weight and start, over five fresh loads.
  const starts = [];
  let weight = 0;
  for (let run = 0; run < 5; ++run) {
    site.sent.clear();
    const toy = await openToy(browser, url, { init: watchFirstFrame });
    starts.push(await within(10000, () => toy.page.evaluate(() => window.firstFrameMs)));
    weight = [...site.sent.values()].reduce((a, b) => a + b, 0);
    await toy.close();
  }
  console.log(`site sent with gzip: ${weight} bytes (${(weight / 1048576).toFixed(2)} MiB)`);
  const whole = readdirSync(siteDir).reduce((sum, name) => sum + gzipSync(readFileSync(join(siteDir, name)), { level: 9 }).length, 0);
  console.log(`every file of the site with gzip: ${whole} bytes (${(whole / 1048576).toFixed(2)} MiB)`);
  const report = (what, times) =>
    console.log(`${what}: median ${median(times).toFixed(0)} ms of ${times.map((t) => t.toFixed(0)).join(', ')}`);
  report('navigation to first drawn frame', starts);

  // A phone, 360 × 740 CSS pixels at 3 device pixels each, with touch: five
  // first visits, then five visits that its service worker serves.
  const phone = { viewport: { width: 360, height: 740 }, deviceScaleFactor: 3, isMobile: true, init: watchFirstFrame };
  const firstVisits = [];
  const nextVisits = [];
  for (let run = 0; run < 5; ++run) {
    const toy = await openToy(browser, url, phone);
    firstVisits.push(await within(10000, () => toy.page.evaluate(() => window.firstFrameMs)));
    await within(10000, () => toy.page.evaluate(() => navigator.serviceWorker.controller !== null));
    await toy.page.reload();
    nextVisits.push(await within(10000, () => toy.page.evaluate(() => window.firstFrameMs)));
    await toy.close();
  }
  report('phone, navigation to first drawn frame, first visit', firstVisits);
  report('phone, navigation to first drawn frame, next visit through the service worker', nextVisits);

  const toy = await openToy(browser, url);
  const cdp = await toy.page.context().newCDPSession(toy.page);
  await cdp.send('Performance.enable');
  const box = await toy.page.locator('#screen').boundingBox();

  // Frames the toy draws a second: each one moves the falling pizzas, so the
  // canvas changes with every frame. Counted in a window of its own, since
  // looking costs time too.
  const frameRate = () => toy.page.evaluate(async () => {
    const canvas = document.getElementById('screen');
    const context = canvas.getContext('2d');
    let last = '';
    let changes = 0;
    const start = performance.now();
    while (performance.now() - start < 2000) {
      await new Promise((resolve) => setTimeout(resolve, 4));
      const column = context.getImageData(0, 0, 1, canvas.height).data.join(',') +
                     context.getImageData(canvas.width >> 1, 0, 1, canvas.height).data.join(',');
      if (column !== last) ++changes;
      last = column;
    }
    return changes / 2;
  });

  const durations = async () => {
    const metrics = (await cdp.send('Performance.getMetrics')).metrics;
    const value = (name) => metrics.find((m) => m.name === name).value;
    return { task: value('TaskDuration'), script: value('ScriptDuration') };
  };
  const measure = async (name, during) => {
    const before = await durations();
    const started = Date.now();
    await during(started + seconds * 1000);
    const elapsed = (Date.now() - started) / 1000;
    const now = await durations();
    const share = (key) => (100 * (now[key] - before[key]) / elapsed).toFixed(2);
    console.log(`${name}: page busy ${share('task')} % of one core over ${elapsed.toFixed(1)} s ` +
                `(script, the program's own work and the canvas updates, ${share('script')} %)`);
  };

  await sleep(3000);  // faded in
  await measure('at rest', async (end) => { while (Date.now() < end) await sleep(100); });

  // A pizza every 100 ms, across the top, each press held for 30 ms. The
  // same clicks beside the canvas drop nothing: what the input alone costs.
  let seed = 12345;
  const clicks = (left) => async (end) => {
    while (Date.now() < end) {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      await toy.page.mouse.move(left + 20 + (seed % 375), box.y + 10 + (seed % 60));
      await toy.page.mouse.down();
      await sleep(30);
      await toy.page.mouse.up();
      await sleep(70);
    }
  };
  const rain = clicks(box.x);
  if (box.x >= 415) {
    await measure('the same clicks beside the canvas, nothing dropped', clicks(0));
    await sleep(2000);
  }
  await measure('pizzas raining, one dropped every 100 ms', rain);
  const raining = rain(Date.now() + 2500);
  console.log(`frames drawn a second while they rain: about ${await frameRate()}`);
  await raining;
  await toy.close();
} finally {
  await browser.close();
  await site.close();
}
