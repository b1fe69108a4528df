// Measures clock-explorer.html: the time from an edit to the updated,
// laid-out view over 200 edits of four kinds (the AHB divider, a uSDHC
// divider, PLL_ARM's DIV_SELECT and a clock gate), in turn, after 20 edits
// to warm up; and the page's DOM nodes. Prints the median, p95 and slowest
// edit per browser. A measurement, not a test: it asserts no time.
// scripts/measure/explorer-edits.sh builds the page and runs it:
//   EXPLORER_PAGE     the built clock-explorer.html
//   EXPLORER_SAMPLES  the samples folder
//   EXPLORER_BROWSERS chromium, firefox or both (default)
//   EXPLORER_EDITS    edits measured (default 200)
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium, firefox } from 'playwright-core';

const page = process.env.EXPLORER_PAGE;
const samples = process.env.EXPLORER_SAMPLES;
const edits = Number(process.env.EXPLORER_EDITS || 200);
const wanted = (process.env.EXPLORER_BROWSERS || 'chromium,firefox').split(',');

const BROWSERS = {
  chromium: () => chromium.launch({ executablePath: '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--no-first-run'] }),
  firefox: () => firefox.launch({ channel: 'moz-firefox', executablePath: '/usr/bin/firefox-esr', headless: true }),
};

// Runs in the page: the edits, each timed from the change event to the end
// of the layout it causes (reading offsetHeight makes the browser lay out
// what the edit changed there and then).
function timeEdits({ count, warmUp }) {
  const kinds = [
    ['select[data-clock="AHB"]', (i) => String(i % 8)],
    ['select[data-clock="USDHC3_PODF"]', (i) => String(i % 8)],
    ['[data-field="PLL_ARM.DIV_SELECT"]', (i) => String(54 + (i % 54))],
    ['select[data-clock="I2C1_SERIAL_CLK"]', (i) => String(i % 4)],
  ];
  const controls = kinds.map(([selector]) => document.querySelector(selector));
  const spent = [];
  for (let i = 0; i < count + warmUp; ++i) {
    const kind = i % kinds.length;
    const control = controls[kind];
    const round = Math.floor(i / kinds.length) + 1;
    const start = performance.now();
    control.value = kinds[kind][1](round);
    control.dispatchEvent(new Event('change', { bubbles: true }));
    void document.body.offsetHeight;
    if (i >= warmUp) spent.push(performance.now() - start);
  }
  return spent;
}

function nodeCount() {
  return document.getElementsByTagName('*').length +
    document.evaluate('count(//text())', document, null, XPathResult.NUMBER_TYPE, null).numberValue;
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

console.log(`page: ${page} (${fs.statSync(page).size} bytes)`);
for (const name of wanted) {
  const browser = await BROWSERS[name]();
  try {
    const context = await browser.newContext({ offline: true, viewport: { width: 1366, height: 768 } });
    const tab = await context.newPage();
    await tab.goto(pathToFileURL(page).href);
    await tab.waitForFunction(() => document.body.dataset.ready === 'true');
    await tab.setInputFiles('#open-file', path.join(samples, 'ccm-sample.bin'));
    await tab.waitForFunction(() => document.getElementById('source-name').textContent === 'ccm-sample.bin');
    const opened = await tab.evaluate(nodeCount);
    // The registers the edits go through, opened as a user opens them.
    for (const register of ['CBCDR', 'CSCDR1', 'PLL_ARM', 'CCGR2']) await tab.click(`#register-${register} > summary`);
    await tab.waitForFunction(() => document.querySelector('[data-field="PLL_ARM.DIV_SELECT"]') !== null);
    const times = (await tab.evaluate(timeEdits, { count: edits, warmUp: 20 })).sort((a, b) => a - b);
    const median = (times[(times.length - 1) >> 1] + times[times.length >> 1]) / 2;
    console.log(`${name}: edit to laid-out view over ${times.length} edits: median ${median.toFixed(2)} ms, ` +
      `p95 ${percentile(times, 95).toFixed(2)} ms, max ${times[times.length - 1].toFixed(2)} ms; ` +
      `DOM nodes ${opened} after opening the sample, ${await tab.evaluate(nodeCount)} with four registers open`);
    await context.close();
  } finally {
    await browser.close();
  }
}
