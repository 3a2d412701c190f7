// A small W3C WebDriver client, for WebKitGTK's driver and its MiniBrowser:
// a session, navigation, scripts and the window's size are all the page
// tests ask of it.

import { spawn } from 'node:child_process';
import { createServer } from 'node:net';

async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// WebKitGTK's page process now and then dies on a busy machine, on a fault
// of its own: the kernel's log shows a trap or a segfault in libwebkit2gtk
// at that moment. The driver then ends the session, and every request of it
// fails with "session deleted because of page crash or hang": this error.
export class PageCrashed extends Error {}

// Starts the driver program on a free port of the loopback, in the
// environment given (its DISPLAY above all).
export async function startDriver(program, env) {
  const port = await freePort();
  const child = spawn(program, [`--port=${port}`, '--host=127.0.0.1'], { env, stdio: 'ignore' });
  const leave = () => child.kill();  // and with it the browsers it started
  process.once('exit', leave);
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; ; ++i) {
    try {
      if ((await fetch(base + '/status')).ok) break;
    } catch (e) {
      if (i >= 200 || child.exitCode !== null) throw new Error(`${program} did not start: ${e.message}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }

  async function send(method, path, body) {
    const answer = await fetch(base + path, {
      method,
      headers: { 'Content-Type': 'application/json; charset=utf-8' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const { value } = await answer.json();
    if (answer.ok) return value;
    const message = `WebDriver ${method} ${path}: ${value?.error}: ${value?.message}`;
    throw /page crash or hang/.test(value?.message) ? new PageCrashed(message) : new Error(message);
  }

  return {
    async newSession(capabilities) {
      const { sessionId } = await send('POST', '/session', { capabilities: { alwaysMatch: capabilities } });
      const at = (path) => `/session/${sessionId}${path}`;
      // A read under way when the page's process dies fails with "Could not
      // parse script result". It is asked once more, which tells a crash
      // (PageCrashed) from any other fault of the read.
      const evaluate = async (fn, arg, again = true) => {
        try {
          return await send('POST', at('/execute/sync'), {
            script: `return (${fn}).apply(null, arguments);`,
            args: arg === undefined ? [] : [arg],
          });
        } catch (e) {
          if (!again || !/Could not parse script result/.test(e.message)) throw e;
          console.log(`# ${e.message}; asked once more`);
          return evaluate(fn, arg, false);
        }
      };
      return {
        go: (url) => send('POST', at('/url'), { url }),
        reload: () => send('POST', at('/refresh'), {}),
        // A function of the page's, called with one argument; a promise it
        // gives is awaited.
        evaluate: (fn, arg) => evaluate(fn, arg),
        setWindowSize: (width, height) => send('POST', at('/window/rect'), { width, height }),
        // The element's picture on the screen, as PNG bytes.
        async screenshot(selector) {
          const element = await send('POST', at('/element'), { using: 'css selector', value: selector });
          const id = Object.values(element)[0];
          return Buffer.from(await send('GET', at(`/element/${id}/screenshot`)), 'base64');
        },
        close: () => send('DELETE', at('')),
      };
    },
    async close() {
      process.removeListener('exit', leave);
      if (child.exitCode !== null) return;
      const ended = new Promise((resolve) => child.once('exit', resolve));
      child.kill();
      await ended;
    },
  };
}
