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
// black, from navigation on, as window.firstFrameMs.
export const watchFirstFrame = () => {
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
// rows tried; -1 if nowhere.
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
  return -1;
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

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
