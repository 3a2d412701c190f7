// A small static server on the loopback for the page's tests and figures:
// it serves the built site under sub-paths, as any plain static server
// would, with gzip when the browser asks for it and no special headers.
//
//   /toy/...             the site as built
//   /toy/no-background/  the same site with background.bmp missing
//
// A page asked for with ?script=N carries the Nth script of withPageScript
// first in its head, for drivers that cannot run a script of their own
// before the page's.

import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { gzipSync } from 'node:zlib';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.bmp': 'image/bmp',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

export const sitePath = '/toy/';
export const noBackgroundPath = '/toy/no-background/';

const pageScripts = [];

// The address of the page with the script first in its head.
export function withPageScript(address, script) {
  pageScripts.push(script);
  const url = new URL(address);
  url.searchParams.set('script', String(pageScripts.length - 1));
  return url.href;
}

// Starts the server on a free port; `sent` counts the bytes of each body it
// sends, by path. A request for a file named in `broken` loses its
// connection, as on a network that fails.
export async function serveSite(siteDir) {
  const sent = new Map();
  const broken = new Set();
  const server = createServer(async (request, response) => {
    const url = new URL(request.url, 'http://localhost');
    let path = decodeURIComponent(url.pathname);
    let missing = [];
    if (path.startsWith(noBackgroundPath)) {
      path = sitePath + path.slice(noBackgroundPath.length);
      missing = ['background.bmp'];
    }
    if (!path.startsWith(sitePath)) return notFound(response);
    let name = normalize(path.slice(sitePath.length)) || 'index.html';
    if (name === '.' || name.endsWith('/')) name = join(name, 'index.html');
    if (name.startsWith('..') || missing.includes(name)) return notFound(response);
    if (broken.has(name)) return request.socket.destroy();
    let body;
    try {
      body = await readFile(join(siteDir, name));
    } catch {
      return notFound(response);
    }
    const script = url.searchParams.has('script') ? pageScripts[Number(url.searchParams.get('script'))] : undefined;
    if (extname(name) === '.html' && script !== undefined) {
      body = Buffer.from(body.toString('utf8').replace('<head>', `<head>\n<script>${script}</script>`));
    }
    const headers = { 'Content-Type': types[extname(name)] || 'application/octet-stream', 'Cache-Control': 'no-store' };
    if (/\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
      body = gzipSync(body, { level: 9 });
      headers['Content-Encoding'] = 'gzip';
    }
    headers['Content-Length'] = body.length;
    response.writeHead(200, headers);
    response.end(body);
    sent.set(url.pathname, body.length);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    sent,
    broken,
    // Gone for good: the browser's open connections are cut too.
    close: () => new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();
    }),
  };
}

function notFound(response) {
  response.writeHead(404, { 'Content-Type': 'text/plain' });
  response.end('not found\n');
}
