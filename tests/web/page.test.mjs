// The toy's page in the engine that PIZZADROP_ENGINE names (engine.mjs:
// Chromium, Firefox or WebKit), served under a sub-path by a plain static
// server: what a visitor sees and does, read back from the canvas pixel for
// pixel against the pictures as ImageMagick decodes them. A test that an
// engine cannot run is skipped there, and says why.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test as nodeTest } from 'node:test';

import { audit, describeViolations } from './audit.mjs';
import { engine, lacks, launchBrowser, onceMoreAfterCrash } from './engine.mjs';
import { noBackgroundPath, serveSite, sitePath } from './server.mjs';
import {
  backgroundIndex, bandChanged, boxOf, canvasPixels, canvasUpdates, convert, countPresses, decodePicture, fallRows, fadeTable, fadedPicture, firstDifference,
  isMagenta, kFramesPatienceMs, kHeight, kWidth, kept, lastFallRow, layoutOf, lineRoom, pagePoint, pizzaRow, pressSeenSince, siteDir, sleep,
  watchBand, watchDrop, within,
} from './toy.mjs';

// Every test: test(name, [options,] body), its body run once more should
// the browser's page process crash under it.
const test = (name, ...rest) => nodeTest(name, ...rest.slice(0, -1), onceMoreAfterCrash(name, rest.at(-1)));

let site;
let browser;
const background = decodePicture(join(siteDir, 'background.bmp'));
const fade = fadeTable();
const rest = fadedPicture(background, fade, fade.length - 1);

before(async () => {
  site = await serveSite(siteDir);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await site?.close();
});

const toyUrl = () => site.origin + sitePath;
const openToy = (url, options) => browser.open(url, options);

async function atRest(toy, picture = rest) {
  const settled = await within(kFramesPatienceMs, async () => firstDifference(await canvasPixels(toy), picture) === null);
  assert.ok(settled, 'the background never came to rest: ' + firstDifference(await canvasPixels(toy), picture));
}

// Opens the page and waits until the background has faded in to rest.
async function openAtRest(options, url = toyUrl()) {
  const toy = await openToy(url, options);
  await atRest(toy);
  return toy;
}

// Every test ends with the console as clean as it began.
async function finish(toy, allowed = () => false) {
  await toy.close();
  const errors = toy.errors.filter((e) => !allowed(e));
  assert.deepEqual(errors, [], 'the browser console reported errors');
}

// A button held over the Screen pixel (x, y), with real input: for about
// 60 ms, as a hand clicks, and on until a frame has seen the press, however
// late that frame comes; its pizza is watched for (watchDrop). A click that
// should drop nothing is held 60 ms.
async function holdClick(toy, x, y, button = 'left') {
  await watchDrop(toy, x, y);
  await holdClickAt(toy, await pagePoint(toy, x, y), button);
}

async function holdClickAt(toy, at, button = 'left', { drops = true } = {}) {
  await toy.move(at);
  await sleep(50);  // a frame sees the pointer before the press
  await press(toy, button, drops);
}

async function press(toy, button = 'left', drops = true) {
  const seen = drops ? await toy.evaluate(countPresses) : 0;
  const held = Date.now();
  await toy.down(button);
  await sleep(60);
  const seenNow = !drops || await pressSeenSince(toy, seen);
  await toy.up(button);
  assert.ok(seenNow, `no frame of the toy saw the press in the ${Date.now() - held} ms it was held`);
}

// The Screen's exact pixels, as the page shows them: what the screen shows
// of the canvas is exactly what it holds.
function checkShown(shown, canvas) {
  assert.deepEqual([shown.width, shown.height], [kWidth, kHeight]);
  for (let p = 0; p < kWidth * kHeight; ++p) {
    for (let c = 0; c < 3; ++c) {
      if (shown.rgb[p * 3 + c] !== canvas[p * 4 + c]) {
        assert.fail(`the page shows ${Array.from(shown.rgb.subarray(p * 3, p * 3 + 3))} at (${p % kWidth}, ` +
                    `${Math.floor(p / kWidth)}) where the canvas has ${Array.from(canvas.subarray(p * 4, p * 4 + 3))}`);
      }
    }
  }
}

// The text that the page shows; its heading is for readers alone.
const shownText = () => {
  const unseen = [...document.querySelectorAll('.unseen')];
  for (const element of unseen) element.hidden = true;
  const text = document.body.innerText.trim();
  for (const element of unseen) element.hidden = false;
  return text;
};

// A press and release of the left button at a page point, in one task of the
// page: no pass runs between them, so no frame sees the press.
async function pressAndReleaseInOneTask(toy, at) {
  await toy.evaluate(({ x, y }) => {
    const canvas = document.getElementById('screen');
    const init = { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0 };
    canvas.dispatchEvent(new MouseEvent('mousedown', { ...init, buttons: 1 }));
    canvas.dispatchEvent(new MouseEvent('mouseup', { ...init, buttons: 0 }));
  }, at);
}

test('the page is titled Pizzadrop and shows a 415 × 600 canvas centred, without scroll bars', async () => {
  const toy = await openToy(toyUrl());
  const layout = await toy.evaluate(() => {
    const canvas = document.getElementById('screen');
    const box = canvas.getBoundingClientRect();
    const page = document.documentElement;
    return {
      title: document.title,
      size: [canvas.width, canvas.height],
      box: [box.width, box.height],
      centre: [box.left + box.width / 2, box.top + box.height / 2],
      view: [innerWidth / 2, innerHeight / 2],
      scrolls: page.scrollWidth > page.clientWidth || page.scrollHeight > page.clientHeight,
      rendering: getComputedStyle(canvas).imageRendering,
    };
  });
  assert.equal(layout.title, 'Pizzadrop');
  assert.deepEqual(layout.size, [kWidth, kHeight]);
  assert.deepEqual(layout.box, [kWidth, kHeight]);
  assert.deepEqual(layout.centre, layout.view);
  assert.equal(layout.scrolls, false);
  assert.equal(layout.rendering, 'pixelated');
  await finish(toy);
});

test('the first frame is black and the background fades in over it to its resting picture, pixel for pixel', async (t) => {
  // The canvas as it joins the page, and after every update the toy makes
  // to it, every sixth row of it. Sampled on animation frames instead, a
  // busy machine saw as few as two frames of the fade: the toy's frames
  // outran the browser's.
  const record = () => {
    window.shownFrames = [];
    const grab = (canvas) => {
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let text = '';
      for (let y = 0; y < canvas.height; y += 6) {
        for (let x = 0; x < canvas.width; ++x) {
          const i = (y * canvas.width + x) * 4;
          text += String.fromCharCode(data[i], data[i + 1], data[i + 2], data[i + 3]);
        }
      }
      window.shownFrames.push(btoa(text));
    };
    new MutationObserver((records, observer) => {
      const canvas = document.getElementById('screen');
      if (!canvas) return;
      observer.disconnect();
      grab(canvas);
      const context = canvas.getContext('2d');
      context.putImageData = function (...update) {
        CanvasRenderingContext2D.prototype.putImageData.apply(this, update);
        grab(canvas);
      };
    }).observe(document, { childList: true, subtree: true });
  };
  const toy = await openToy(toyUrl(), { init: record });
  // At rest the toy updates the canvas no more: every frame has been seen.
  await atRest(toy);
  const frames = (await toy.evaluate(() => window.shownFrames)).map((f) => Buffer.from(f, 'base64'));

  // Each frame is the black Screen blended n times, the same n for every
  // pixel; n never goes back.
  const blends = frames.map((frame, index) => {
    let candidates = fade.map((_, n) => n);
    for (let k = 0; k < frame.length / 4; ++k) {
      const x = k % kWidth;
      const y = Math.floor(k / kWidth) * 6;
      assert.equal(frame[k * 4 + 3], 255, `frame ${index}: pixel (${x}, ${y}) is not opaque`);
      const b = backgroundIndex(background, x, y);
      const magenta = isMagenta(background.rgb, b);
      candidates = candidates.filter((n) =>
        [0, 1, 2].every((c) => frame[k * 4 + c] === (magenta ? 0 : fade[n][background.rgb[b + c]])));
      assert.ok(candidates.length > 0, `frame ${index}: pixel (${x}, ${y}) is no number of blends from black`);
    }
    return candidates[0];
  });
  t.diagnostic(`${engine}: the blends of each update: ${blends}`);
  assert.equal(blends[0], 0, 'the first frame is not black');
  for (let i = 1; i < blends.length; ++i) assert.ok(blends[i] >= blends[i - 1], `frames went back: ${blends}`);
  const between = new Set(blends.filter((n) => n > 0 && n < fade.length - 1));
  assert.ok(between.size >= 3, `too few frames of the fade were seen: ${blends}`);
  assert.equal(blends.at(-1), fade.length - 1, `the last update is not the resting picture: ${blends}`);
  await finish(toy);
});

test('a click held for 60 ms drops a pizza under the pointer, exact, and it falls; when it leaves, the table shakes and settles', async () => {
  const toy = await openAtRest();
  const [x, y] = [200, 150];
  // The top rows are never under the pizza: only the shake changes them.
  await watchBand(toy, 0, 100);
  await holdClick(toy, x, y);
  // The pizza shows exactly under the pointer's column, and then lower, at
  // rows of its fall from the pointer (fallRows).
  const fall = fallRows(y);
  const first = await pizzaRow(toy, x, y);
  assert.notEqual(first, null, 'no exact pizza under the pointer');
  assert.ok(fall.has(first), `the pizza was found at row ${first}, which no fall from the pointer reaches`);
  const later = await pizzaRow(toy, x, y, first + 1);
  assert.ok(later > first, 'the pizza does not fall');
  assert.ok(fall.has(later), `the pizza fell to row ${later}, which no fall from the pointer reaches`);

  assert.ok(await bandChanged(toy, 0, 100, kFramesPatienceMs), 'the table did not shake when the pizza left');
  // Then every byte rests within 2 below the background's, never above,
  // where the trails were too.
  const unsettled = (canvas) => {
    for (let p = 0; p < kWidth * kHeight; ++p) {
      const b = backgroundIndex(background, p % kWidth, Math.floor(p / kWidth));
      if (isMagenta(background.rgb, b)) continue;
      for (let c = 0; c < 3; ++c) {
        const s = canvas[p * 4 + c];
        const v = background.rgb[b + c];
        if (s > v || s + 2 < v) return `pixel (${p % kWidth}, ${Math.floor(p / kWidth)}) at ${s} over ${v}`;
      }
    }
    return null;
  };
  const settled = await within(kFramesPatienceMs, async () => unsettled(await canvasPixels(toy)) === null);
  assert.ok(settled, 'the table did not settle: ' + unsettled(await canvasPixels(toy)));
  await finish(toy);
});

test('a press and release between two frames drops nothing', async () => {
  const toy = await openAtRest();
  const at = await pagePoint(toy, 200, 300);
  await toy.move(at);
  await sleep(100);
  await pressAndReleaseInOneTask(toy, at);
  await sleep(400);
  assert.equal(firstDifference(await canvasPixels(toy), rest), null, 'something was drawn');
  await finish(toy);
});

test('a right click drops a pizza and opens no menu', async () => {
  const toy = await openAtRest();
  await toy.evaluate(() => {
    window.menus = [];
    window.addEventListener('contextmenu', (e) => window.menus.push(e.defaultPrevented));
  });
  await holdClick(toy, 120, 150, 'right');
  assert.notEqual(await pizzaRow(toy, 120, 150), null, 'no exact pizza under the pointer');
  const menus = await toy.evaluate(() => window.menus);
  assert.ok(menus.length > 0, 'the browser was not asked for a menu');
  assert.ok(menus.every((prevented) => prevented), 'the page let the browser open its menu');
  await finish(toy);
});

const blackCanvas = Buffer.alloc(kWidth * kHeight * 4);
for (let i = 3; i < blackCanvas.length; i += 4) blackCanvas[i] = 255;

// The one error such a page may show: the browser's note that the picture is
// missing.
const missingBackground = (e) => e.url.endsWith(noBackgroundPath + 'background.bmp') && /404/.test(e.text);

test('without background.bmp the canvas stays black, a pizza still draws and its trail never fades', async () => {
  const toy = await openToy(site.origin + noBackgroundPath);
  await sleep(500);
  assert.equal(firstDifference(await canvasPixels(toy), blackCanvas), null, 'the canvas is not black');
  const [x, y] = [300, 100];
  await holdClick(toy, x, y);
  assert.notEqual(await pizzaRow(toy, x, y), null, 'no exact pizza under the pointer');
  const early = await canvasPixels(toy);
  assert.notEqual(await pizzaRow(toy, x, y, lastFallRow(y), kFramesPatienceMs), null, 'the pizza never reached the bottom');
  const late = await canvasPixels(toy);  // the pizza gone
  // Nothing covers what the pizza drew: whatever was not black stays so, and
  // beside its column the canvas is black.
  for (let p = 0; p < kWidth * kHeight; ++p) {
    const drawn = (canvas) => canvas[p * 4] + canvas[p * 4 + 1] + canvas[p * 4 + 2] > 0;
    if (drawn(early)) assert.ok(drawn(late), `the trail faded at (${p % kWidth}, ${Math.floor(p / kWidth)})`);
    if (p % kWidth < x - 47 || p % kWidth >= x + 47) assert.ok(!drawn(late), 'something drew beside the pizza');
  }
  await finish(toy, missingBackground);
});

// Without a background nothing ever blends over what a pizza drew: its
// pixels keep the alpha 0 that drawing gives them, on a canvas that no
// longer changes.
test('the page never shows through the canvas, not even where a pizza wrote alpha 0', async () => {
  const toy = await openToy(site.origin + noBackgroundPath);
  await toy.evaluate(() => { document.body.style.background = '#00ff00'; });
  await holdClick(toy, 200, 300);
  // Once it is drawn where it is drawn last, nothing draws any more: on a
  // busy machine that took WebKit over 1.5 s.
  assert.notEqual(await pizzaRow(toy, 200, 300, lastFallRow(300), kFramesPatienceMs), null, 'the pizza never reached the bottom');
  const opaque = await toy.evaluate(() => {
    const canvas = document.getElementById('screen');
    const context = canvas.getContext('2d');
    const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
    for (let i = 3; i < data.length; i += 4) if (data[i] !== 255) return false;
    const attributes = context.getContextAttributes();
    return 'alpha' in attributes ? attributes.alpha === false : 'unreported';
  });
  // WebKit reports none of a 2D context's attributes but desynchronized and
  // willReadFrequently; its pixels above say the same.
  assert.ok(opaque === true || (engine === 'webkit' && opaque === 'unreported'), 'a canvas pixel is not opaque');
  // What the page shows in the canvas's place is exactly the canvas.
  const canvas = await canvasPixels(toy);
  assert.notEqual(firstDifference(canvas, blackCanvas), null, 'the pizza left nothing');
  checkShown(decodePicture(await toy.shot()), canvas);
  await finish(toy, missingBackground);
});

test('on a high-density display each Screen pixel is a sharp block of whole device pixels', { skip: lacks('emulation') }, async () => {
  const toy = await openAtRest({ deviceScaleFactor: 2 });
  const box = await boxOf(toy);
  assert.deepEqual([box.width, box.height], [kWidth, kHeight]);
  const canvas = await canvasPixels(toy);
  const shown = decodePicture(await toy.page.screenshot({ clip: { ...box } }));
  assert.deepEqual([shown.width, shown.height], [2 * kWidth, 2 * kHeight]);
  for (let y = 0; y < 2 * kHeight; ++y) {
    for (let x = 0; x < 2 * kWidth; ++x) {
      const s = (y * 2 * kWidth + x) * 3;
      const p = (Math.floor(y / 2) * kWidth + Math.floor(x / 2)) * 4;
      for (let c = 0; c < 3; ++c) {
        if (shown.rgb[s + c] !== canvas[p + c]) assert.fail(`device pixel (${x}, ${y}) is blurred or misplaced`);
      }
    }
  }
  await finish(toy);
});

test('Alt+Enter goes full screen scaled by the largest whole factor, black around, the pointer mapped back; again, and the page is back', { skip: lacks('emulation') }, async () => {
  // 1000 × 1300 takes the Screen twice: 830 × 1200, from (85, 50).
  const toy = await openAtRest({ viewport: { width: 1000, height: 1300 } });
  await toy.press('Alt+Enter');
  assert.ok(await within(2000, () => toy.evaluate(() => document.fullscreenElement?.id === 'screen')),
            'not full screen');
  await sleep(100);
  const canvas = await canvasPixels(toy);
  const shown = decodePicture(await toy.page.screenshot());
  assert.deepEqual([shown.width, shown.height], [1000, 1300]);
  for (let y = 0; y < 1300; ++y) {
    for (let x = 0; x < 1000; ++x) {
      const sx = Math.floor((x - 85) / 2);
      const sy = Math.floor((y - 50) / 2);
      const inside = sx >= 0 && sx < kWidth && sy >= 0 && sy < kHeight;
      for (let c = 0; c < 3; ++c) {
        const expected = inside ? canvas[(sy * kWidth + sx) * 4 + c] : 0;
        if (shown.rgb[(y * 1000 + x) * 3 + c] !== expected) assert.fail(`screen pixel (${x}, ${y}) is wrong`);
      }
    }
  }
  await watchDrop(toy, 300, 120);
  await holdClickAt(toy, { x: 85 + 2 * 300 + 1, y: 50 + 2 * 120 + 1 });
  assert.notEqual(await pizzaRow(toy, 300, 120), null, 'no exact pizza under the pointer');

  await toy.press('Alt+Enter');
  assert.ok(await within(2000, () => toy.evaluate(() => document.fullscreenElement === null)),
            'still full screen');
  // The toy hears of it in its next presentation pass, which fits the canvas
  // back: on a busy machine that pass may come after the document's change.
  const box = await within(2000, async () => {
    const shownBox = await boxOf(toy);
    return shownBox.width === kWidth && shownBox.height === kHeight ? shownBox : null;
  }) || await boxOf(toy);
  assert.deepEqual([box.width, box.height], [kWidth, kHeight]);
  await finish(toy);
});

test('keys reach the toy right after load: Escape, with no click first, ends it', async () => {
  const toy = await openToy(toyUrl());
  // The first frame drawn, then the key.
  await within(kFramesPatienceMs, async () => (await canvasPixels(toy)).some((v, i) => i % 4 !== 3 && v !== 0));
  await toy.press('Escape');
  const line = await within(3000, () => toy.evaluate(() => document.getElementById('message')?.textContent));
  assert.equal(line, 'The toy has ended. Start it again');
  await finish(toy);
});

test('Escape ends the toy: the canvas leaves, one line says so, and its link starts it again', async () => {
  const toy = await openAtRest();
  await holdClick(toy, 200, 300);
  await toy.press('Escape');
  await within(3000, () => toy.evaluate(() => document.getElementById('message') !== null));
  const ended = await toy.evaluate(() => ({
    canvases: document.querySelectorAll('canvas').length,
    link: document.querySelector('#message a')?.href,
    page: location.href,
  }));
  ended.text = await toy.evaluate(shownText);
  // The page as it was asked for: WebKit's has the test server's query.
  assert.ok(ended.page.startsWith(toyUrl()), ended.page);
  assert.deepEqual(ended, { canvases: 0, text: 'The toy has ended. Start it again', link: ended.page, page: ended.page });
  await sleep(200);  // nothing of the toy goes on after its end
  const link = await boxOf(toy, '#message a');
  await holdClickAt(toy, { x: link.x + link.width / 2, y: link.y + link.height / 2 }, 'left', { drops: false });
  await toy.waitFor('#screen');
  assert.equal(await toy.evaluate(() => document.getElementById('message')), null);
  await finish(toy);
});

test('keys that would act on the page, the wheel and the middle button leave the page alone over the canvas', async () => {
  const toy = await openAtRest();
  await toy.evaluate(() => {
    window.defaults = [];
    for (const type of ['keydown', 'wheel', 'mousedown', 'mouseup']) {
      window.addEventListener(type, (e) => window.defaults.push(`${type} ${e.key || e.button} ${e.defaultPrevented}`));
    }
  });
  for (const key of ['ArrowDown', 'Space', 'Tab', 'Backspace', 'PageDown', 'End']) await toy.press(key);
  const at = await pagePoint(toy, 200, 300);
  await toy.move(at);
  await toy.wheel(300);
  await toy.down('middle');
  await toy.up('middle');
  const seen = await within(2000, async () => {
    const events = await toy.evaluate(() => window.defaults);
    return events.length >= 9 && events;
  }) || await toy.evaluate(() => window.defaults);
  assert.ok(seen.length >= 9, `events seen: ${seen}`);
  assert.deepEqual(seen.filter((s) => !s.endsWith(' true')), [], 'the page kept these defaults');
  assert.equal(await toy.evaluate(() => document.activeElement.id), 'screen', 'the canvas lost the focus');
  await finish(toy);
});

test('a browser without WebAssembly gets one line instead of a blank page', async () => {
  const toy = await openToy(toyUrl(), { init: () => { delete window.WebAssembly; }, wait: false });
  await toy.waitFor('#message');
  const text = await toy.evaluate(shownText);
  assert.match(text, /^Pizzadrop needs a browser that runs WebAssembly with SIMD[^\n]*$/);
  await finish(toy);
});

test('a click beside the canvas drops nothing and leaves the keys with the toy: Escape still ends it', async () => {
  const toy = await openAtRest();
  const box = await boxOf(toy);
  await holdClickAt(toy, { x: box.x - 40, y: box.y + 300 }, 'left', { drops: false });
  assert.notEqual(await toy.evaluate(() => document.activeElement?.id), 'screen', 'the click left the canvas focused');
  await sleep(300);
  assert.equal(firstDifference(await canvasPixels(toy), rest), null, 'something was drawn');
  await toy.press('Escape');
  const line = await within(3000, () => toy.evaluate(() => document.getElementById('message')?.textContent));
  assert.equal(line, 'The toy has ended. Start it again', 'the toy did not hear Escape');
  await finish(toy);
});

// As the click that activates a desktop window, the click that brings the
// browser window forward drops nothing, in whichever order the browser
// sends its press and its focus; the next click drops its pizza.
async function drawsNothingFor(toy, ms) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    const difference = firstDifference(await canvasPixels(toy), rest);
    if (difference !== null) return difference;
    await sleep(50);
  }
  return null;
}

test('the click that brings the browser window forward drops nothing, whether its press comes after the focus or just before it; the next click drops its pizza', { skip: lacks('window') }, async (t) => {
  const toy = await openAtRest();
  const at = await pagePoint(toy, 200, 150);
  await toy.move(at);
  const closeOther = await toy.focusElsewhere();
  try {
    assert.ok(await within(3000, () => toy.evaluate(() => !document.hasFocus())), 'the other window did not take the focus');
    await toy.evaluate(() => {
      window.arrived = [];
      for (const type of ['mousedown', 'focus']) {
        addEventListener(type, (e) => window.arrived.push(`${type} ${Math.round(e.timeStamp)}`), true);
      }
    });
    await sleep(100);  // frames see the page inactive
    // Held longer than a plain click, so that frames see it held.
    await toy.down();
    await sleep(200);
    await toy.up();
    assert.ok(await within(3000, () => toy.evaluate(() => document.hasFocus())), 'the click did not bring the page forward');
    t.diagnostic(`${engine} sent: ${(await toy.evaluate(() => window.arrived)).join(', ')}`);
    assert.equal(await drawsNothingFor(toy, 500), null, 'the click that activated the page drew something');
  } finally {
    closeOther();
  }

  // The other order, as Firefox sends it: the press reaches the page a few
  // milliseconds before the window's focus. The press is the page's own
  // event, the focus the window manager's.
  const other = await pagePoint(toy, 100, 150);
  await toy.move(other);
  const closeAgain = await toy.focusElsewhere();
  try {
    assert.ok(await within(3000, () => toy.evaluate(() => !document.hasFocus())), 'the other window did not take the focus');
    await sleep(100);
    await toy.evaluate(({ x, y }) => {
      window.arrived = [];
      document.getElementById('screen').dispatchEvent(new MouseEvent('mousedown', {
        bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0, buttons: 1,
      }));
    }, other);
    await toy.activate();
    assert.ok(await within(3000, () => toy.evaluate(() => document.hasFocus())), 'the page did not come forward');
    await sleep(200);
    await toy.evaluate(({ x, y }) => {
      document.dispatchEvent(new MouseEvent('mouseup', { bubbles: true, clientX: x, clientY: y, button: 0, buttons: 0 }));
    }, other);
  } finally {
    closeAgain();
  }
  t.diagnostic(`then: ${(await toy.evaluate(() => window.arrived)).join(', ')}`);
  assert.equal(await drawsNothingFor(toy, 500), null, 'the press just before the focus drew something');
  await holdClick(toy, 100, 150);
  assert.notEqual(await pizzaRow(toy, 100, 150), null, 'the next click dropped no exact pizza');
  await finish(toy);
});

// The background as other encodings of the same file format: each comes to
// rest exactly as ImageMagick decodes it.
test('the resting picture is exact from a background of 24 bits, 32 bits, a palette and a run-length palette', async () => {
  const encodings = [
    ['24 bits', ['-type', 'TrueColor', 'BMP3:']],
    ['32 bits', ['-alpha', 'on', '-define', 'bmp:format=bmp4', 'BMP:']],
    ['a palette', ['-colors', '256', '-type', 'Palette', 'BMP3:']],
    ['a run-length palette', ['-colors', '256', '-type', 'Palette', '-compress', 'RLE', 'BMP3:']],
  ];
  for (const [name, args] of encodings) {
    const dir = mkdtempSync(join(tmpdir(), 'pizzadrop-site-'));
    const copy = await serveSite(dir);
    try {
      cpSync(siteDir, dir, { recursive: true });
      const file = join(dir, 'background.bmp');
      const format = args.pop();
      execFileSync(convert, [join(siteDir, 'background.bmp'), ...args, format + file]);
      args.push(format);
      const picture = fadedPicture(decodePicture(file), fade, fade.length - 1);
      const toy = await openToy(copy.origin + sitePath);
      const settled = await within(kFramesPatienceMs, async () => firstDifference(await canvasPixels(toy), picture) === null);
      assert.ok(settled, `${name}: ` + firstDifference(await canvasPixels(toy), picture));
      await finish(toy);
    } finally {
      await copy.close();
      rmSync(dir, { recursive: true, force: true });
    }
  }
});

// The toy keeps 18 ms between frames, and while a pizza falls each frame
// moves it and updates the canvas. A browser that held the page's timers
// back, as browsers do for pages out of sight, would run them once a
// second: four updates at most in the two seconds, which that page's own
// timer may stretch to three. How fast the page is, is for
// scripts/measure_web.sh. The updates are counted as the toy makes them:
// counted as the canvas changed from one animation frame to the next,
// WebKit showed 3 a second with the three engines side by side, a busy core
// and the whole test command beside them.
test('while a pizza falls the toy updates the canvas 5 times in two seconds or more', async (t) => {
  const toy = await openAtRest();
  const [x, y] = [200, 40];
  await holdClick(toy, x, y);
  assert.notEqual(await pizzaRow(toy, x, y), null, 'no pizza fell');
  const updates = await canvasUpdates(toy, x, y, 2000);
  t.diagnostic(`${engine}: ${updates} updates in two seconds`);
  assert.ok(updates >= 5, `only ${updates} updates in two seconds`);
  await finish(toy);
});

// A short window, and a narrow one: MiniBrowser's window is never narrower
// than its toolbar, 447 CSS pixels, so in WebKit that one is short too.
test('in a small window the canvas is shown whole, smaller and in proportion, with the exact resting picture', async () => {
  const toy = await openAtRest();
  for (const size of [{ width: 601, height: 421 }, { width: 351, height: 421 }]) {
    await toy.setViewport(size);
    const fits = await within(3000, async () => {
      const layout = await layoutOf(toy);
      const [left, top, width, height] = layout.box;
      const [roomX, roomY] = layout.view;
      const scrolls = layout.scroll[0] > roomX || layout.scroll[1] > roomY;
      // The line for a first visit takes its height from the room below.
      const line = layout.line ? layout.line[3] : 0;
      return (roomY === size.height && left >= 0 && top >= 0 && left + width <= roomX && top + height <= roomY &&
              Math.abs(width * kHeight - height * kWidth) <= kHeight && !scrolls &&
              (width >= roomX - 1 || height >= roomY - line - 1)) ? layout : null;
    });
    assert.ok(fits, `the canvas does not fit a window of ${size.width} × ${size.height}`);
    lineRoom(fits, `a window of ${size.width} × ${size.height}`);
    assert.deepEqual(fits.pixels, [kWidth, kHeight], "the canvas's own pixels changed");
    await atRest(toy);
  }
  await finish(toy);
});

test('after one visit the page reloads with its server gone, comes to rest and drops pizzas', async () => {
  const own = await serveSite(siteDir);
  const toy = await openAtRest({}, own.origin + sitePath);
  try {
    await kept(toy);
    await toy.reload();
    await kept(toy);
  } finally {
    await own.close();
  }
  await toy.reload();
  await atRest(toy);
  await holdClick(toy, 200, 150);
  assert.notEqual(await pizzaRow(toy, 200, 150), null, 'no exact pizza under the pointer');
  // The browser's check for a newer worker fails; nothing else does.
  await finish(toy, (e) => /sw\.js|service ?worker|NetworkError|Failed to fetch|Load failed/i.test(e.text + e.url));
});

test('online the next visit shows a replaced picture', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'pizzadrop-site-'));
  const copy = await serveSite(dir);
  try {
    cpSync(siteDir, dir, { recursive: true });
    const toy = await openAtRest({}, copy.origin + sitePath);
    await kept(toy);
    execFileSync(convert, [join(siteDir, 'background.bmp'), '-flop', `BMP3:${join(dir, 'background.bmp')}`]);
    const flopped = fadedPicture(decodePicture(join(dir, 'background.bmp')), fade, fade.length - 1);
    await toy.reload();
    await atRest(toy, flopped);
    await finish(toy);
  } finally {
    await copy.close();
    rmSync(dir, { recursive: true, force: true });
  }
});

test('installable: the manifest names the app and icons that are there, and the worker controls the page after a reload', async () => {
  const toy = await openAtRest();
  const href = await toy.evaluate(() => document.querySelector('link[rel=manifest]').href);
  const manifest = await (await fetch(href)).json();
  assert.equal(manifest.name, 'Pizzadrop');
  assert.equal(manifest.display, 'standalone');
  for (const key of ['start_url', 'scope']) assert.equal(new URL(manifest[key], href).href, toyUrl(), key);
  assert.ok(manifest.icons.some((i) => i.sizes === '512x512') && manifest.icons.some((i) => i.sizes === '192x192'));
  for (const icon of manifest.icons) {
    const answer = await fetch(new URL(icon.src, href));
    assert.equal(answer.headers.get('content-type'), 'image/png', icon.src);
  }
  await kept(toy);
  await toy.reload();
  assert.equal(await toy.evaluate(() => navigator.serviceWorker.controller?.scriptURL), toyUrl() + 'sw.js');
  await finish(toy);
});

// What a visitor who comes by chance meets: one line that says what to do,
// outside the canvas, until the first pizza drops; a page that names itself
// and the canvas to every reader and announces the toy's end; and an audit
// by axe-core, which we did not write, with no violation.
describe('the page as a first visitor meets it', () => {
  const mouseWords = 'Click to drop a pizza. Escape ends the toy.';

  // The line's own state, and what a click at its middle would reach.
  const helpState = () => {
    const help = document.getElementById('help');
    const box = help.getBoundingClientRect();
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    const style = getComputedStyle(help);
    return {
      shown: !help.hidden, words: help.textContent, opacity: Number(style.opacity),
      pointerEvents: style.pointerEvents, tabIndex: help.tabIndex, hit: hit === help, focused: document.activeElement === help,
    };
  };

  // The contrast of the line's words with the page behind them, by WCAG's
  // formula from the computed colours: the nearest background that is not
  // transparent.
  const helpContrast = () => {
    const rgb = (text) => text.match(/[\d.]+/g).map(Number);
    const luminance = ([r, g, b]) => [r, g, b].map((v) => {
      const c = v / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    }).reduce((sum, c, i) => sum + c * [0.2126, 0.7152, 0.0722][i], 0);
    const help = document.getElementById('help');
    let under = help;
    while (under && (rgb(getComputedStyle(under).backgroundColor)[3] ?? 1) === 0) under = under.parentElement;
    const [a, b] = [luminance(rgb(getComputedStyle(help).color)), luminance(rgb(getComputedStyle(under).backgroundColor))];
    return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
  };

  // A click held over the Screen pixel (x, y) once the page shows the
  // pointer over the canvas, and its frames have had time to see it there:
  // a page busy laying itself out again after its window changed may take
  // the move and the press in one pass, and the toy drops no pizza for a
  // press that it first sees with the pointer, as on the desktop.
  async function dropAt(toy, x, y) {
    await toy.move(await pagePoint(toy, x, y));
    assert.ok(await within(2000, () => toy.evaluate(() => document.getElementById('screen').matches(':hover'))),
              'the pointer never showed over the canvas');
    await sleep(100);
    await watchDrop(toy, x, y);
    await press(toy);
  }

  async function noViolations(toy, when) {
    const violations = await audit(toy);
    assert.equal(violations.length, 0, `axe in ${engine} ${when}:\n${describeViolations(violations)}`);
  }

  test('every reader knows what this is: the title, a description, a heading, a line without JavaScript, a named canvas, and the messages in a live region', async () => {
    const toy = await openToy(toyUrl());
    const said = await toy.evaluate(() => {
      const canvas = document.getElementById('screen');
      const noscript = document.querySelector('noscript');
      window.regionAtArrival = document.querySelector('[role=status]');
      return {
        title: document.title,
        description: document.querySelector('meta[name=description]')?.content,
        heading: document.querySelector('h1')?.textContent,
        // With scripts on, a noscript element's content is its text.
        noscript: new DOMParser().parseFromString(noscript?.textContent || '', 'text/html').body.textContent.trim(),
        role: canvas.getAttribute('role'),
        name: canvas.getAttribute('aria-label'),
        live: window.regionAtArrival?.getAttribute('role'),
      };
    });
    assert.equal(said.title, 'Pizzadrop');
    assert.match(said.description, /pizza/i);
    assert.equal(said.heading, 'Pizzadrop');
    assert.match(said.noscript, /JavaScript/);
    assert.equal(said.role, 'application');
    assert.match(said.name, /click or a tap drops a pizza/i);
    assert.equal(said.live, 'status');
    await toy.press('Escape');
    await toy.waitFor('#message');
    // In the region that was there from the start, as a reader needs it to
    // announce what comes into it.
    assert.ok(await toy.evaluate(() => document.getElementById('message').parentElement === window.regionAtArrival),
              'the end is not in the live region');
    await finish(toy);

    const without = await openToy(toyUrl(), { init: () => { delete window.WebAssembly; }, wait: false });
    await without.waitFor('#message');
    assert.equal(await without.evaluate(() => document.getElementById('message').closest('[role=status]') !== null), true,
                 'the refusal is not in the live region');
    assert.equal(await without.evaluate(() => document.getElementById('help').hidden), true, 'the line shows for a toy that cannot run');
    await finish(without);
  });

  test('one line says what to do with a mouse, below the canvas and over none of it in every window, takes no click and no key, and contrasts 4.5:1 or more; the canvas keeps 90 % of its size', async () => {
    const toy = await openAtRest();
    const arrival = await toy.evaluate(helpState);
    assert.deepEqual(arrival, { shown: true, words: mouseWords, opacity: 1, pointerEvents: 'none', tabIndex: -1, hit: false, focused: false });
    const contrast = await toy.evaluate(helpContrast);
    assert.ok(contrast >= 4.5, `the line's contrast is ${contrast.toFixed(2)}:1`);
    // What the screen shows of the canvas is exactly its pixels: the line
    // covers none of them.
    checkShown(decodePicture(await toy.shot()), await canvasPixels(toy));

    // A click on the line is a click beside the canvas: nothing drops, and
    // the line stays, as do the keys with the toy.
    const line = await boxOf(toy, '#help');
    await holdClickAt(toy, { x: line.x + line.width / 2, y: line.y + line.height / 2 }, 'left', { drops: false });
    assert.equal(await drawsNothingFor(toy, 300), null, 'a click on the line drew something');
    assert.equal((await toy.evaluate(helpState)).shown, true, 'a click that dropped nothing took the line away');

    // The sizes of the canvas while the line shows, then once it has gone:
    // each window laid out again afresh. The pizza drops in the last, at
    // one CSS pixel a Screen pixel.
    const windows = [{ width: 601, height: 421 }, { width: 351, height: 421 }, { width: 1281, height: 720 }];
    const laidOut = async (size, withLine) => {
      await toy.setViewport(size);
      const layout = await within(3000, async () => {
        const seen = await layoutOf(toy);
        const [left, top, width, height] = seen.box;
        const [roomX, roomY] = seen.view;
        const room = roomY - (seen.line ? seen.line[3] : 0);
        const whole = left >= 0 && top >= 0 && left + width <= roomX && top + height <= roomY;
        const fills = (width === kWidth && height === kHeight) || width >= roomX - 1 || height >= room - 1;
        try {
          lineRoom(seen, '');
        } catch {
          return null;
        }
        return seen.view[1] === size.height && Boolean(seen.line) === withLine && whole && fills ? seen : null;
      });
      const what = `a window of ${size.width} × ${size.height}`;
      assert.ok(layout, `${what}: the canvas was not laid out ${withLine ? 'with' : 'without'} the line: ` +
                        JSON.stringify(await layoutOf(toy)));
      return layout.box;
    };
    const withLine = [];
    for (const size of windows) withLine.push(await laidOut(size, true));

    await dropAt(toy, 150, 120);
    assert.notEqual(await pizzaRow(toy, 150, 120), null, 'no exact pizza under the pointer');
    assert.ok(await within(2000, async () => !(await toy.evaluate(helpState)).shown), 'the line stayed after the first pizza');

    for (const [i, size] of windows.entries()) {
      const [kept, was] = [withLine[i], await laidOut(size, false)];
      const what = `a window of ${size.width} × ${size.height}`;
      assert.ok(kept[2] >= 0.9 * was[2] && kept[3] >= 0.9 * was[3],
                `${what}: the line leaves the canvas ${kept[2]} × ${kept[3]} of ${was[2]} × ${was[3]}`);
      if (size.height === 720) assert.deepEqual(kept, was, `${what}: the line moved the canvas where there is room`);
    }
    assert.equal((await toy.evaluate(helpState)).shown, false, 'the line came back');
    await finish(toy);
  });

  test('the line fades when the first pizza drops, not for a click that drops nothing, and does not come back on that visit', async () => {
    const toy = await openAtRest();
    const canvas = await boxOf(toy);
    await holdClickAt(toy, { x: canvas.x - 40, y: canvas.y + 300 }, 'left', { drops: false });
    const at = await pagePoint(toy, 200, 300);
    await toy.move(at);
    await sleep(100);
    await pressAndReleaseInOneTask(toy, at);
    assert.equal(await drawsNothingFor(toy, 400), null, 'something was drawn');
    assert.equal((await toy.evaluate(helpState)).opacity, 1, 'the line faded without a pizza');

    await dropAt(toy, 200, 150);
    assert.notEqual(await pizzaRow(toy, 200, 150), null, 'no exact pizza under the pointer');
    // The fade runs on the page's animation frames, which WebKit under load
    // made 3 a second: 300 ms may see none.
    const fading = await within(2000, async () => {
      const state = await toy.evaluate(helpState);
      return state.opacity < 1 ? state : null;
    });
    assert.ok(fading, 'the line did not start to fade');
    assert.ok(await within(2000, async () => !(await toy.evaluate(helpState)).shown), 'the line stayed');
    await dropAt(toy, 300, 150);
    assert.notEqual(await pizzaRow(toy, 300, 150), null, 'no exact pizza under the pointer');
    await sleep(600);
    assert.equal((await toy.evaluate(helpState)).shown, false, 'the line came back');
    await toy.press('Escape');
    await toy.waitFor('#message');
    assert.equal((await toy.evaluate(helpState)).shown, false, 'the line came back at the end');
    await finish(toy);
  });

  test('the click that brings the browser window forward leaves the line; the next click, which drops a pizza, fades it', { skip: lacks('window') }, async () => {
    const toy = await openAtRest();
    const at = await pagePoint(toy, 200, 150);
    await toy.move(at);
    const closeOther = await toy.focusElsewhere();
    try {
      assert.ok(await within(3000, () => toy.evaluate(() => !document.hasFocus())), 'the other window did not take the focus');
      await sleep(100);
      await toy.down();
      await sleep(200);
      await toy.up();
      assert.ok(await within(3000, () => toy.evaluate(() => document.hasFocus())), 'the click did not bring the page forward');
      assert.equal(await drawsNothingFor(toy, 500), null, 'the click that activated the page drew something');
      assert.equal((await toy.evaluate(helpState)).opacity, 1, 'the activating click faded the line');
    } finally {
      closeOther();
    }
    await dropAt(toy, 200, 150);
    assert.notEqual(await pizzaRow(toy, 200, 150), null, 'the next click dropped no exact pizza');
    assert.ok(await within(2000, async () => !(await toy.evaluate(helpState)).shown), 'the line stayed');
    await finish(toy);
  });

  // The line is audited shown and gone, not in the half second it fades
  // out, where axe measures its contrast against the page part of the way.
  test('axe finds no violation on arrival, while pizzas fall, and after Escape', async () => {
    const toy = await openToy(toyUrl());
    await noViolations(toy, 'on arrival');
    await dropAt(toy, 200, 100);
    assert.notEqual(await pizzaRow(toy, 200, 100), null, 'no exact pizza under the pointer');
    assert.ok(await within(2000, async () => !(await toy.evaluate(helpState)).shown), 'the line stayed');
    await dropAt(toy, 100, 100);
    await noViolations(toy, 'as the first pizzas fall');
    await dropAt(toy, 300, 100);
    await noViolations(toy, 'while pizzas fall');
    await toy.press('Escape');
    await toy.waitFor('#message');
    await noViolations(toy, 'after Escape');
    await finish(toy);
  });
});
