// What the page tests share: the browser, the toy's page, its canvas read
// back, and the pictures decoded by ImageMagick, so that what the tests
// expect never comes from the toy's own reader.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const root = fileURLToPath(new URL('../..', import.meta.url));
export const siteDir = process.env.PIZZADROP_SITE || join(root, 'build-web');

export const kWidth = 415;
export const kHeight = 600;
const kRestOffset = 16;  // the background's corner at rest is at (−16, −16)
const kBlendWeight = 121;  // opacity 120: the screen moves 121/256 of the way a frame, rounded down

// Debian's browser, headless; Playwright's own download does not work here.
export function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.PIZZADROP_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
}

// A page of its own in a fresh context. The viewport is an odd number of
// pixels wide so that the centred canvas lies on whole pixels. A mobile one
// is a phone's or a tablet's: a touch screen, and the page's viewport as
// its meta element asks.
export async function openToy(browser, url, { init, deviceScaleFactor = 1, viewport = { width: 1281, height: 720 },
                                              isMobile = false, wait = true } = {}) {
  const context = await browser.newContext({ viewport, deviceScaleFactor, isMobile, hasTouch: isMobile });
  if (init) await context.addInitScript(init);
  const page = await context.newPage();
  const errors = [];
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push({ text: m.text(), url: m.location().url });
  });
  page.on('pageerror', (e) => errors.push({ text: e.message, url: '' }));
  await page.goto(url);
  if (wait) await page.waitForSelector('#screen');
  return { page, context, errors, close: () => context.close() };
}

// The canvas as R, G, B, A bytes, read inside the page in one task: no pass
// can come between. The page is a Playwright page or a toy of engine.mjs.
export async function canvasPixels(page) {
  const encoded = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return btoa(text);
  });
  return Buffer.from(encoded, 'base64');
}

// Where an element is in the viewport, in CSS pixels.
export function boxOf(page, selector = '#screen') {
  return page.evaluate((s) => {
    const box = document.querySelector(s).getBoundingClientRect();
    return { x: box.x, y: box.y, width: box.width, height: box.height };
  }, selector);
}

export const canvasBox = (page) => boxOf(page);

// Checks the line for a first visit against the canvas, where the layout
// shows one: whole in the viewport, below the canvas and over none of it.
// Gives the height that the canvas keeps free for it below itself: the
// room the canvas has is the viewport less that.
export function lineRoom(layout, what) {
  if (!layout.line) return 0;
  const [left, top, width, height] = layout.line;
  const [, canvasTop, , canvasHeight] = layout.box;
  const [roomX, roomY] = layout.view;
  const slack = 1 / 64;  // layout keeps sizes in 64ths of a CSS pixel
  assert.ok(left >= -slack && top >= -slack && left + width <= roomX + slack && top + height <= roomY + slack,
            `${what}: the line is not whole in the viewport: ${layout.line}`);
  assert.ok(top >= canvasTop + canvasHeight - slack, `${what}: the line ${layout.line} covers the canvas ${layout.box}`);
  return height;
}

// Where the canvas is, where the line for a first visit is while it shows
// (else null), and what the page around them does.
export const layoutOf = (page) => page.evaluate(() => {
  const canvas = document.getElementById('screen');
  const box = canvas.getBoundingClientRect();
  const help = document.getElementById('help');
  const line = help && !help.hidden ? help.getBoundingClientRect() : null;
  const root = document.documentElement;
  return {
    pixels: [canvas.width, canvas.height],
    box: [box.left, box.top, box.width, box.height],
    line: line && [line.left, line.top, line.width, line.height],
    view: [innerWidth, innerHeight],
    scroll: [root.scrollWidth, root.scrollHeight],
    ratio: devicePixelRatio,
  };
});

// The worker that keeps the site controls the page.
export async function kept(page) {
  const controlled = await within(10000, () => page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    return navigator.serviceWorker.controller !== null;
  }));
  assert.ok(controlled, 'no service worker controls the page');
}

// For a page's first script: notes when the canvas first shows anything but
// black, from navigation on, as window.firstFrameMs. The canvas opens black
// before the pictures arrive; the first frame blends the background over
// its middle row, which is all that is looked at, so that on a throttled
// phone the watch itself costs the page little.
export const watchFirstFrame = () => {
  new MutationObserver((records, observer) => {
    const canvas = document.getElementById('screen');
    if (!canvas) return;
    observer.disconnect();
    const context = canvas.getContext('2d');
    const look = () => {
      const data = context.getImageData(0, canvas.height >> 1, canvas.width, 1).data;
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

// For the page: how many times the canvas's columns given changed over the
// milliseconds given, looked at every animation frame.
export const countChanges = ({ columns, ms }) => new Promise((resolve) => {
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d');
  let last = '';
  let changes = 0;
  const end = performance.now() + ms;
  const look = () => {
    const strip = columns.map((x) => context.getImageData(x, 0, 1, canvas.height).data.join(',')).join(';');
    if (strip !== last) ++changes;
    last = strip;
    if (performance.now() < end) requestAnimationFrame(look);
    else resolve(changes);
  };
  requestAnimationFrame(look);
});

// Where the canvas's Screen pixel (x, y) is on the page, at whatever scale
// the canvas is shown: its middle.
export async function pagePoint(page, x, y) {
  const box = await boxOf(page);
  return { x: box.x + (x + 0.5) * box.width / kWidth, y: box.y + (y + 0.5) * box.height / kHeight };
}

// ImageMagick's convert, Debian's own when it is there.
export const convert = ['/usr/bin/convert-im6.q16', '/usr/bin/convert'].find(existsSync) || 'convert';

// A picture decoded by ImageMagick, from a file or from PNG bytes: width,
// height and R, G, B bytes; a transparent one over the background colour
// given.
export function decodePicture(source, { background } = {}) {
  const input = Buffer.isBuffer(source) ? 'png:-' : source;
  const over = background ? ['-background', background, '-flatten'] : [];
  const ppm = execFileSync(convert, [input, ...over, '-depth', '8', 'ppm:-'],
                           { input: Buffer.isBuffer(source) ? source : undefined, maxBuffer: 1 << 26 });
  const header = ppm.subarray(0, 64).toString('latin1').match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  if (!header) throw new Error(`ImageMagick gave no picture for ${input}`);
  const width = Number(header[1]);
  const height = Number(header[2]);
  const rgb = ppm.subarray(header[0].length, header[0].length + width * height * 3);
  return { width, height, rgb };
}

export function isMagenta(rgb, i) {
  return rgb[i] === 255 && rgb[i + 1] === 0 && rgb[i + 2] === 255;
}

// What n blends of a byte s make of a black Screen, for n = 0, 1, … until
// nothing moves any more; the last is where it rests.
export function fadeTable() {
  const table = [];
  let row = new Array(256).fill(0);
  for (;;) {
    table.push(row);
    const next = row.map((d, s) => Math.floor(((256 - kBlendWeight) * d + kBlendWeight * s) / 256));
    if (next.every((v, s) => v === row[s])) return table;
    row = next;
  }
}

// The Screen's pixel (x, y) under the background at rest, as an index into
// its R, G, B bytes.
export function backgroundIndex(background, x, y) {
  return ((y + kRestOffset) * background.width + x + kRestOffset) * 3;
}

// The canvas at rest over a background: every byte n blends from black,
// where the background is not magenta; black where it is.
export function fadedPicture(background, table, n) {
  const row = table[Math.min(n, table.length - 1)];
  const out = Buffer.alloc(kWidth * kHeight * 4);
  for (let y = 0; y < kHeight; ++y) {
    for (let x = 0; x < kWidth; ++x) {
      const b = backgroundIndex(background, x, y);
      const o = (y * kWidth + x) * 4;
      const magenta = isMagenta(background.rgb, b);
      for (let k = 0; k < 3; ++k) out[o + k] = magenta ? 0 : row[background.rgb[b + k]];
      out[o + 3] = 255;
    }
  }
  return out;
}

// The first pixel where two canvases differ, or null.
export function firstDifference(actual, expected) {
  for (let i = 0; i < expected.length; ++i) {
    if (actual[i] !== expected[i]) {
      const p = Math.floor(i / 4);
      const show = (b) => Array.from(b.subarray(p * 4, p * 4 + 4)).join(',');
      return `pixel (${p % kWidth}, ${Math.floor(p / kWidth)}) is ${show(actual)}, expected ${show(expected)}`;
    }
  }
  return null;
}

// Where the sprite's top-left corner lies, with every pixel of it that is
// not magenta exactly on the canvas, for a corner x and the first of the
// rows tried, which may lie above the canvas's top; null if nowhere.
export function findSprite(canvas, sprite, x0, fromY, toY) {
  for (let y0 = fromY; y0 <= toY; ++y0) {
    let matches = true;
    let seen = 0;
    for (let j = 0; j < sprite.height && matches; ++j) {
      const y = y0 + j;
      if (y < 0 || y >= kHeight) continue;
      for (let i = 0; i < sprite.width; ++i) {
        const x = x0 + i;
        const s = (j * sprite.width + i) * 3;
        if (x < 0 || x >= kWidth || isMagenta(sprite.rgb, s)) continue;
        const c = (y * kWidth + x) * 4;
        if (canvas[c] !== sprite.rgb[s] || canvas[c + 1] !== sprite.rgb[s + 1] || canvas[c + 2] !== sprite.rgb[s + 2]) {
          matches = false;
          break;
        }
        ++seen;
      }
    }
    if (matches && seen > 0) return y0;
  }
  return null;
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// In the page: the presses the toy's frames have seen, counted beside the
// page's own hook. The scene drops a pizza for a press that a frame sees,
// and on a busy machine a frame may come long after a 60 ms hold has ended.
export function countPresses() {
  if (window.pressesSeen === undefined) {
    window.pressesSeen = 0;
    let pageHook = Module.onPress;
    Object.defineProperty(Module, 'onPress', {
      configurable: true,
      get: () => () => {
        ++window.pressesSeen;
        if (pageHook) pageHook();
      },
      set: (hook) => { pageHook = hook; },
    });
  }
  return window.pressesSeen;
}

// Whether a frame has seen a press since countPresses gave `before`, within
// 3 s; page is anything with evaluate (a toy, or Playwright's page).
export function pressSeenSince(page, before) {
  return within(3000, () => page.evaluate((count) => window.pressesSeen > count, before));
}

// In the page: from now on, after every update the toy makes to the canvas,
// looks at it for one of two things and keeps what it saw in
// window.canvasWatches[key]. Reading the canvas after the fact can come too
// late on a busy machine: a pizza dropped high up is in sight for about
// 1.3 s, and one read of the canvas through a browser's driver has taken
// longer than that.
//   sprite ({ x0, fromY, width, height, rgb }): the sprite, every pixel of it
//     that is not magenta exact, its left column at x0 and its top on row
//     fromY or below (the first such row); each new row where it shows goes
//     into rows, until an update shows it nowhere.
//   band ([top, bottom]): whether those rows ever differ from what they
//     showed when the watch began, in changed.
export const watchCanvas = ({ key, sprite, band }) => {
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d');
  const watch = { rows: [], changed: false, updates: 0 };
  let look;
  const done = () => {
    if (context.canvasLooks.get(key) === look) context.canvasLooks.delete(key);
  };
  if (sprite) {
    const { x0, fromY, width, height } = sprite;
    const rgb = Uint8Array.from(atob(sprite.rgb), (c) => c.charCodeAt(0));
    const magenta = (i) => rgb[i] === 255 && rgb[i + 1] === 0 && rgb[i + 2] === 255;
    const left = Math.max(0, x0);
    const right = Math.min(canvas.width, x0 + width);
    look = () => {
      watch.updates += 1;
      const data = context.getImageData(left, 0, right - left, canvas.height).data;
      let found = false;
      for (let top = fromY; top < canvas.height && !found; ++top) {
        let matches = true;
        let seen = 0;
        for (let j = 0; j < height && matches; ++j) {
          const y = top + j;
          if (y < 0 || y >= canvas.height) continue;
          for (let x = left; x < right; ++x) {
            const s = (j * width + x - x0) * 3;
            if (magenta(s)) continue;
            const c = (y * (right - left) + x - left) * 4;
            if (data[c] !== rgb[s] || data[c + 1] !== rgb[s + 1] || data[c + 2] !== rgb[s + 2]) {
              matches = false;
              break;
            }
            ++seen;
          }
        }
        found = matches && seen > 0;
        if (found && watch.rows.at(-1) !== top) watch.rows.push(top);
      }
      if (!found && watch.rows.length) done();
    };
  } else {
    const [top, bottom] = band;
    const rows = () => context.getImageData(0, top, canvas.width, bottom - top).data;
    const before = rows();
    look = () => {
      watch.updates += 1;
      const now = rows();
      if (now.some((v, i) => v !== before[i])) {
        watch.changed = true;
        done();
      }
    };
  }
  if (!context.canvasLooks) {
    context.canvasLooks = new Map();
    context.putImageData = function (...update) {
      CanvasRenderingContext2D.prototype.putImageData.apply(this, update);
      for (const each of [...this.canvasLooks.values()]) each();
    };
  }
  window.canvasWatches ??= {};
  window.canvasWatches[key] = watch;
  context.canvasLooks.set(key, look);
};

// What a watch of watchCanvas has seen so far; null when there is none.
const watched = (page, key) => page.evaluate((key) => window.canvasWatches?.[key] ?? null, key);

const bandKey = (top, bottom) => `rows ${top} to ${bottom}`;

// Watches whether the canvas's rows from top to before bottom change from
// what they show now (watchCanvas).
export async function watchBand(page, top, bottom) {
  await page.evaluate(watchCanvas, { key: bandKey(top, bottom), band: [top, bottom] });
}

// Whether the rows that watchBand watches have changed, within the
// milliseconds given.
export async function bandChanged(page, top, bottom, ms) {
  return await within(ms, async () => {
    const watch = await watched(page, bandKey(top, bottom));
    if (!watch) throw new Error(`rows ${top} to ${bottom} are not watched`);
    return watch.changed;
  }) !== null;
}

let pizzaSprite;
const pizzaKey = (x, y) => `${x},${y}`;

// Watches for the pizza that a press with the pointer on Screen pixel (x, y)
// drops (watchCanvas): its top-left corner 47 pixels left of the pointer and 46 above.
export async function watchDrop(page, x, y) {
  pizzaSprite ??= decodePicture(join(siteDir, 'pizza.bmp'));
  const { width, height, rgb } = pizzaSprite;
  await page.evaluate(watchCanvas, {
    key: pizzaKey(x, y),
    sprite: { x0: x - 47, fromY: y - 46, width, height, rgb: Buffer.from(rgb).toString('base64') },
  });
}

// The first row, fromY or below, where the pizza that watchDrop watches for
// showed exactly, within the milliseconds given; null, and a line that says
// what was seen, if it never did.
export async function pizzaRow(page, x, y, fromY = y - 46, ms = 3000) {
  const key = pizzaKey(x, y);
  const found = await within(ms, async () => {
    const watch = await watched(page, key);
    if (!watch) throw new Error(`no pizza is watched for at (${x}, ${y})`);
    return watch.rows.find((row) => row >= fromY) ?? false;
  });
  if (found !== null) return found;
  const watch = await watched(page, key);
  const [left, top] = anyPizza(await canvasPixels(page));
  console.log(`# no exact pizza in columns ${x - 47} on from row ${fromY} in ${watch.updates} updates of the ` +
              `canvas; rows seen: ${watch.rows.join(', ') || 'none'}; the canvas now shows ` +
              (left === null ? 'none' : `one at (${left}, ${top})`));
  return null;
}

// The top-left corner of an exact pizza anywhere on the canvas, whole or
// cut by its edges; [null, null] when there is none.
function anyPizza(canvas) {
  for (let left = 1 - pizzaSprite.width; left < kWidth; ++left) {
    const top = findSprite(canvas, pizzaSprite, left, 1 - pizzaSprite.height, kHeight - 1);
    if (top !== null) return [left, top];
  }
  return [null, null];
}

// The rows at which the top of a pizza dropped with the pointer on row y
// is drawn, frame after frame: its speed grows by 0.2 a frame, and it is
// drawn at its position rounded.
export function fallRows(y) {
  const rows = new Set();
  for (let top = y - 46, speed = 0; top < kHeight; ) {
    speed += 0.2;
    top += speed;
    rows.add(Math.round(Math.fround(top)));
  }
  return rows;
}

// The updates the toy made to the canvas over the milliseconds given, on the
// page's clock, while the pizza that watchDrop watches for at (x, y) was in
// sight: each one is counted as the toy makes it, not as animation frames
// sample the canvas.
export function canvasUpdates(page, x, y, ms) {
  return page.evaluate(({ key, ms }) => new Promise((resolve) => {
    const watch = window.canvasWatches[key];
    const from = watch.updates;
    setTimeout(() => resolve(watch.updates - from), ms);
  }), { key: pizzaKey(x, y), ms });
}

// The row at which a pizza dropped with the pointer on row y is drawn for
// the last time: the frame that takes its middle past the bottom edge
// removes it.
export function lastFallRow(y) {
  let row = null;
  for (let top = y - 46, speed = 0; ;) {
    speed += 0.2;
    top += speed;
    if (top + 46 > kHeight) return row;
    row = Math.round(Math.fround(top));
  }
}

// How long a test waits for what the toy's frames bring about: the fade to
// rest, a pizza's fall, the table's shake and settling, the longest about
// 130 frames. With the three engines side by side, a busy core and the
// whole test command beside them, WebKit made as few as 3 frames a second.
// Only a test about to fail waits it out.
export const kFramesPatienceMs = 60000;

// Polls until the check gives a non-null value, or the time is up.
export async function within(ms, check) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value !== null && value !== undefined && value !== false) return value;
    if (Date.now() > end) return null;
    await sleep(50);
  }
}

// The scene's own frames, counted from one falling pizza: n frames after
// its drop a pizza has fallen 0.1·n·(n+1) pixels, whatever the browser
// shows of them. The sprite's middle column, as [r, g, b] a row (null where
// magenta), for trackFall.
export function spriteColumn() {
  const sprite = decodePicture(join(siteDir, 'pizza.bmp'));
  const x = sprite.width >> 1;
  return Array.from({ length: sprite.height }, (_, y) => {
    const i = (y * sprite.width + x) * 3;
    return isMagenta(sprite.rgb, i) ? null : [sprite.rgb[i], sprite.rgb[i + 1], sprite.rgb[i + 2]];
  });
}

// For the page: where the pizza whose middle column is x shows in each
// update the toy makes to the canvas, for the milliseconds given, as
// [time, top row] pairs: the rows where the column holds the sprite's
// exactly, its unmasked pixels on the canvas at least 20. The column is
// read from the pixels the toy hands putImageData, inside the toy's own
// pass, and never from the canvas: a look on every animation frame, reading
// the canvas back, held Chromium's timers back by about a millisecond a
// frame and cost the scene two or three of its frames a second.
export const trackFall = ({ x, column, ms }) => new Promise((resolve) => {
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d');
  const height = canvas.height;
  const shown = new Int16Array(height * 3).fill(-1);  // the column's r, g, b a row
  const seen = [];
  const find = () => {
    for (let top = -column.length + 20; top < height - 20; ++top) {
      let matched = 0;
      let ok = true;
      for (let j = 0; j < column.length && ok; ++j) {
        const y = top + j;
        const c = column[j];
        if (!c || y < 0 || y >= height) continue;
        ok = shown[y * 3] === c[0] && shown[y * 3 + 1] === c[1] && shown[y * 3 + 2] === c[2];
        ++matched;
      }
      if (ok && matched >= 20) return top;
    }
    return null;
  };
  const hadOwn = Object.hasOwn(context, 'putImageData');
  const put = context.putImageData;
  // The toy puts whole lines: putImageData(lines, 0, first line).
  const tracked = function (image, dx, dy) {
    const result = put.apply(this, arguments);
    const time = performance.now();
    const ix = x - dx;
    if (ix >= 0 && ix < image.width) {
      for (let iy = 0; iy < image.height; ++iy) {
        const y = dy + iy;
        if (y < 0 || y >= height) continue;
        const i = (iy * image.width + ix) * 4;
        shown[y * 3] = image.data[i];
        shown[y * 3 + 1] = image.data[i + 1];
        shown[y * 3 + 2] = image.data[i + 2];
      }
      const top = find();
      if (top !== null && (!seen.length || seen[seen.length - 1][1] !== top)) seen.push([time, top]);
    }
    return result;
  };
  context.putImageData = tracked;
  setTimeout(() => {
    if (context.putImageData === tracked) {
      if (hadOwn) context.putImageData = put;
      else delete context.putImageData;
    }
    resolve(seen);
  }, ms);
});

// The scene's frames a second from trackFall's sightings of a pizza dropped
// with its top at row `from`: each sighting's row tells how many frames it
// has fallen, and the slope of those counts over the sightings' times, by
// least squares, is the rate. The pizza must be the oldest in the toy: a
// frame stops moving pizzas at the first that falls out, so a younger one
// misses a frame each time an older one leaves.
export function fallFrameRate(seen, from) {
  const frames = (top) => (-1 + Math.sqrt(1 + 40 * (top - from))) / 2;
  const points = seen.filter(([, top]) => top > from).map(([t, top]) => [t / 1000, frames(top)]);
  if (points.length < 2) return NaN;
  const mean = (f) => points.reduce((sum, p) => sum + f(p), 0) / points.length;
  const t = mean(([s]) => s);
  const n = mean(([, f]) => f);
  return mean(([s, f]) => (s - t) * (f - n)) / mean(([s]) => (s - t) * (s - t));
}

// For the page, before its own script: times each step of the toy's frames
// in window.frameSteps. The scene's frame runs in the timeout that ends its
// pause, and that task ends with the frame's presentation pass, and in it
// putImageData, which takes the frame to the canvas; a page event's pass
// runs in a microtask after it. Also how late the timeouts come.
export const timeFrameSteps = () => {
  const steps = { frames: 0, frameMs: 0, late: 0, passes: 0, passMs: 0, puts: 0, putMs: 0, putRows: 0 };
  window.frameSteps = steps;
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    const start = performance.now();
    try {
      return put.apply(this, args);
    } finally {
      steps.putMs += performance.now() - start;
      steps.puts += 1;
      steps.putRows += args[6] ?? args[0].height;
    }
  };
  const timeout = window.setTimeout;
  window.setTimeout = function (callback, delay, ...rest) {
    if (typeof callback !== 'function') return timeout.call(window, callback, delay, ...rest);
    const asked = performance.now();
    return timeout.call(window, (...a) => {
      const start = performance.now();
      try {
        return callback(...a);
      } finally {
        steps.frames += 1;
        steps.late += start - asked - (delay || 0);
        steps.frameMs += performance.now() - start;
      }
    }, delay, ...rest);
  };
  const microtask = window.queueMicrotask;
  window.queueMicrotask = function (callback) {
    return microtask.call(window, () => {
      const start = performance.now();
      try {
        return callback();
      } finally {
        steps.passes += 1;
        steps.passMs += performance.now() - start;
      }
    });
  };
};

// What timeFrameSteps saw between two readings of window.frameSteps, a
// frame each, in one line.
export function frameStepsLine(before, after, seconds) {
  const d = Object.fromEntries(Object.keys(after).map((k) => [k, after[k] - before[k]]));
  const each = (ms, n) => (n ? ms / n : 0).toFixed(2);
  return `${(d.frames / seconds).toFixed(1)} timeouts a second (the scene's frames, each with its pass, and any ` +
         `other timer): ${each(d.frameMs, d.frames)} ms of work each, ${each(d.late, d.frames)} ms later than asked; ` +
         `${(d.passes / seconds).toFixed(1)} passes a second after page events, ${each(d.passMs, d.passes)} ms each; ` +
         `${(d.puts / seconds).toFixed(1)} putImageData a second, ${each(d.putMs, d.puts)} ms each ` +
         `(${each(d.putRows, d.puts)} rows)`;
}
