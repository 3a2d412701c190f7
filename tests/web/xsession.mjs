// A private X display for browsers that run with a real window: Xvfb on a
// display number of its own, openbox to activate windows as a desktop does,
// and xdotool for the mouse and keys, sent as X input so that the browser
// takes them as a user's.

import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

// Starts Xvfb on the first free display number (it tells which) with
// openbox; the size is the screen's.
export async function startXSession({ width = 1600, height = 1000 } = {}) {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'],
                       { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const number = await new Promise((resolve, reject) => {
    let text = '';
    server.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(text.trim());
    });
    server.once('exit', (code) => reject(new Error(`Xvfb ended (${code}) before it named its display`)));
  });
  const display = ':' + number;
  const env = { ...process.env, DISPLAY: display };
  delete env.WAYLAND_DISPLAY;
  const wm = spawn('openbox', ['--sm-disable'], { env, stdio: 'ignore' });
  // Whatever becomes of the tests, the session ends with them.
  const leave = () => {
    wm.kill();
    server.kill();
  };
  process.once('exit', leave);
  const xdotool = async (...args) => (await run('xdotool', args, { env })).stdout.trim();
  // openbox is up once it owns the screen's window-manager selection.
  for (let i = 0; i < 100; ++i) {
    try {
      if ((await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env })).stdout.includes('window id')) break;
    } catch {
      // not yet
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return {
    display,
    env,
    xdotool,
    // The visible windows of a class, newest last.
    windows: async (windowClass) => (await xdotool('search', '--onlyvisible', '--class', windowClass)
      .catch(() => '')).split('\n').filter(Boolean),
    async close() {
      process.removeListener('exit', leave);
      for (const child of [wm, server]) {
        if (child.exitCode !== null) continue;
        const ended = new Promise((resolve) => child.once('exit', resolve));
        child.kill();
        await ended;
      }
    },
  };
}

// xdotool's names for the keys the tests press, as Playwright names them.
const keyNames = {
  Enter: 'Return', ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right', Space: 'space',
  Backspace: 'BackSpace', PageUp: 'Prior', PageDown: 'Next', Alt: 'alt', Control: 'ctrl', Shift: 'shift',
};
export const xKey = (key) => key.split('+').map((k) => keyNames[k] || k).join('+');

// X's buttons: 1 left, 2 middle, 3 right.
export const xButton = (button = 'left') => ({ left: 1, middle: 2, right: 3 })[button];
