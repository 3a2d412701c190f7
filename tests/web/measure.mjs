// Figures of the page in headless Chromium, for scripts/measure_web.sh; not
// a test. Prints:
//   - the bytes a static server with gzip sends for a first visit, and for
//     every file of the site, all of which the service worker keeps;
//   - the time from navigation to the first frame the canvas shows, on the
//     desktop and in a phone's emulation (first visits, and visits that the
//     service worker serves);
//   - the page's processor time, from the browser's own task durations, over
//     six windows at rest, one with clicks beside the canvas (what the input
//     alone costs) and one with pizzas raining, with the frame rate;
//   - over the same windows, beside the toy, the floor: a page that keeps
//     only the frames' pause (an 18 ms timeout after each frame), which is
//     all a toy at rest should cost; the floor with passes, which also keeps
//     a 10 ms interval, on which the page ran its presentation passes
//     before they came when asked; the floor with a call, whose timer calls
//     a WebAssembly function that does nothing before it asks for the next,
//     as the toy's timer calls its frame: what any page whose frames run in
//     WebAssembly pays at rest; and,
//     when PIZZADROP_OTHER_SITE names another build's site, that site's toy,
//     given the same clicks, to compare two versions in one run.
//
//   node measure.mjs [seconds]

import { copyFileSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { serveSite, sitePath } from './server.mjs';
import { fallFrameRate, launchBrowser, openToy, siteDir, sleep, spriteColumn, trackFall, watchFirstFrame, within } from './toy.mjs';
import { budgets, weighSite } from './weight.mjs';

const seconds = Number(process.argv[2] || 10);
const site = await serveSite(siteDir);
const browser = await launchBrowser();
const url = site.origin + sitePath;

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
  const whole = weighSite(siteDir);
  console.log(`every file of the site with gzip: ${whole.site} bytes (${(whole.site / 1048576).toFixed(2)} MiB), ` +
              `budget ${budgets.site}`);
  const files = (names) => names.map((name) => `${name} ${whole.files.get(name)}`).join(', ');
  console.log(`  the program with gzip: ${whole.program} bytes (${files(['pizzadrop.wasm', 'pizzadrop.js'])}), ` +
              `budget ${budgets.program}`);
  console.log(`  the pictures with gzip: ${files(['background.bmp', 'pizza.bmp'])}`);
  console.log(`  the icons with gzip: ${files(['icon-192.png', 'icon-512.png', 'icon-maskable.png'])}`);
  const report = (what, times) =>
    console.log(`${what}: median ${median(times).toFixed(0)} ms of ${times.map((t) => t.toFixed(0)).join(', ')}`);
  report('navigation to first drawn frame', starts);

  // A mid-range phone as Lighthouse's mobile profile has it: 360 × 740 CSS
  // pixels at 3 device pixels each, with touch, its processor 4 times
  // slower, 1.6 Mbit/s down, 0.75 up, 150 ms a round trip, and the browser's
  // cache off. Five first visits of the toy, each with a visit that its
  // service worker serves, one after the other with five of the floor: a
  // page that only downloads the two pictures and draws the background on a
  // canvas with the browser's own decoder.
  const floorDir = mkdtempSync(join(tmpdir(), 'pizzadrop-floor-'));
  for (const name of ['background.bmp', 'pizza.bmp']) copyFileSync(join(siteDir, name), join(floorDir, name));
  writeFileSync(join(floorDir, 'index.html'), `<!doctype html><meta charset="utf-8">
    <meta name="viewport" content="width=device-width, initial-scale=1"><title>floor</title>
    <body style="margin: 0; background: #202020"><script>
      Promise.all(['background.bmp', 'pizza.bmp'].map((name) => fetch(name, { cache: 'no-cache' }).then((r) => r.blob())))
        .then(([background]) => createImageBitmap(background))
        .then((picture) => {
          const canvas = document.createElement('canvas');
          canvas.id = 'screen';
          canvas.width = 415;
          canvas.height = 600;
          document.body.appendChild(canvas);
          canvas.getContext('2d').drawImage(picture, -16, -16);
        });
    </script>`);
  const floorSite = await serveSite(floorDir);
  const onPhone = async (address) => {
    const context = await browser.newContext({ viewport: { width: 360, height: 740 }, deviceScaleFactor: 3,
                                               isMobile: true, hasTouch: true });
    await context.addInitScript(watchFirstFrame);
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
    await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8,
                                                         uploadThroughput: 0.75e6 / 8 });
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    await page.goto(address);
    return { page, close: () => context.close() };
  };
  const firstFrame = (page) => within(30000, () => page.evaluate(() => window.firstFrameMs));
  const firstVisits = [];
  const nextVisits = [];
  const floorVisits = [];
  for (let run = 0; run < 5; ++run) {
    const toy = await onPhone(url);
    firstVisits.push(await firstFrame(toy.page));
    await within(30000, () => toy.page.evaluate(() => navigator.serviceWorker.controller !== null));
    await toy.page.reload();
    nextVisits.push(await firstFrame(toy.page));
    await toy.close();
    const floorPage = await onPhone(floorSite.origin + sitePath);
    floorVisits.push(await firstFrame(floorPage.page));
    await floorPage.close();
  }
  await floorSite.close();
  rmSync(floorDir, { recursive: true, force: true });
  report('throttled phone, navigation to first drawn frame, first visit', firstVisits);
  report('throttled phone, the floor: the two pictures downloaded, the background drawn', floorVisits);
  console.log(`throttled phone, first visit: ${(median(firstVisits) / median(floorVisits)).toFixed(2)} x the floor`);
  report('throttled phone, next visit through the service worker (whose own fetches the emulation does not slow)',
         nextVisits);

  // Every page measured is in a context of its own, so in a renderer of its
  // own: each one's task durations are its own.
  const other = process.env.PIZZADROP_OTHER_SITE ? await serveSite(process.env.PIZZADROP_OTHER_SITE) : null;
  const toy = await openToy(browser, url);
  const floorContext = await browser.newContext({ viewport: { width: 1281, height: 720 } });
  const pause = 'for (;;) await new Promise((resolve) => setTimeout(resolve, 18));';  // the frames' pause
  const floorPage = await floorContext.newPage();
  await floorPage.setContent(`<!doctype html><title>floor</title><script>(async () => { ${pause} })();</script>`);
  const passesFloorContext = await browser.newContext({ viewport: { width: 1281, height: 720 } });
  const passesFloorPage = await passesFloorContext.newPage();
  await passesFloorPage.setContent(`<!doctype html><title>floor with passes</title><script>
    setInterval(() => {}, 10);  // the presentation passes as they once ran
    (async () => { ${pause} })();
  </script>`);
  // A module of one function that does nothing, called on each timeout.
  const emptyModule = [0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, 0x01, 0x04, 0x01, 0x60, 0x00, 0x00,
                       0x03, 0x02, 0x01, 0x00, 0x07, 0x05, 0x01, 0x01, 0x66, 0x00, 0x00,
                       0x0a, 0x04, 0x01, 0x02, 0x00, 0x0b];
  const callFloorContext = await browser.newContext({ viewport: { width: 1281, height: 720 } });
  const callFloorPage = await callFloorContext.newPage();
  await callFloorPage.setContent(`<!doctype html><title>floor with a call</title><script>
    const frame = new WebAssembly.Instance(new WebAssembly.Module(new Uint8Array([${emptyModule}]))).exports.f;
    const task = () => { frame(); setTimeout(task, 18); };
    setTimeout(task, 18);
  </script>`);
  const otherToy = other ? await openToy(browser, other.origin + sitePath) : null;
  const metered = async (name, page) => {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    return { name, page, cdp };
  };
  const pages = [await metered('toy', toy.page), await metered('floor', floorPage),
                 await metered('floor with passes', passesFloorPage), await metered('floor with a call', callFloorPage)];
  if (otherToy) pages.push(await metered('other', otherToy.page));
  const toys = pages.filter((p) => !p.name.startsWith('floor'));
  const box = await toy.page.locator('#screen').boundingBox();

  // Frames the toy draws a second: each one moves the falling pizzas, so the
  // canvas changes with every frame. Counted in a window of its own, since
  // looking costs time too.
  const frameRate = (page) => page.evaluate(async () => {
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

  const durations = async (cdp) => {
    const metrics = (await cdp.send('Performance.getMetrics')).metrics;
    const value = (name) => metrics.find((m) => m.name === name).value;
    return { task: value('TaskDuration'), script: value('ScriptDuration') };
  };
  // All pages over the same windows, one after the other; each toy is given
  // `during` (its page, the window's end), the floors only wait. One window
  // of a page at rest moves by a fifth from one to the next, even for a
  // floor: over several, each window's ratio to the floor shows that spread,
  // and the figures are over all of them together.
  const measure = async (name, during, windows = 1) => {
    const start = await Promise.all(pages.map((p) => durations(p.cdp)));
    const started = Date.now();
    const floorIndex = pages.findIndex((p) => p.name === 'floor');
    const spread = toys.map(() => []);
    let before = start;
    for (let w = 0; w < windows; ++w) {
      const end = Date.now() + seconds * 1000;
      await Promise.all(toys.map((p) => during(p.page, end)));
      const now = await Promise.all(pages.map((p) => durations(p.cdp)));
      const busy = (i) => now[i].task - before[i].task;
      toys.forEach((p, t) => spread[t].push(busy(pages.indexOf(p)) / busy(floorIndex)));
      before = now;
    }
    const elapsed = (Date.now() - started) / 1000;
    const share = (i, key) => 100 * (before[i][key] - start[i][key]) / elapsed;
    const floor = share(floorIndex, 'task');
    const passesFloor = share(pages.findIndex((p) => p.name === 'floor with passes'), 'task');
    const callFloor = share(pages.findIndex((p) => p.name === 'floor with a call'), 'task');
    pages.forEach((p, i) => {
      const each = windows > 1 && !p.name.startsWith('floor')
        ? ` (window by window: ${spread[toys.indexOf(p)].map((r) => r.toFixed(2)).join(', ')} x the floor)` : '';
      const ratio = p.name.startsWith('floor') ? ''
        : `, ${(share(i, 'task') / floor).toFixed(2)} x the floor${each}, ` +
          `${(share(i, 'task') / passesFloor).toFixed(2)} x the floor with passes, ` +
          `${(share(i, 'task') / callFloor).toFixed(2)} x the floor with a call`;
      console.log(`${name}, ${p.name}: page busy ${share(i, 'task').toFixed(2)} % of one core over ` +
                  `${elapsed.toFixed(1)} s (script, the program's own work and the canvas updates, ` +
                  `${share(i, 'script').toFixed(2)} %)${ratio}`);
    });
  };

  await sleep(3000);  // faded in
  await measure('at rest', async (page, end) => { while (Date.now() < end) await sleep(100); }, 6);

  // A pizza every 100 ms, across the top, each press held for 30 ms. The
  // same clicks beside the canvas drop nothing: what the input alone costs.
  // Every toy gets the same sequence.
  const clicks = (left) => async (page, end) => {
    let seed = 12345;
    while (Date.now() < end) {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      await page.mouse.move(left + 20 + (seed % 375), box.y + 10 + (seed % 60));
      await page.mouse.down();
      await sleep(30);
      await page.mouse.up();
      await sleep(70);
    }
  };
  const rain = clicks(box.x);
  if (box.x >= 415) {
    await measure('the same clicks beside the canvas, nothing dropped', clicks(0));
    await sleep(2000);
  }
  await measure('pizzas raining, one dropped every 100 ms', rain);
  for (const p of toys) {
    const raining = rain(p.page, Date.now() + 2500);
    console.log(`${p.name}: frames drawn a second while they rain: about ${await frameRate(p.page)}`);
    await raining;
  }
  // The scene's own frames, from the fall of one pizza dropped beside the
  // rain (tests/web/toy.mjs), in each toy in turn: the first of the rain,
  // once the pizzas before it have gone, so that it is the oldest.
  const column = spriteColumn();
  for (const p of toys) {
    await sleep(3000);
    const trackedX = 365;
    const tracking = p.page.evaluate(trackFall, { x: trackedX, column, ms: 4000 });
    for (let i = 0; i < 40; ++i) {
      await p.page.mouse.move(box.x + (i === 0 ? trackedX : 30 + (i * 53) % 220) + 0.5, box.y + 20.5);
      await p.page.mouse.down();
      await sleep(30);
      await p.page.mouse.up();
      await sleep(70);
    }
    const sceneFrames = fallFrameRate(await tracking, 20 - 46);
    console.log(`${p.name}: the scene's frames a second while pizzas rain, from one pizza's fall: ${sceneFrames.toFixed(1)}`);
  }
  await toy.close();
  await floorContext.close();
  await passesFloorContext.close();
  await callFloorContext.close();
  if (otherToy) await otherToy.close();
  if (other) await other.close();
} finally {
  await browser.close();
  await site.close();
}
