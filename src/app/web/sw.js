// The page's service worker: it keeps the site's files, so that after one
// visit the toy opens and plays without a network.
//
// Online every file comes from the server, asked past whatever the browser
// has kept, and the kept copy follows the server's: a replaced picture shows
// at the next visit, a removed one is forgotten. Offline the kept copies
// answer. The program's two files are fetched and kept as a pair: a page
// gets pizzadrop.js and pizzadrop.wasm both from the server at one moment,
// or both from the one pair kept, never one build's script beside another
// build's WebAssembly.
//
// Caches are named after the site's folder: two copies of the site on one
// server keep their files apart.

'use strict';

const site = self.registration.scope;  // the folder of index.html and of this file
const at = (name) => new URL(name, site).href;

const page = site;  // index.html, kept under its folder's address
const pageNames = [site, at('index.html')];
const program = [at('pizzadrop.js'), at('pizzadrop.wasm')];
const others = ['background.bmp', 'pizza.bmp', 'manifest.webmanifest', 'icon-192.png', 'icon-512.png',
                'icon-maskable.png'].map(at);

const filesCache = 'pizzadrop files ' + site;
// One pair a cache, each new one created after the last: the newest
// complete pair is the one kept.
const programCache = 'pizzadrop program ' + site + ' ';

// From the server, past the browser's own cache: a copy it kept is
// revalidated, never taken as it is.
const fromServer = (url) => fetch(url, { cache: 'no-cache', credentials: 'same-origin' });

// Work that may go on after the answer; the browser may refuse it once the
// answer is out, and then the work goes on as long as the worker does.
function besides(event, work) {
  try {
    event.waitUntil(work);
  } catch {
    // the event is over
  }
}

// ------------------------------------------------------------ the program

async function programCaches() {
  return (await caches.keys()).filter((name) => name.startsWith(programCache));
}

// Keeps a pair in a cache of its own, then drops the pairs kept before it.
async function keepProgram(answers) {
  const name = programCache + Date.now().toString(36) + Math.random().toString(36).slice(2);
  const cache = await caches.open(name);
  await Promise.all(program.map((url, i) => cache.put(url, answers[i])));
  const names = await programCaches();
  const mine = names.indexOf(name);
  await Promise.all(names.slice(0, Math.max(mine, 0)).map((old) => caches.delete(old)));
}

async function keptProgram() {
  for (const name of (await programCaches()).reverse()) {
    const cache = await caches.open(name);
    const answers = await Promise.all(program.map((url) => cache.match(url)));
    if (answers.every(Boolean)) return answers;
  }
  return null;
}

// Both files from the server, kept when both are there; whatever the server
// says about either, as it says it. Without a network, the pair kept.
async function fetchProgram(event) {
  let answers;
  try {
    answers = await Promise.all(program.map(fromServer));
  } catch {
    return (await keptProgram()) || program.map(() => Response.error());
  }
  if (answers.every((answer) => answer.ok)) besides(event, keepProgram(answers.map((answer) => answer.clone())));
  return answers;
}

// Each page's pair, from its request for either file until it asks for the
// other: the page asks for pizzadrop.wasm first, as it starts, then for
// pizzadrop.js.
const pairs = new Map();

async function forgetClosedPages() {
  for (const id of [...pairs.keys()]) {
    if (!(await self.clients.get(id))) pairs.delete(id);
  }
}

async function programFile(event, index) {
  let entry = pairs.get(event.clientId);
  if (!entry || entry.asked[index]) {
    entry = { pair: fetchProgram(event), asked: [false, false] };
    pairs.set(event.clientId, entry);
    besides(event, forgetClosedPages());
  }
  entry.asked[index] = true;
  if (entry.asked.every(Boolean)) pairs.delete(event.clientId);
  return (await entry.pair)[index].clone();
}

// ------------------------------------------------------- the other files

async function networkFirst(event, url, key) {
  let answer;
  try {
    answer = await fromServer(url);
  } catch {
    const kept = await (await caches.open(filesCache)).match(key);
    return kept || Response.error();
  }
  // A page that the server sends elsewhere goes there itself.
  if (answer.redirected && event.request.mode === 'navigate') return Response.redirect(answer.url, 302);
  const cache = await caches.open(filesCache);
  if (answer.ok) besides(event, cache.put(key, answer.clone()));
  else if (answer.status === 404 || answer.status === 410) besides(event, cache.delete(key));
  return answer;
}

// -------------------------------------------------------------- the worker

// The page and the program must be kept for the worker to take over; a
// picture, the manifest or an icon that cannot be had is left out.
self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(filesCache);
    const [shown, ...pair] = await Promise.all([page, ...program].map(fromServer));
    if (![shown, ...pair].every((answer) => answer.ok)) throw new Error('the site is not all there');
    await Promise.all([cache.put(page, shown), keepProgram(pair)]);
    await Promise.all(others.map(async (url) => {
      try {
        const answer = await fromServer(url);
        if (answer.ok) await cache.put(url, answer);
      } catch {
        // offline again: the next visit keeps it
      }
    }));
    await self.skipWaiting();
  })());
});

// The page that registered the worker, and any other open one, is served
// by it from now on.
self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  const plain = url.origin + url.pathname;
  if (request.mode === 'navigate') {
    if (pageNames.includes(plain)) event.respondWith(networkFirst(event, request.url, page));
    return;
  }
  const index = program.indexOf(plain);
  if (index >= 0) {
    event.respondWith(programFile(event, index));
  } else if (others.includes(plain)) {
    event.respondWith(networkFirst(event, request.url, plain));
  }
});
