// Figures of the page in Firefox or WebKit (PIZZADROP_ENGINE), for
// scripts/measure_web.sh; not a test. Prints the time from navigation to the
// first drawn frame (five first visits), the frames drawn a second while
// pizzas rain, and the processor time of the browser's processes at rest
// beside the floor: a page that keeps only the frames' pause, and the floor
// with passes, which also keeps a 10 ms interval, on which the page ran its
// presentation passes before they came when asked. WebKit runs the three side by side, each in a
// browser and a display of its own; Firefox runs them one after the other
// in one browser, since a tab that is not shown has its timers held back.
//
//   PIZZADROP_ENGINE=firefox|webkit node measure-engine.mjs [seconds]

import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { engine, launchBrowser } from './engine.mjs';
import { serveSite, sitePath } from './server.mjs';
import {
  countChanges, fallFrameRate, frameStepsLine, pagePoint, siteDir, sleep, spriteColumn, timeFrameSteps, trackFall,
  watchFirstFrame, within,
} from './toy.mjs';

const seconds = Number(process.argv[2] || 10);
const site = await serveSite(siteDir);
const floorDir = mkdtempSync(join(tmpdir(), 'pizzadrop-floor-'));
const pause = 'for (;;) await new Promise((resolve) => setTimeout(resolve, 18));';  // the frames' pause
writeFileSync(join(floorDir, 'index.html'), `<!doctype html><title>floor</title><script>
  (async () => { ${pause} })();
</script>`);
writeFileSync(join(floorDir, 'passes.html'), `<!doctype html><title>floor with passes</title><script>
  setInterval(() => {}, 10);  // the presentation passes as they once ran
  (async () => { ${pause} })();
</script>`);
const floor = await serveSite(floorDir);
const floors = [['floor', floor.origin + sitePath], ['floor with passes', floor.origin + sitePath + 'passes.html']];
const browser = await launchBrowser();
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Processor seconds of a process and all its descendants, from /proc.
function treeSeconds(root) {
  const parents = new Map();
  const ticks = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(name), Number(fields[1]));
      ticks.set(Number(name), Number(fields[11]) + Number(fields[12]));
    } catch {
      // gone meanwhile
    }
  }
  const inTree = (pid) => {
    for (let p = pid; p > 1; p = parents.get(p)) if (p === root) return true;
    return false;
  };
  let sum = 0;
  for (const [pid, t] of ticks) if (inTree(pid)) sum += t;
  return sum / Number(execFileSync('getconf', ['CLK_TCK']));
}

try {
  const starts = [];
  for (let run = 0; run < 5; ++run) {
    const toy = await browser.open(site.origin + sitePath, { init: watchFirstFrame });
    starts.push(await within(10000, () => toy.evaluate(() => window.firstFrameMs)));
    await toy.close();
  }
  console.log(`${engine}: navigation to first drawn frame: median ${median(starts).toFixed(0)} ms of ` +
              starts.map((t) => t.toFixed(0)).join(', '));

  // Frames the toy draws a second while pizzas rain: each moves them.
  const toy = await browser.open(site.origin + sitePath, { init: timeFrameSteps });
  await sleep(3000);
  const raining = (async () => {
    for (let i = 0; i < 25; ++i) {
      await toy.move(await pagePoint(toy, 30 + (i * 53) % 350, 20));
      await toy.down();
      await sleep(30);
      await toy.up();
      await sleep(70);
    }
  })();
  await sleep(300);
  const frames = await toy.evaluate(countChanges, { columns: [40, 207], ms: 2000 }) / 2;
  await raining;
  console.log(`${engine}: frames drawn a second while pizzas rain: about ${frames}`);
  // The scene's own frames, from the fall of one pizza dropped beside the
  // rain (tests/web/toy.mjs): the first of the rain, once the pizzas before
  // it have gone, so that it is the oldest.
  await sleep(3000);
  const trackedX = 365;
  const readSteps = () => toy.evaluate(() => ({ ...window.frameSteps }));
  const stepsBefore = await readSteps();
  const stepsFrom = Date.now();
  const tracking = toy.evaluate(trackFall, { x: trackedX, column: spriteColumn(), ms: 4000 });
  for (let i = 0; i < 40; ++i) {
    const tracked = i === 0;
    await toy.move(await pagePoint(toy, tracked ? trackedX : 30 + (i * 53) % 220, 20));
    await toy.down();
    await sleep(30);
    await toy.up();
    await sleep(70);
  }
  const sceneFrames = fallFrameRate(await tracking, 20 - 46);
  const stepsAfter = await readSteps();
  console.log(`${engine}: the scene's frames a second while pizzas rain, from one pizza's fall: ${sceneFrames.toFixed(1)}`);
  console.log(`${engine}: meanwhile, ${frameStepsLine(stepsBefore, stepsAfter, (Date.now() - stepsFrom) / 1000)}`);

  await sleep(3000);  // at rest again
  const busy = async (pids, during) => {
    const before = pids.map(treeSeconds);
    const started = Date.now();
    await during();
    const elapsed = (Date.now() - started) / 1000;
    return pids.map((pid, i) => 100 * (treeSeconds(pid) - before[i]) / elapsed);
  };
  const rest = () => sleep(seconds * 1000);
  const ratios = (toyShare, shares) =>
    `toy ${toyShare.toFixed(2)} %, ` +
    floors.map(([name], i) => `${name} ${shares[i].toFixed(2)} % (${(toyShare / shares[i]).toFixed(2)} x)`).join(', ');
  if (engine === 'webkit') {
    // WebKit's driver keeps one session: each floor's browser has a driver
    // and a display of its own.
    const others = [];
    for (const [, address] of floors) {
      const other = await launchBrowser();
      others.push({ browser: other, page: await other.open(address, { wait: false }) });
    }
    await sleep(3000);  // their browsers settled after the load
    const [toyShare, ...shares] = await busy([toy.pid, ...others.map((o) => o.page.pid)], rest);
    console.log(`${engine}, side by side over ${seconds} s at rest, of one core (the browser's processes): ` +
                ratios(toyShare, shares));
    for (const other of others) await other.browser.close();
  } else {
    const [toyShare] = await busy([toy.pid], rest);
    await toy.close();
    const shares = [];
    for (const [, address] of floors) {
      const floorToy = await browser.open(address, { wait: false });
      await sleep(3000);  // its browser settled after the load
      shares.push((await busy([floorToy.pid], rest))[0]);
      await floorToy.close();
    }
    console.log(`${engine}, one after the other over ${seconds} s each at rest, of one core (the whole browser): ` +
                ratios(toyShare, shares));
  }
  if (engine === 'webkit') await toy.close();
} finally {
  await browser.close();
  await site.close();
  await floor.close();
  rmSync(floorDir, { recursive: true, force: true });
}
