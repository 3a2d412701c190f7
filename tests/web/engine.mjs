// The browser engines that the page tests run in, behind one small driver,
// chosen by PIZZADROP_ENGINE:
//
//   chromium  Debian's Chromium, headless, through Playwright (the default)
//   firefox   Debian's firefox-esr through puppeteer-core over WebDriver BiDi
//   webkit    WebKitGTK's MiniBrowser through WebKitWebDriver (W3C WebDriver)
//
// Firefox and WebKit run with real windows in an X session of their own
// (xsession.mjs), and take the mouse and keys as X input: under automation
// alone a Firefox page never gets the focus. A toy is one page of the
// site, in a fresh browser context:
//
//   toy.evaluate(fn, arg)      runs fn(arg) in the page; its promise is awaited
//   toy.waitFor(selector)      until an element matches
//   toy.move(at), down(button), up(button), press(key), wheel(dy)
//                              input at a point of the viewport, in CSS pixels
//   toy.focusElsewhere()       another window takes the focus (real windows)
//   toy.shot()                 what the screen shows of the canvas, as PNG bytes
//   toy.reload(), toy.goto(url), toy.close()
//   toy.errors                 the console's errors, complete once closed
//   toy.pid                    the browser process that shows the page

import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { withPageScript } from './server.mjs';
import { canvasBox, launchBrowser as launchHeadlessChromium, openToy } from './toy.mjs';
import { PageCrashed, startDriver } from './webdriver.mjs';
import { startXSession, xButton, xKey } from './xsession.mjs';

export const engine = process.env.PIZZADROP_ENGINE || 'chromium';
if (!['chromium', 'firefox', 'webkit'].includes(engine)) throw new Error(`no engine ${engine}`);

// A test's body, run once more if WebKit's page process crashed under it
// (PageCrashed, webdriver.mjs): that is the browser's fault, not the page's,
// and the log says each time it happens. A second crash fails the test.
export function onceMoreAfterCrash(name, body) {
  return async (...args) => {
    try {
      return await body(...args);
    } catch (e) {
      if (!(e instanceof PageCrashed)) throw e;
      console.log(`# ${engine}'s page process crashed under "${name}" (${e.message}); the test runs once more`);
      return body(...args);
    }
  };
}

// What a test needs that an engine lacks, and why; undefined when it can run.
// Device emulation (touch, pens, phones, a device pixel ratio, a viewport
// larger than the screen) is Chromium's alone.
export function lacks(...needs) {
  const reasons = {
    emulation: engine !== 'chromium' &&
      `${engine} has no device emulation here: a device pixel ratio, touch and a viewport larger than the screen are Chromium's`,
    window: engine === 'chromium' &&
      'headless Chromium has no window that another could take the focus from: its page always has it',
  };
  return needs.map((need) => reasons[need]).find(Boolean);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// One toy at a time: a test that failed before it closed its toy has it
// closed when the next opens (WebKit's driver keeps one session alone).
export async function launchBrowser() {
  const browser = await (engine === 'firefox' ? launchFirefox() : engine === 'webkit' ? launchWebKit() : launchChromium());
  let open = null;
  const closeOpen = async () => {
    const toy = open;
    open = null;
    if (toy) await toy.close().catch(() => {});
  };
  return {
    ...browser,
    async open(url, options) {
      await closeOpen();
      const toy = await browser.open(url, options);
      const close = toy.close;
      toy.close = async () => {
        if (open === toy) open = null;
        await close();
      };
      open = toy;
      return toy;
    },
    async close() {
      await closeOpen();
      await browser.close();
    },
  };
}

// Debian's Chromium, headless, as the phone tests have it.
async function launchChromium() {
  const browser = await launchHeadlessChromium();
  return {
    playwright: browser,
    async open(url, options) {
      const { page, errors, close } = await openToy(browser, url, options);
      return {
        page,
        errors,
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        waitFor: (selector, timeout = 10000) => page.waitForSelector(selector, { timeout }),
        move: (at) => page.mouse.move(at.x, at.y),
        down: (button = 'left') => page.mouse.down({ button }),
        up: (button = 'left') => page.mouse.up({ button }),
        press: (key) => page.keyboard.press(key),
        wheel: (dy) => page.mouse.wheel(0, dy),
        setViewport: (size) => page.setViewportSize(size),
        shot: async () => page.screenshot({ clip: await canvasBox(page) }),
        focusElsewhere: () => { throw new Error(lacks('window')); },
        reload: async () => {
          await page.reload();
          await page.waitForSelector('#screen', { timeout: 10000 });
        },
        close,
      };
    },
    close: () => browser.close(),
  };
}

// The page's record of the pointer's moves over it, kept from the first
// call on: the screen point and the viewport's point (CSS pixels) of each.
// Answers how many it holds.
const pointerMoves = () => {
  window.pizzadropMoves ??= (() => {
    const moves = [];
    addEventListener('mousemove', (e) => moves.push([e.screenX, e.screenY, e.clientX, e.clientY]), true);
    return moves;
  })();
  return window.pizzadropMoves.length;
};

// The viewport's point of the first move, after the count given, that took
// the pointer to the screen point (sx, sy), once the page has heard it,
// however busy it is; null if none comes within the time. The screen point
// tells that move from any other the page hears late.
const heardAt = ({ after, sx, sy, ms }) => new Promise((resolve) => {
  const end = performance.now() + ms;
  const look = () => {
    const move = (window.pizzadropMoves || []).slice(after).find(([x, y]) => x === sx && y === sy);
    if (move) resolve([move[2], move[3]]);
    else if (performance.now() > end) resolve(null);
    else setTimeout(look, 10);
  };
  look();
});

// X input for a page in a real window: the viewport's corner on the screen
// is found from where a pointer moved to a known place lands; after that
// every point of the viewport is a point of the screen. Each move is checked
// against where the page saw the pointer: a window that its manager moved
// after the corner was found would otherwise take every click elsewhere.
function xInput(x, windowId, evaluate) {
  let origin = null;
  let pointer = null;  // the screen point the last move went to
  const screenPoint = (at) => [Math.round(origin.x + at.x - 0.5), Math.round(origin.y + at.y - 0.5)];
  const moveTo = async (at, again = true) => {
    const [sx, sy] = screenPoint(at);
    if (pointer && pointer[0] === sx && pointer[1] === sy) return;  // no move, so nothing to hear
    const before = await evaluate(pointerMoves);
    await x.xdotool('mousemove', '--sync', String(sx), String(sy));
    pointer = [sx, sy];
    const seen = await evaluate(heardAt, { after: before, sx, sy, ms: 3000 });
    if (!seen || (Math.abs(sx - origin.x - seen[0]) < 1 && Math.abs(sy - origin.y - seen[1]) < 1)) return;
    console.log(`# the pointer sent to (${at.x}, ${at.y}) of the viewport showed at (${seen[0]}, ${seen[1]}): ` +
                'the viewport\'s corner was off (a window moved?); it is found again');
    origin = { x: sx - seen[0], y: sy - seen[1] };
    if (again) await moveTo(at, false);
  };
  return {
    async activate() {
      await x.xdotool('windowactivate', '--sync', windowId);
      await x.xdotool('windowfocus', '--sync', windowId);
    },
    async findViewport() {
      // Firefox says where its viewport lies on the screen.
      const inner = await evaluate(() => window.mozInnerScreenX === undefined ? null
        : [mozInnerScreenX, mozInnerScreenY]);
      if (inner) {
        origin = { x: inner[0], y: inner[1] };
        return;
      }
      const geometry = Object.fromEntries((await x.xdotool('getwindowgeometry', '--shell', windowId))
        .split('\n').map((line) => line.split('=')));
      // Halfway down the window's left edge: in the viewport, beside the
      // canvas. (xdotool may place a framed window a frame's height too
      // low: only the middle is sure.) Where the page saw the move to that
      // screen point gives the corner. A move it does not hear within a
      // second (the pointer was there already, or the page not yet
      // listening) is tried again one pixel on.
      const sy = Number(geometry.Y) + Math.round(Number(geometry.HEIGHT) / 2);
      for (let tries = 0; tries < 20; ++tries) {
        const sx = Number(geometry.X) + 12 + (tries % 2);
        const before = await evaluate(pointerMoves);
        await x.xdotool('mousemove', '--sync', String(sx), String(sy));
        const seen = await evaluate(heardAt, { after: before, sx, sy, ms: 1000 });
        if (seen) {
          origin = { x: sx - seen[0], y: sy - seen[1] };
          pointer = [sx, sy];
          return;
        }
      }
      throw new Error('the pointer never showed in the page');
    },
    move: (at) => moveTo(at),
    down: (button) => x.xdotool('mousedown', String(xButton(button))),
    up: (button) => x.xdotool('mouseup', String(xButton(button))),
    press: (key) => x.xdotool('key', '--clearmodifiers', xKey(key)),
    // A wheel step is a press and release of button 4 (up) or 5 (down).
    wheel: (dy) => x.xdotool('click', dy < 0 ? '4' : '5'),
    // A window of another program, which takes the focus.
    async focusElsewhere() {
      const picture = join(process.env.PIZZADROP_SITE || join(import.meta.dirname, '../../build-web'), 'icon-192.png');
      const other = spawn('display', ['-geometry', '+0+0', '-title', 'elsewhere', picture], { env: x.env, stdio: 'ignore' });
      let id = '';
      for (let i = 0; i < 200 && !id; ++i) {
        id = (await x.xdotool('search', '--onlyvisible', '--name', '^elsewhere').catch(() => '')).split('\n')[0];
        if (!id) await sleep(50);
      }
      if (!id) throw new Error('the other window did not show');
      await x.xdotool('windowactivate', '--sync', id);
      return () => other.kill();
    },
  };
}

// The visible window of a class that appeared last.
async function newestWindow(x, windowClass, before = []) {
  for (let i = 0; i < 400; ++i) {
    const fresh = (await x.windows(windowClass)).filter((w) => !before.includes(w));
    if (fresh.length) return fresh[fresh.length - 1];
    await sleep(50);
  }
  throw new Error(`no ${windowClass} window showed`);
}

// Firefox in a window of its own size; each toy a tab in a context of its
// own. The window's inside is made the viewport's size, so what the page
// lays out is what the screen shows.
async function launchFirefox() {
  const { default: puppeteer } = await import('puppeteer-core');
  const x = await startXSession();
  const profile = mkdtempSync(join(tmpdir(), 'pizzadrop-firefox-'));
  let browser;
  try {
    browser = await puppeteer.launch({
      browser: 'firefox',
      protocol: 'webDriverBiDi',
      executablePath: process.env.PIZZADROP_FIREFOX || '/usr/bin/firefox-esr',
      headless: false,
      userDataDir: profile,
      env: x.env,
      extraPrefsFirefox: {
        // The window's real focus, which puppeteer's defaults replace with
        // one that every page keeps.
        'focusmanager.testmode': false,
        'browser.shell.checkDefaultBrowser': false,
        'browser.tabs.warnOnClose': false,
      },
    });
  } catch (e) {
    await x.close();
    rmSync(profile, { recursive: true, force: true });
    throw e;
  }
  const windowId = await newestWindow(x, 'firefox');
  return {
    x,
    async open(url, { init, viewport = { width: 1281, height: 720 }, wait = true } = {}) {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      const errors = [];
      page.on('console', (m) => {
        if (m.type() === 'error') errors.push({ text: m.text(), url: m.location()?.url || '' });
      });
      page.on('pageerror', (e) => errors.push({ text: e.message, url: '' }));
      await page.setViewport(viewport);
      if (init) await page.evaluateOnNewDocument(init);
      const evaluate = (fn, arg) => page.evaluate(fn, arg);
      const input = xInput(x, windowId, evaluate);
      await page.goto(url);
      await input.activate();
      await input.findViewport();
      if (wait) await page.waitForSelector('#screen');
      return {
        page,
        errors,
        evaluate,
        waitFor: (selector, timeout = 10000) => page.waitForSelector(selector, { timeout }),
        ...input,
        pid: browser.process().pid,  // the whole browser's
        setViewport: (size) => page.setViewport(size),
        shot: async () => Buffer.from(await page.screenshot({ clip: await canvasBox(page) })),
        reload: async () => {
          await page.reload();
          await page.waitForSelector('#screen', { timeout: 10000 });
        },
        close: () => context.close(),
      };
    },
    async close() {
      await browser.close();
      await x.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// MiniBrowser, WebKitGTK's own browser, where its package keeps it.
function miniBrowser() {
  if (process.env.PIZZADROP_MINIBROWSER) return process.env.PIZZADROP_MINIBROWSER;
  const found = ['x86_64-linux-gnu', 'aarch64-linux-gnu'].map((arch) => `/usr/lib/${arch}/webkit2gtk-4.1/MiniBrowser`)
    .find(existsSync);
  if (!found) throw new Error('no MiniBrowser: install webkit2gtk-driver');
  return found;
}

// What the page reports of its errors, for a driver that cannot hear the
// console: the page's own error events and console.error, kept in the page.
const catchErrors = () => {
  window.pizzadropErrors = [];
  const note = (text, url) => window.pizzadropErrors.push({ text: String(text), url: url || '' });
  addEventListener('error', (e) => note(e.message || `${e.target.tagName} failed`, e.filename || e.target?.src), true);
  addEventListener('unhandledrejection', (e) => note(e.reason?.message || e.reason, ''));
  const error = console.error;
  console.error = (...args) => {
    note(args.join(' '), '');
    error.apply(console, args);
  };
};

// MiniBrowser through WebKitWebDriver: each toy a session of its own, which
// is a browser of its own. WebDriver has no scripts that run before the
// page's: the test server writes them into the page (withPageScript).
async function launchWebKit() {
  const x = await startXSession();
  let driver;
  try {
    driver = await startDriver(process.env.PIZZADROP_WEBKIT_DRIVER || 'WebKitWebDriver', x.env);
  } catch (e) {
    await x.close();
    throw e;
  }
  const binary = miniBrowser();
  return {
    x,
    async open(url, { init, viewport = { width: 1281, height: 720 }, wait = true } = {}) {
      const before = await x.windows('MiniBrowser');
      const session = await driver.newSession({ 'webkitgtk:browserOptions': { binary, args: ['--automation'] } });
      const evaluate = (fn, arg) => session.evaluate(fn, arg);
      const windowId = await newestWindow(x, 'MiniBrowser', before);
      const pid = Number(await x.xdotool('getwindowpid', windowId));
      const input = xInput(x, windowId, evaluate);
      const setViewport = async ({ width, height }) => {
        // The window's toolbar lies above the viewport.
        const outer = await evaluate(() => [outerWidth - innerWidth, outerHeight - innerHeight]);
        await session.setWindowSize(width + outer[0], height + outer[1]);
      };
      const scripted = (address) => withPageScript(address, `(${catchErrors})();${init ? `(${init})();` : ''}`);
      await session.go('about:blank');
      await setViewport(viewport);
      await session.go(scripted(url));
      const toy = {
        session,
        pid,  // this browser's, whose processes are the toy's alone
        errors: [],
        evaluate,
        async waitFor(selector, timeout = 10000) {
          const end = Date.now() + timeout;
          while (!(await evaluate((s) => document.querySelector(s) !== null, selector))) {
            if (Date.now() > end) throw new Error(`no ${selector} within ${timeout} ms`);
            await sleep(50);
          }
        },
        ...input,
        setViewport,
        shot: () => session.screenshot('#screen'),
        reload: async () => {
          await session.reload();
          await toy.waitFor('#screen');
        },
        async close() {
          toy.errors.push(...((await evaluate(() => window.pizzadropErrors).catch(() => null)) || []));
          await session.close();
        },
      };
      await input.activate();
      await input.findViewport();
      if (wait) await toy.waitFor('#screen');
      return toy;
    },
    async close() {
      await driver.close();
      await x.close();
    },
  };
}
