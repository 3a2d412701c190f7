// What the site weighs as a static server with gzip sends it: every file
// compressed alone at gzip's best level, as measure.mjs reports it and as the
// service worker keeps it. The byte budget: the sizes are exact, so the
// check below cannot fail by chance.
//
//   node weight.mjs [site-dir]   prints the weights and fails past a budget

import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

// Bytes with gzip. The program is what a visit downloads and compiles
// before the first frame besides the pictures; the site is every file.
export const budgets = { program: 50000, site: 460000 };

// Each file's bytes with gzip, by name.
export function siteWeights(dir) {
  const weights = new Map();
  for (const name of readdirSync(dir).sort()) {
    weights.set(name, gzipSync(readFileSync(join(dir, name)), { level: 9 }).length);
  }
  return weights;
}

export function weighSite(dir) {
  const files = siteWeights(dir);
  const sum = (names) => names.reduce((total, name) => total + (files.get(name) ?? 0), 0);
  return { files, program: sum(['pizzadrop.js', 'pizzadrop.wasm']), site: sum([...files.keys()]) };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const { siteDir } = await import('./toy.mjs');
  const dir = process.argv[2] || siteDir;
  const weight = weighSite(dir);
  for (const [name, bytes] of weight.files) console.log(`  ${name}: ${bytes}`);
  let over = false;
  for (const what of ['program', 'site']) {
    const fits = weight[what] <= budgets[what];
    over ||= !fits;
    console.log(`${what} with gzip: ${weight[what]} bytes, budget ${budgets[what]}${fits ? '' : ': OVER BUDGET'}`);
  }
  if (over) process.exit(1);
}
