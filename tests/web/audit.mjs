// axe-core, an accessibility checker that we did not write, run in the page
// of any engine: its source goes into the page as a script, and its rules
// run on the whole document as it is at that moment.

import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const source = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// The violations that axe finds in the page (a toy of engine.mjs or a
// Playwright page), each as its rule, its impact, what it asks and the
// elements that break it.
export async function audit(page) {
  await page.evaluate((text) => {
    if (window.axe) return;
    const script = document.createElement('script');
    script.textContent = text;
    document.head.appendChild(script);
    script.remove();
  }, source);
  return page.evaluate(async () => {
    const results = await window.axe.run(document, { resultTypes: ['violations'] });
    return results.violations.map((v) => ({
      rule: v.id,
      impact: v.impact,
      help: v.help,
      nodes: v.nodes.map((n) => `${n.target.join(' ')}: ${n.failureSummary.replace(/\s+/g, ' ')}`),
    }));
  });
}

// The violations as lines to read in a failed test's message.
export function describeViolations(violations) {
  return violations.map((v) => `${v.rule} (${v.impact}): ${v.help}\n${v.nodes.map((n) => `    ${n}`).join('\n')}`)
    .join('\n');
}
