// The toy's page on phones and tablets, and without a network: Chromium's
// phone and tablet emulation, with touches sent as a touch screen sends
// them, a hold between landing and lift; the site installed as an app and
// kept by its service worker.

import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { execFileSync } from 'node:child_process';

import { audit, describeViolations } from './audit.mjs';
import { serveSite, sitePath } from './server.mjs';
import {
  canvasPixels, convert, countPresses, decodePicture, fallRows, fadeTable, fadedPicture, findSprite, firstDifference, kFramesPatienceMs, kHeight, kWidth, launchBrowser,
  kept, layoutOf, lineRoom, openToy, pagePoint, pizzaRow, pressSeenSince, siteDir,
  sleep, watchDrop, within,
} from './toy.mjs';

const phone = { viewport: { width: 360, height: 740 }, deviceScaleFactor: 3, isMobile: true };
const tablet = { viewport: { width: 800, height: 1280 }, deviceScaleFactor: 2, isMobile: true };

let site;
let browser;
const pizza = decodePicture(join(siteDir, 'pizza.bmp'));
const fade = fadeTable();
const restOver = (background) => fadedPicture(background, fade, fade.length - 1);
const rest = restOver(decodePicture(join(siteDir, 'background.bmp')));

before(async () => {
  site = await serveSite(siteDir);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await site?.close();
});

const toyUrl = () => site.origin + sitePath;

async function atRest(page, picture = rest) {
  const settled = await within(kFramesPatienceMs, async () => firstDifference(await canvasPixels(page), picture) === null);
  assert.ok(settled, 'the background never came to rest: ' + firstDifference(await canvasPixels(page), picture));
}

async function reloadAtRest(toy, picture = rest) {
  await toy.page.reload();
  await toy.page.waitForSelector('#screen', { timeout: 10000 });
  await atRest(toy.page, picture);
}

async function openAtRest(device, url = toyUrl(), init) {
  const toy = await openToy(browser, url, { ...device, init });
  await atRest(toy.page);
  return toy;
}

async function finish(toy, allowed = () => false) {
  const errors = toy.errors.filter((e) => !allowed(e));
  await toy.close();
  assert.deepEqual(errors, [], 'the browser console reported errors');
}

// The browser's own input, as a touch screen and a pen send it: one event
// for each change of the points down, in CSS pixels of the page.
async function inputOf(toy) {
  const cdp = await toy.context.newCDPSession(toy.page);
  const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: points.map(({ x, y, id = 0 }) => ({ x, y, id })),
  });
  const pen = (type, at, buttons) => cdp.send('Input.dispatchMouseEvent', {
    type, x: at.x, y: at.y, button: 'left', buttons, clickCount: 1, pointerType: 'pen',
  });
  return {
    cdp,
    touch,
    // One finger, held for the time given.
    async hold(at, ms = 100) {
      await touch('touchStart', [at]);
      await sleep(ms);
      await touch('touchEnd', []);
    },
    // The mouse, held for the time given and on until a frame has seen the
    // press when it is to drop a pizza: a press and release between two
    // frames drop nothing, and a busy machine can space them further apart.
    async mouseHold(at, ms = 100, drops = true) {
      await toy.page.mouse.move(at.x, at.y);
      await sleep(50);  // a frame sees the pointer before the press
      const seen = drops ? await toy.page.evaluate(countPresses) : 0;
      await toy.page.mouse.down();
      await sleep(ms);
      if (drops) await pressSeenSince(toy.page, seen);
      await toy.page.mouse.up();
    },
    async penHold(at, ms = 100) {
      await pen('mouseMoved', at, 0);
      await pen('mousePressed', at, 1);
      await sleep(ms);
      await pen('mouseReleased', at, 0);
    },
    // Fingers drawn along lines in steps, all at once: [from, to] for each.
    async swipe(...lines) {
      const along = (t) => lines.map(([from, to], id) => ({
        x: from.x + (to.x - from.x) * t, y: from.y + (to.y - from.y) * t, id,
      }));
      const steps = 10;
      await touch('touchStart', along(0));
      for (let i = 1; i <= steps; ++i) {
        await sleep(16);
        await touch('touchMove', along(i / steps));
      }
      await touch('touchEnd', []);
    },
  };
}


// The canvas lies whole in the viewport, centred, in proportion to a device
// pixel; it fills the room across or down when the room is smaller than the
// Screen, and is exactly 415 × 600 CSS pixels where it fits. While the line
// for a first visit shows, it lies below the canvas, over none of it: where
// the centred canvas leaves it too little room, the canvas is centred in the
// room above it, and that is the room it fills.
function checkFits(layout, what) {
  const [left, top, width, height] = layout.box;
  const [roomX, roomY] = layout.view;
  const device = 1 / layout.ratio;
  const line = lineRoom(layout, what);
  assert.deepEqual(layout.pixels, [kWidth, kHeight], `${what}: the canvas's own pixels changed`);
  assert.ok(layout.scroll[0] <= roomX && layout.scroll[1] <= roomY, `${what}: the page scrolls: ${layout.scroll}`);
  assert.ok(left >= 0 && top >= 0 && left + width <= roomX && top + height <= roomY, `${what}: not whole: ${layout.box}`);
  const centred = Math.abs(top + height / 2 - roomY / 2) <= device;
  const aboveLine = line > 0 && Math.abs(top + height / 2 - (roomY - line) / 2) <= device &&
                    roomY - height < 2 * line + device;
  assert.ok(Math.abs(left + width / 2 - roomX / 2) <= device && (centred || aboveLine),
            `${what}: not centred: ${layout.box}`);
  const roomDown = centred ? roomY - 2 * line : roomY - line;
  if (roomX >= kWidth && roomDown >= kHeight) {
    assert.deepEqual([width, height], [kWidth, kHeight], `${what}: resized where the Screen fits`);
    return;
  }
  assert.ok(Math.abs(width * kHeight - height * kWidth) <= kHeight * device, `${what}: out of proportion: ${layout.box}`);
  assert.ok(width >= roomX - device || height >= roomDown - device, `${what}: the room is not used: ${layout.box}`);
  for (const side of [width, height]) {
    // Layout keeps sizes in 64ths of a CSS pixel.
    const off = Math.abs(side * layout.ratio - Math.round(side * layout.ratio));
    assert.ok(off <= layout.ratio / 64, `${what}: ${side} is not a whole number of device pixels`);
  }
}

test('the canvas fits a phone, a tablet and a short window whole, without scrolling, shows the exact resting picture, and fits again when the phone turns', async () => {
  const devices = [
    ['a phone', phone],
    ['a tablet', tablet],
    ['a phone held sideways', { ...phone, viewport: { width: 740, height: 360 } }],
    ['a short desktop window', { viewport: { width: 1281, height: 500 } }],
  ];
  for (const [what, device] of devices) {
    const toy = await openAtRest(device);
    checkFits(await layoutOf(toy.page), what);
    await finish(toy);
  }

  const toy = await openAtRest(phone);
  for (const viewport of [{ width: 740, height: 360 }, phone.viewport]) {
    await toy.page.setViewportSize(viewport);
    const what = `turned to ${viewport.width} × ${viewport.height}`;
    const fits = async () => {
      const layout = await layoutOf(toy.page);
      if (layout.view[0] !== viewport.width) return null;
      try {
        checkFits(layout, what);
        return layout;
      } catch {
        return null;
      }
    };
    if (!(await within(2000, fits))) checkFits(await layoutOf(toy.page), what);
  }
  await atRest(toy.page);
  await finish(toy);
});

test('a finger or a pen held for 100 ms drops a pizza exactly under it, at two places, on a phone and a tablet; so does the mouse on a canvas made smaller', async () => {
  const cases = [
    ['a finger on a phone', phone, 'hold'],
    ['a pen on a phone', phone, 'penHold'],
    ['a finger on a tablet', tablet, 'hold'],
    ['the mouse in a short window', { viewport: { width: 1281, height: 500 } }, 'mouseHold'],
  ];
  for (const [what, device, how] of cases) {
    const toy = await openAtRest(device);
    const input = await inputOf(toy);
    for (const [x, y] of [[120, 90], [331, 305]]) {
      await watchDrop(toy.page, x, y);
      await input[how](await pagePoint(toy.page, x, y));
      const row = await pizzaRow(toy.page, x, y);
      assert.notEqual(row, null, `${what}: no exact pizza under (${x}, ${y})`);
      // The pizza lies on its fall from the point pressed.
      assert.ok(fallRows(y).has(row), `${what}: the pizza was found at row ${row}, which no fall from (${x}, ${y}) reaches`);
    }
    await finish(toy);
  }
});

test('a second finger that lands while one is down drops nothing, whichever lifts first', async () => {
  const [a, b] = [[100, 150], [320, 300]];
  for (const firstLifts of [false, true]) {
    const toy = await openAtRest(phone);
    const input = await inputOf(toy);
    const one = { ...(await pagePoint(toy.page, ...a)), id: 1 };
    const two = { ...(await pagePoint(toy.page, ...b)), id: 2 };
    await watchDrop(toy.page, ...a);
    await input.touch('touchStart', [one]);
    await sleep(100);
    await input.touch('touchStart', [one, two]);
    await sleep(150);
    await input.touch('touchMove', firstLifts ? [two] : [one]);
    await sleep(150);
    await input.touch('touchEnd', []);
    assert.notEqual(await pizzaRow(toy.page, ...a), null, 'the first finger dropped no pizza');
    // Whatever the canvas shows from now on, no pizza is under the second.
    for (let look = 0; look < 10; ++look) {
      const found = findSprite(await canvasPixels(toy.page), pizza, b[0] - 47, 0, kHeight);
      assert.equal(found, null, `the second finger dropped a pizza (the first ${firstLifts ? 'lifted first' : 'held'})`);
      await sleep(80);
    }
    await finish(toy);
  }
});

test('a finger that slides off the canvas and lifts outside it ends there: the next finger drops its pizza', async () => {
  const toy = await openAtRest(phone);
  const input = await inputOf(toy);
  const box = await toy.page.locator('#screen').boundingBox();
  // From the canvas down into the page's margin below it, lifted there.
  // The finger lands high up, so that its pizza is in sight for over 70
  // frames while the finger slides on.
  await watchDrop(toy.page, 60, 100);
  await input.swipe([await pagePoint(toy.page, 60, 100), { x: box.x + 60, y: box.y + box.height + 40 }]);
  assert.notEqual(await pizzaRow(toy.page, 60, 100), null, 'the sliding finger dropped no pizza where it landed');
  await watchDrop(toy.page, 300, 120);
  await input.hold(await pagePoint(toy.page, 300, 120));
  assert.notEqual(await pizzaRow(toy.page, 300, 120), null, 'the next finger dropped no pizza');
  await finish(toy);
});

// What the emulation does to a page that lets it: two fingers spread zoom
// it; a long press neither selects nor opens a menu there, so the page's
// own refusals are checked as well.
test('swipes, a double tap, a long press and pinches over the canvas scroll, zoom, select, reload and open nothing', async () => {
  const watch = () => {
    window.pageLoad = Math.random();  // a reload, a pull to refresh, would lose it
    window.menus = [];
    window.addEventListener('contextmenu', (e) => window.menus.push(e.defaultPrevented));
  };
  const toy = await openAtRest(phone, toyUrl(), watch);
  const loaded = await toy.page.evaluate(() => window.pageLoad);
  const input = await inputOf(toy);
  const at = (x, y) => pagePoint(toy.page, x, y);
  const gestures = [
    ['a swipe up', async () => input.swipe([await at(200, 550), await at(200, 20)])],
    ['a swipe down from the top edge', async () => input.swipe([await at(200, 2), await at(200, 590)])],
    ['a swipe right', async () => input.swipe([await at(10, 300), await at(405, 320)])],
    ['a swipe left', async () => input.swipe([await at(405, 100), await at(10, 90)])],
    ['a double tap', async () => {
      await input.hold(await at(207, 300), 40);
      await sleep(60);
      await input.hold(await at(207, 300), 40);
    }],
    ['a long press', async () => input.hold(await at(150, 400), 1200)],
    ['two fingers spread', async () => input.swipe([await at(180, 300), await at(20, 200)],
                                                   [await at(230, 300), await at(400, 400)])],
    ['two fingers pinched', async () => input.swipe([await at(20, 200), await at(180, 300)],
                                                    [await at(400, 400), await at(230, 300)])],
  ];
  for (const [what, gesture] of gestures) {
    await gesture();
    await sleep(300);
    const page = await toy.page.evaluate(() => ({
      load: window.pageLoad,
      scroll: [scrollX, scrollY, document.documentElement.scrollTop, document.body.scrollTop],
      zoom: [visualViewport.scale, visualViewport.offsetLeft, visualViewport.offsetTop],
      selection: [getSelection().toString(), getSelection().type],
      menus: window.menus,
    }));
    assert.equal(page.load, loaded, `${what}: the page was loaded again`);
    assert.deepEqual(page.scroll, [0, 0, 0, 0], `${what}: the page scrolled`);
    assert.deepEqual(page.zoom, [1, 0, 0], `${what}: the page zoomed`);
    assert.equal(page.selection[0], '', `${what}: something was selected`);
    assert.notEqual(page.selection[1], 'Range', `${what}: something was selected`);
    assert.ok(page.menus.every((prevented) => prevented), `${what}: the browser opened a menu`);
  }
  const refusals = await toy.page.evaluate(() => {
    const canvas = document.getElementById('screen');
    return {
      // A menu asked for on the canvas, as a long press asks on a phone.
      menu: !canvas.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })),
      style: ['userSelect', 'webkitUserSelect', 'touchAction'].map((key) => getComputedStyle(canvas)[key]),
    };
  });
  assert.deepEqual(refusals, { menu: true, style: ['none', 'none', 'none'] }, 'the canvas lets the browser act');
  checkFits(await layoutOf(toy.page), 'after the gestures');
  await finish(toy);
});

test('after one visit the page reloads without a network, comes to rest and drops pizzas', async () => {
  const toy = await openAtRest(phone);
  await kept(toy.page);
  await toy.context.setOffline(true);
  await reloadAtRest(toy);
  const input = await inputOf(toy);
  await watchDrop(toy.page, 200, 150);
  await input.hold(await pagePoint(toy.page, 200, 150));
  assert.notEqual(await pizzaRow(toy.page, 200, 150), null, 'no exact pizza under the finger');
  // Offline, the browser's check for a newer worker fails; nothing else does.
  await finish(toy, (e) => /sw\.js|service ?worker/i.test(e.text + e.url));
});

// A copy of the site whose program is marked: a line at the end of
// pizzadrop.js, and a custom section, which WebAssembly ignores, at the end
// of pizzadrop.wasm. A mark stands for a build.
function markBuild(dir, mark) {
  const js = readFileSync(join(siteDir, 'pizzadrop.js'), 'utf8');
  writeFileSync(join(dir, 'pizzadrop.js'), `${js}\nwindow.scriptBuild = ${JSON.stringify(mark)};\n`);
  const name = Buffer.from('pizzadrop-build');
  const body = Buffer.concat([Buffer.from([name.length]), name, Buffer.from(mark)]);
  assert.ok(body.length < 128);
  writeFileSync(join(dir, 'pizzadrop.wasm'),
                Buffer.concat([readFileSync(join(siteDir, 'pizzadrop.wasm')), Buffer.from([0, body.length]), body]));
}

// Notes the build mark of every WebAssembly module the page compiles.
const watchBuilds = () => {
  window.programBuilds = [];
  const note = (result) => {
    const module = result instanceof WebAssembly.Module ? result : result.module;
    if (!module) return result;
    for (const section of WebAssembly.Module.customSections(module, 'pizzadrop-build')) {
      window.programBuilds.push(new TextDecoder().decode(section));
    }
    return result;
  };
  for (const name of ['instantiate', 'instantiateStreaming', 'compile', 'compileStreaming']) {
    const original = WebAssembly[name];
    if (original) WebAssembly[name] = (...args) => original.apply(WebAssembly, args).then(note);
  }
};

test('online every visit gets the server\'s current files: a replaced picture, a rebuilt site; a pair kept is never mixed with a new one', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'pizzadrop-site-'));
  const copy = await serveSite(dir);
  try {
    cpSync(siteDir, dir, { recursive: true });
    markBuild(dir, 'A');
    const url = copy.origin + sitePath;
    const toy = await openAtRest(phone, url, watchBuilds);
    await kept(toy.page);
    const builds = () => toy.page.evaluate(() => [window.scriptBuild, ...window.programBuilds]);
    assert.deepEqual(await builds(), ['A', 'A']);

    // A new picture and a new build on the server: the next visit has both.
    execFileSync(convert, [join(siteDir, 'background.bmp'), '-flop', `BMP3:${join(dir, 'background.bmp')}`]);
    const flopped = restOver(decodePicture(join(dir, 'background.bmp')));
    assert.notEqual(firstDifference(flopped, rest), null);
    markBuild(dir, 'B');
    await reloadAtRest(toy, flopped);
    assert.deepEqual(await builds(), ['B', 'B'], 'the rebuilt site did not replace the old one');

    // Build C comes, but the network fails for its WebAssembly: the page
    // runs the pair it kept, B, whole.
    markBuild(dir, 'C');
    copy.broken.add('pizzadrop.wasm');
    await reloadAtRest(toy, flopped);
    assert.deepEqual(await builds(), ['B', 'B'], 'a script and WebAssembly of two builds were mixed');
    copy.broken.clear();
    await reloadAtRest(toy, flopped);
    assert.deepEqual(await builds(), ['C', 'C']);

    // And without a network, what was seen last.
    await toy.context.setOffline(true);
    await reloadAtRest(toy, flopped);
    assert.deepEqual(await builds(), ['C', 'C']);
    await finish(toy, (e) => /pizzadrop\.wasm|sw\.js|service ?worker|Failed to fetch/i.test(e.text + e.url));
  } finally {
    await copy.close();
    rmSync(dir, { recursive: true, force: true });
  }
});

test('the manifest names the app, its folder and its icons, which are what they say; the worker controls the page after a reload', async () => {
  const toy = await openAtRest(phone);
  const declared = await toy.page.evaluate(() => ({
    manifest: document.querySelector('link[rel=manifest]').href,
    theme: document.querySelector('meta[name=theme-color]').content,
  }));
  const manifest = JSON.parse(await (await fetch(declared.manifest)).text());
  assert.equal(manifest.name, 'Pizzadrop');
  assert.ok(manifest.short_name && manifest.short_name.length <= 12, `short name: ${manifest.short_name}`);
  assert.equal(manifest.display, 'standalone');
  for (const key of ['start_url', 'scope']) assert.equal(new URL(manifest[key], declared.manifest).href, toyUrl(), key);
  assert.equal(manifest.theme_color, declared.theme);
  for (const key of ['background_color', 'theme_color']) {
    const [r, g, b] = manifest[key].match(/^#(..)(..)(..)$/).slice(1).map((h) => parseInt(h, 16));
    assert.ok(0.2126 * r + 0.7152 * g + 0.0722 * b < 64, `${key} ${manifest[key]} is not dark`);
  }
  const sizes = (purpose) => manifest.icons.filter((i) => (i.purpose || 'any').split(' ').includes(purpose))
    .map((i) => i.sizes).sort();
  assert.deepEqual(sizes('any'), ['192x192', '512x512']);
  assert.equal(sizes('maskable').length, 1);

  for (const icon of manifest.icons) {
    const answer = await fetch(new URL(icon.src, declared.manifest));
    assert.equal(answer.status, 200, icon.src);
    const bytes = Buffer.from(await answer.arrayBuffer());
    assert.equal(icon.type, 'image/png');
    assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], `${icon.src} is no PNG`);
    // Over black and over white: where they differ the icon lets the
    // ground through.
    const black = decodePicture(bytes, { background: 'black' });
    const white = decodePicture(bytes, { background: 'white' });
    assert.equal(`${black.width}x${black.height}`, icon.sizes, `${icon.src} is not ${icon.sizes}`);
    const size = black.width;
    const see = (x, y) => {
      const i = (y * size + x) * 3;
      return { clear: black.rgb[i] !== white.rgb[i], rgb: [...black.rgb.subarray(i, i + 3)] };
    };
    if (icon.purpose === 'maskable') {
      // Opaque, and the pizza within the middle circle of 80 per cent that
      // every launcher's crop keeps: outside it, only the ground.
      const ground = see(0, 0).rgb;
      for (let y = 0; y < size; ++y) {
        for (let x = 0; x < size; ++x) {
          const p = see(x, y);
          assert.ok(!p.clear, `${icon.src} is not opaque at (${x}, ${y})`);
          const out = Math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2) > 0.4 * size;
          if (out) assert.deepEqual(p.rgb, ground, `${icon.src}: the pizza leaves the safe circle at (${x}, ${y})`);
        }
      }
    } else {
      // A round pizza on nothing: clear corners, an opaque middle.
      assert.ok(see(0, 0).clear && see(size - 1, size - 1).clear, `${icon.src} has no clear corners`);
      assert.ok(!see(size >> 1, size >> 1).clear, `${icon.src} is clear in the middle`);
    }
  }

  await kept(toy.page);
  await toy.page.reload();
  await toy.page.waitForSelector('#screen');
  assert.equal(await toy.page.evaluate(() => navigator.serviceWorker.controller?.scriptURL), toyUrl() + 'sw.js');
  await finish(toy);
});

test('a browser without service workers plays all the same; from a file the page says in one line how to open it', async () => {
  const toy = await openAtRest(phone, toyUrl(), () => { delete Navigator.prototype.serviceWorker; });
  assert.equal(await toy.page.evaluate(() => 'serviceWorker' in navigator), false);
  const input = await inputOf(toy);
  await watchDrop(toy.page, 250, 200);
  await input.hold(await pagePoint(toy.page, 250, 200));
  assert.notEqual(await pizzaRow(toy.page, 250, 200), null, 'no exact pizza under the finger');
  await finish(toy);

  const fromFile = await openToy(browser, 'file://' + join(siteDir, 'index.html'), { wait: false });
  const line = await within(5000, () => fromFile.page.evaluate(() => document.getElementById('message')?.textContent));
  assert.match(line, /^Pizzadrop runs from a web server, not from a file/);
  // The browser's own refusal to fetch beside a file is all it reports.
  await finish(fromFile, (e) => /file:|CORS|ERR_FAILED|Failed to fetch|abort/i.test(e.text + e.url));
});

// The line for a first visit on a touch screen: its words, where it lies
// as the phone turns, and the audit there.
describe('the page as a first visitor meets it on a phone', () => {
  const touchWords = 'Tap to drop a pizza.';
  const mouseWords = 'Click to drop a pizza. Escape ends the toy.';
  const help = (page) => page.evaluate(() => {
    const line = document.getElementById('help');
    return { shown: !line.hidden, words: line.textContent };
  });
  const sideways = { width: 740, height: 360 };

  async function noViolations(page, when) {
    const violations = await audit(page);
    assert.equal(violations.length, 0, `axe on a phone ${when}:\n${describeViolations(violations)}`);
  }

  // Laid out afresh for the viewport, the line showing or gone.
  async function fitted(toy, viewport, withLine) {
    await toy.page.setViewportSize(viewport);
    const what = `${viewport.width} × ${viewport.height}`;
    const layout = await within(2000, async () => {
      const seen = await layoutOf(toy.page);
      if (seen.view[0] !== viewport.width || Boolean(seen.line) !== withLine) return null;
      try {
        checkFits(seen, what);
        return seen;
      } catch {
        return null;
      }
    });
    if (!layout) checkFits(await layoutOf(toy.page), what);
    return layout.box;
  }

  test('on a phone the line says Tap, below the canvas in both orientations; it goes at the first tap, and the canvas keeps 90 % of its size', async () => {
    const toy = await openAtRest(phone);
    assert.deepEqual(await help(toy.page), { shown: true, words: touchWords });
    await noViolations(toy.page, 'on arrival');
    const orientations = [phone.viewport, sideways];
    const withLine = [];
    for (const viewport of orientations) withLine.push(await fitted(toy, viewport, true));
    await noViolations(toy.page, 'sideways');

    const input = await inputOf(toy);
    await watchDrop(toy.page, 200, 150);
    await input.hold(await pagePoint(toy.page, 200, 150));
    assert.notEqual(await pizzaRow(toy.page, 200, 150), null, 'no exact pizza under the finger');
    assert.ok(await within(2000, async () => !(await help(toy.page)).shown), 'the line stayed after the first pizza');
    await noViolations(toy.page, 'after the first tap');

    for (const [i, viewport] of orientations.entries()) {
      const [kept, was] = [withLine[i], await fitted(toy, viewport, false)];
      const what = `${viewport.width} × ${viewport.height}`;
      assert.ok(kept[2] >= 0.9 * was[2] && kept[3] >= 0.9 * was[3],
                `${what}: the line leaves the canvas ${kept[2]} × ${kept[3]} of ${was[2]} × ${was[3]}`);
    }
    assert.equal((await help(toy.page)).shown, false, 'the line came back');
    await finish(toy);
  });

  test('the words follow the input: a mouse on a touch screen says Click, a finger again Tap; a desktop without touch says Click', async () => {
    const toy = await openAtRest(phone);
    const box = await toy.page.locator('#screen').boundingBox();
    const beside = { x: box.x + box.width / 2, y: box.y / 2 };  // above the canvas: nothing drops there
    const input = await inputOf(toy);
    await input.mouseHold(beside, 100, false);
    assert.deepEqual(await help(toy.page), { shown: true, words: mouseWords });
    await input.hold(beside);
    assert.deepEqual(await help(toy.page), { shown: true, words: touchWords });
    await input.penHold(beside);
    assert.deepEqual(await help(toy.page), { shown: true, words: touchWords });
    assert.equal(firstDifference(await canvasPixels(toy.page), rest), null, 'a press beside the canvas drew something');
    await finish(toy);

    const desktop = await openAtRest({ viewport: { width: 1281, height: 500 } });
    assert.deepEqual(await help(desktop.page), { shown: true, words: mouseWords });
    checkFits(await layoutOf(desktop.page), 'a short desktop window');
    await finish(desktop);
  });
});
