// The toy's page in headless Chromium, served under a sub-path by a plain
// static server: what a visitor sees and does, read back from the canvas
// pixel for pixel against the pictures as ImageMagick decodes them.

import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { noBackgroundPath, serveSite, sitePath } from './server.mjs';
import {
  backgroundIndex, canvasPixels, decodePicture, fadeTable, fadedPicture, findSprite, firstDifference, isMagenta,
  kHeight, kWidth, launchBrowser, openToy, pagePoint, siteDir, sleep, within,
} from './toy.mjs';

let site;
let browser;
const background = decodePicture(join(siteDir, 'background.bmp'));
const pizza = decodePicture(join(siteDir, 'pizza.bmp'));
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

// Opens the page and waits until the background has faded in to rest.
async function openAtRest(options) {
  const toy = await openToy(browser, toyUrl(), options);
  const difference = await within(5000, async () => firstDifference(await canvasPixels(toy.page), rest) === null);
  assert.ok(difference, 'the background never came to rest: ' + firstDifference(await canvasPixels(toy.page), rest));
  return toy;
}

// Every test ends with the console as clean as it began.
async function finish(toy, allowed = () => false) {
  const errors = toy.errors.filter((e) => !allowed(e));
  await toy.close();
  assert.deepEqual(errors, [], 'the browser console reported errors');
}

// A button held for about 60 ms over the Screen pixel (x, y), with real input.
async function holdClick(page, x, y, button = 'left') {
  await holdClickAt(page, await pagePoint(page, x, y), button);
}

async function holdClickAt(page, at, button = 'left') {
  await page.mouse.move(at.x, at.y);
  await sleep(50);  // a frame sees the pointer before the press
  await page.mouse.down({ button });
  await sleep(60);
  await page.mouse.up({ button });
}

// The pizza dropped with the pointer at (x, y): its top-left corner's row,
// found where every one of its pixels is exact, 47 pixels left of the
// pointer.
async function pizzaRow(page, x, y, fromY = y - 46) {
  return within(1000, async () => {
    const found = findSprite(await canvasPixels(page), pizza, x - 47, fromY, kHeight);
    return found >= 0 ? found : null;
  });
}

test('the page is titled pizzadrop and shows a 415 × 600 canvas centred, without scroll bars', async () => {
  const toy = await openToy(browser, toyUrl());
  const layout = await toy.page.evaluate(() => {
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
  assert.equal(layout.title, 'pizzadrop');
  assert.deepEqual(layout.size, [kWidth, kHeight]);
  assert.deepEqual(layout.box, [kWidth, kHeight]);
  assert.deepEqual(layout.centre, layout.view);
  assert.equal(layout.scrolls, false);
  assert.equal(layout.rendering, 'pixelated');
  await finish(toy);
});

test('the first frame is black and the background fades in over it to its resting picture, pixel for pixel', async () => {
  // Every frame the page shows, from the moment the canvas joins it, every
  // sixth row of it.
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
      const next = () => {
        if (window.shownFrames.length >= 40) return;
        grab(canvas);
        requestAnimationFrame(next);
      };
      requestAnimationFrame(next);
    }).observe(document, { childList: true, subtree: true });
  };
  const toy = await openToy(browser, toyUrl(), { init: record });
  await within(5000, () => toy.page.evaluate(() => window.shownFrames.length >= 40));
  const frames = (await toy.page.evaluate(() => window.shownFrames)).map((f) => Buffer.from(f, 'base64'));
  assert.equal(frames.length, 40);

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
  assert.equal(blends[0], 0, 'the first frame is not black');
  for (let i = 1; i < blends.length; ++i) assert.ok(blends[i] >= blends[i - 1], `frames went back: ${blends}`);
  const between = new Set(blends.filter((n) => n > 0 && n < fade.length - 1));
  assert.ok(between.size >= 3, `too few frames of the fade were seen: ${blends}`);

  const settled = await within(5000, async () => firstDifference(await canvasPixels(toy.page), rest) === null);
  assert.ok(settled, 'not at rest: ' + firstDifference(await canvasPixels(toy.page), rest));
  await finish(toy);
});

test('a click held for 60 ms drops a pizza under the pointer, exact, and it falls; when it leaves, the table shakes and settles', async () => {
  const toy = await openAtRest();
  const [x, y] = [200, 150];
  await holdClick(toy.page, x, y);
  const first = await pizzaRow(toy.page, x, y);
  assert.notEqual(first, null, 'no exact pizza under the pointer');
  assert.ok(first < y - 46 + 60, `the pizza was first found at row ${first}, far below the pointer`);
  const later = await pizzaRow(toy.page, x, y, first + 1);
  assert.ok(later > first, 'the pizza does not fall');

  // The top rows are never under the pizza: only the shake changes them.
  const top = (canvas) => firstDifference(canvas.subarray(0, kWidth * 100 * 4), rest.subarray(0, kWidth * 100 * 4));
  const shaken = await within(5000, async () => top(await canvasPixels(toy.page)) !== null);
  assert.ok(shaken, 'the table did not shake when the pizza left');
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
  const settled = await within(5000, async () => unsettled(await canvasPixels(toy.page)) === null);
  assert.ok(settled, 'the table did not settle: ' + unsettled(await canvasPixels(toy.page)));
  await finish(toy);
});

test('a press and release between two frames drops nothing', async () => {
  const toy = await openAtRest();
  const at = await pagePoint(toy.page, 200, 300);
  await toy.page.mouse.move(at.x, at.y);
  await sleep(100);
  // Both in one task of the page: no pass runs between them.
  await toy.page.evaluate(({ x, y }) => {
    const canvas = document.getElementById('screen');
    const init = { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0 };
    canvas.dispatchEvent(new MouseEvent('mousedown', { ...init, buttons: 1 }));
    canvas.dispatchEvent(new MouseEvent('mouseup', { ...init, buttons: 0 }));
  }, at);
  await sleep(400);
  assert.equal(firstDifference(await canvasPixels(toy.page), rest), null, 'something was drawn');
  await finish(toy);
});

test('a right click drops a pizza and opens no menu', async () => {
  const toy = await openAtRest();
  await toy.page.evaluate(() => {
    window.menus = [];
    window.addEventListener('contextmenu', (e) => window.menus.push(e.defaultPrevented));
  });
  await holdClick(toy.page, 120, 400, 'right');
  assert.notEqual(await pizzaRow(toy.page, 120, 400), null, 'no exact pizza under the pointer');
  const menus = await toy.page.evaluate(() => window.menus);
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
  const toy = await openToy(browser, site.origin + noBackgroundPath);
  await sleep(500);
  assert.equal(firstDifference(await canvasPixels(toy.page), blackCanvas), null, 'the canvas is not black');
  const [x, y] = [300, 100];
  await holdClick(toy.page, x, y);
  assert.notEqual(await pizzaRow(toy.page, x, y), null, 'no exact pizza under the pointer');
  const early = await canvasPixels(toy.page);
  await sleep(1500);  // long gone out of the bottom
  const late = await canvasPixels(toy.page);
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
  const toy = await openToy(browser, site.origin + noBackgroundPath);
  await toy.page.evaluate(() => { document.body.style.background = '#00ff00'; });
  await holdClick(toy.page, 200, 300);
  assert.notEqual(await pizzaRow(toy.page, 200, 300), null);
  await sleep(1500);
  const opaque = await toy.page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const context = canvas.getContext('2d');
    const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
    for (let i = 3; i < data.length; i += 4) if (data[i] !== 255) return false;
    return context.getContextAttributes().alpha === false;
  });
  assert.ok(opaque, 'a canvas pixel is not opaque');
  // What the page shows in the canvas's place is exactly the canvas.
  const canvas = await canvasPixels(toy.page);
  assert.notEqual(firstDifference(canvas, blackCanvas), null, 'the pizza left nothing');
  const box = await toy.page.locator('#screen').boundingBox();
  const shown = decodePicture(await toy.page.screenshot({ clip: { ...box } }));
  assert.deepEqual([shown.width, shown.height], [kWidth, kHeight]);
  for (let p = 0; p < kWidth * kHeight; ++p) {
    for (let c = 0; c < 3; ++c) {
      if (shown.rgb[p * 3 + c] !== canvas[p * 4 + c]) {
        assert.fail(`the page shows ${Array.from(shown.rgb.subarray(p * 3, p * 3 + 3))} at (${p % kWidth}, ` +
                    `${Math.floor(p / kWidth)}) where the canvas has ${Array.from(canvas.subarray(p * 4, p * 4 + 3))}`);
      }
    }
  }
  await finish(toy, missingBackground);
});

test('on a high-density display each Screen pixel is a sharp block of whole device pixels', async () => {
  const toy = await openAtRest({ deviceScaleFactor: 2 });
  const box = await toy.page.locator('#screen').boundingBox();
  assert.deepEqual([box.width, box.height], [kWidth, kHeight]);
  const canvas = await canvasPixels(toy.page);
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

test('Alt+Enter goes full screen scaled by the largest whole factor, black around, the pointer mapped back; again, and the page is back', async () => {
  // 1000 × 1300 takes the Screen twice: 830 × 1200, from (85, 50).
  const toy = await openAtRest({ viewport: { width: 1000, height: 1300 } });
  await toy.page.keyboard.press('Alt+Enter');
  assert.ok(await within(2000, () => toy.page.evaluate(() => document.fullscreenElement?.id === 'screen')),
            'not full screen');
  await sleep(100);
  const canvas = await canvasPixels(toy.page);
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
  await holdClickAt(toy.page, { x: 85 + 2 * 300 + 1, y: 50 + 2 * 120 + 1 });
  assert.notEqual(await pizzaRow(toy.page, 300, 120), null, 'no exact pizza under the pointer');

  await toy.page.keyboard.press('Alt+Enter');
  assert.ok(await within(2000, () => toy.page.evaluate(() => document.fullscreenElement === null)),
            'still full screen');
  const box = await toy.page.locator('#screen').boundingBox();
  assert.deepEqual([box.width, box.height], [kWidth, kHeight]);
  await finish(toy);
});

test('keys reach the toy right after load: Escape, with no click first, ends it', async () => {
  const toy = await openToy(browser, toyUrl());
  // The first frame drawn, then the key.
  await within(5000, async () => (await canvasPixels(toy.page)).some((v, i) => i % 4 !== 3 && v !== 0));
  await toy.page.keyboard.press('Escape');
  const line = await within(3000, () => toy.page.evaluate(() => document.getElementById('message')?.textContent));
  assert.equal(line, 'The toy has ended. Start it again');
  await finish(toy);
});

test('Escape ends the toy: the canvas leaves, one line says so, and its link starts it again', async () => {
  const toy = await openAtRest();
  await holdClick(toy.page, 200, 300);
  await toy.page.keyboard.press('Escape');
  await within(3000, () => toy.page.evaluate(() => document.getElementById('message') !== null));
  const ended = await toy.page.evaluate(() => ({
    canvases: document.querySelectorAll('canvas').length,
    text: document.body.innerText.trim(),
    link: document.querySelector('#message a')?.href,
  }));
  assert.deepEqual(ended, { canvases: 0, text: 'The toy has ended. Start it again', link: toyUrl() });
  await sleep(200);  // nothing of the toy goes on after its end
  await toy.page.click('#message a');
  await toy.page.waitForSelector('#screen');
  assert.equal(await toy.page.evaluate(() => document.getElementById('message')), null);
  await finish(toy);
});

test('keys that would act on the page, the wheel and the middle button leave the page alone over the canvas', async () => {
  const toy = await openAtRest();
  await toy.page.evaluate(() => {
    window.defaults = [];
    for (const type of ['keydown', 'wheel', 'mousedown', 'mouseup']) {
      window.addEventListener(type, (e) => window.defaults.push(`${type} ${e.key || e.button} ${e.defaultPrevented}`));
    }
  });
  for (const key of ['ArrowDown', 'Space', 'Tab', 'Backspace', 'PageDown', 'End']) await toy.page.keyboard.press(key);
  const at = await pagePoint(toy.page, 200, 300);
  await toy.page.mouse.move(at.x, at.y);
  await toy.page.mouse.wheel(0, 300);
  await toy.page.mouse.down({ button: 'middle' });
  await toy.page.mouse.up({ button: 'middle' });
  const seen = await toy.page.evaluate(() => window.defaults);
  assert.ok(seen.length >= 9, `events seen: ${seen}`);
  assert.deepEqual(seen.filter((s) => !s.endsWith(' true')), [], 'the page kept these defaults');
  assert.equal(await toy.page.evaluate(() => document.activeElement.id), 'screen', 'the canvas lost the focus');
  await finish(toy);
});

test('a browser without WebAssembly gets one line instead of a blank page', async () => {
  const toy = await openToy(browser, toyUrl(), { init: () => { delete window.WebAssembly; }, wait: false });
  await toy.page.waitForSelector('#message');
  const text = await toy.page.evaluate(() => document.body.innerText.trim());
  assert.match(text, /^Pizzadrop needs a browser that runs WebAssembly with SIMD[^\n]*$/);
  await finish(toy);
});
