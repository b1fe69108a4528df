// clock-explorer.html in Debian's Chromium and, where it is installed,
// Debian's Firefox ESR (driven over WebDriver BiDi), headless, opened from
// file:// with the network off, held against the command-line tools of the
// same build. scripts/ci/explorer.sh sets the environment:
//   EXPLORER_PAGE        the built clock-explorer.html
//   EXPLORER_TOOLS       the host build folder (clocksummary, dcdcompile, bootsmith, bootinspect)
//   EXPLORER_SAMPLES     the samples folder
//   EXPLORER_SCREENSHOT  where to save the screenshot (optional)
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium, firefox } from 'playwright-core';

const pagePath = requiredPath('EXPLORER_PAGE');
const tools = requiredPath('EXPLORER_TOOLS');
const samples = requiredPath('EXPLORER_SAMPLES');
const pageUrl = pathToFileURL(pagePath).href;
const clocksummary = path.join(tools, 'clocksummary', 'clocksummary');
const dcdcompile = path.join(tools, 'bootheader', 'dcdcompile');
const bootsmith = path.join(tools, 'bootheader', 'bootsmith');
const bootinspect = path.join(tools, 'bootheader', 'bootinspect');
const sample = path.join(samples, 'ccm-sample.bin');
// The chip's clocks in the silicon wiring, as clocksummary lists them.
const CLOCK_COUNT = execFileSync(clocksummary, ['--list-clocks'], { encoding: 'utf8' }).trimEnd().split('\n').length;

const CHROMIUM_FLAGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

const KIND_CODES = { fixed: 1, divider: 2, 'fixed-div': 3, selector: 4, gate: 5 };

// Each browser with the flags a root, offline machine needs. Chromium: no
// sandbox, no GPU, and none of its own connections (updates, sync, field
// trials). Firefox ESR through Playwright's WebDriver BiDi channel.
const BROWSERS = [
  { name: 'Chromium', executable: '/usr/bin/chromium',
    launch: (executablePath) => chromium.launch({ executablePath, headless: true, args: CHROMIUM_FLAGS }) },
  { name: 'Firefox', executable: '/usr/bin/firefox-esr',
    launch: (executablePath) => firefox.launch({ channel: 'moz-firefox', executablePath, headless: true }) },
];

let scratch;

function requiredPath(name) {
  const value = process.env[name];
  if (!value || !fs.existsSync(value)) throw new Error(`${name} must name an existing path (is "${value}")`);
  return path.resolve(value);
}

before(() => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'explorer-browser-'));
});

after(() => {
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

// A page over file:// in a context that is offline and refuses every
// request that is not the page's own file; records requests and errors.
async function openPage(browser) {
  const context = await browser.newContext({ offline: true, acceptDownloads: true,
    viewport: { width: 1400, height: 900 } });
  const requests = [];
  const problems = [];
  await context.route((url) => !['file:', 'data:', 'blob:'].includes(url.protocol), (route) => route.abort());
  const page = await context.newPage();
  page.on('request', (request) => requests.push(request.url()));
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console: ${message.text()}`);
  });
  await page.goto(pageUrl);
  await page.waitForFunction(() => document.body.dataset.ready === 'true');
  return { page, context, requests, problems };
}

async function openFile(page, name, buffer) {
  await page.setInputFiles('#open-file', { name, mimeType: 'application/octet-stream', buffer });
}

async function openSample(page) {
  await openFile(page, 'ccm-sample.bin', fs.readFileSync(sample));
  await page.waitForFunction(() => document.getElementById('source-name').textContent === 'ccm-sample.bin');
}

// A rate as the page shows it, back in Hz: "11.2896 MHz" -> "11289600",
// "132 000 000 Hz" -> "132000000" (digits moved, never rounded).
function hzOf(text) {
  const mhz = /^(\d+)(?:\.(\d{1,6}))? MHz$/.exec(text);
  if (mhz) return String(BigInt(mhz[1] + (mhz[2] || '').padEnd(6, '0')));
  const hz = /^([\d\s]+) Hz$/.exec(text);
  assert.ok(hz, `"${text}" is a rate in MHz or Hz`);
  return hz[1].replace(/\s/g, '');
}

// The tree's rows as clocksummary --format=tsv writes them, in id order.
async function pageRows(page) {
  const rows = await page.$$eval('#tree-body [role=row]', (trs) => trs.map((tr) => ({
    id: Number(tr.querySelector('.c-id').textContent),
    label: tr.querySelector('.name').textContent,
    kind: tr.querySelector('.c-kind').textContent,
    rate: tr.querySelector('.c-rate').textContent,
    parent: tr.querySelector('.pid').textContent.trim() || '-',
    gate: tr.querySelector('.c-gate').textContent.split(' ')[0] || '-',
  })));
  rows.sort((a, b) => a.id - b.id);
  return rows.map((row) => [row.id, row.label, KIND_CODES[row.kind], hzOf(row.rate), row.parent, row.gate].join('\t'));
}

// clocksummary --format=tsv on a file (and options before it), without the
// header.
function toolTsv(...args) {
  const lines = execFileSync(clocksummary, ['--format=tsv', ...args], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] })
    .trimEnd().split('\n');
  assert.equal(lines.shift(), 'id\tlabel\tkind\trate\tparent\tgate');
  return lines;
}

function assertSameRows(actual, expected, what) {
  assert.equal(actual.length, expected.length, `${what}: as many rows in the page as clocksummary prints`);
  const differ = actual.filter((row, i) => row !== expected[i]).slice(0, 5);
  assert.deepEqual(differ, [], `${what}: rows that differ from clocksummary (first 5)`);
  assert.deepEqual(actual, expected, what);
}

// Moves the keyboard focus to the tree row of a clock, by searching for its
// label and walking the rows with the arrow keys, as a user would.
async function focusClockByKeyboard(page, label) {
  await page.keyboard.press('Escape');
  await page.evaluate(() => document.activeElement?.blur());
  await page.keyboard.press('/');
  await page.keyboard.type(label);
  await page.keyboard.press('Enter');
  for (let step = 0; step < CLOCK_COUNT; ++step) {
    const focused = await page.evaluate(() => document.activeElement.querySelector?.('.name')?.textContent);
    if (focused === label) return;
    await page.keyboard.press('ArrowDown');
  }
  assert.fail(`no tree row labelled ${label} reached with the keyboard`);
}

// Sets a clock's register field with the keyboard alone: Enter in the tree
// row moves to the field's list, typing the option's number picks it.
async function setFieldByKeyboard(page, label, value) {
  await focusClockByKeyboard(page, label);
  await page.keyboard.press('Enter');
  const control = await page.evaluate(() => document.activeElement.dataset.clock);
  assert.equal(control, label, `Enter on ${label} focuses its field`);
  await page.keyboard.type(String(value));
  const chosen = await page.evaluate(() => document.activeElement.value);
  assert.equal(chosen, String(value), `typing ${value} picks that value of ${label}`);
  await page.keyboard.press('Escape');
}

// The text an export button writes: the button opens the preview, whose
// Save button downloads it; the download must equal the preview, and the
// status line names the file. Chromium saves the download; Firefox over
// BiDi reports no downloads, so there the page's Blob is read as it is
// handed to the link.
async function exportedText(page, engine, button, file) {
  await page.click(button);
  await page.locator('#export-dialog').waitFor({ state: 'visible' });
  const preview = await page.locator('#export-text').inputValue();
  const name = await page.locator('#export-name').textContent();
  let text;
  if (engine.name === 'Chromium') {
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#export-save')]);
    assert.equal(download.suggestedFilename(), name);
    await download.saveAs(file);
    text = fs.readFileSync(file, 'utf8');
  } else {
    await page.evaluate(() => {
      window.exportedBlobs = [];
      const create = URL.createObjectURL;
      URL.createObjectURL = (blob) => {
        window.exportedBlobs.push(blob);
        return create(blob);
      };
    });
    await page.click('#export-save');
    text = await page.evaluate(() => window.exportedBlobs.pop().text());
    fs.writeFileSync(file, text);
  }
  assert.equal(text, preview, 'the saved text is the preview');
  assert.equal(await page.locator('#export-status').textContent(),
    `Saved ${name} (${Buffer.byteLength(text)} bytes) to the browser's downloads.`);
  await page.click('#export-close');
  return text;
}

// Sets a field of the analog block by its register and field name: opens
// the register with the keyboard and types the value in, or picks it.
async function setAnalogField(page, registerName, fieldName, value) {
  const summary = page.locator(`#register-${registerName} > summary`);
  if (!(await page.locator(`#register-${registerName}`).evaluate((details) => details.open))) {
    await summary.focus();
    await page.keyboard.press('Enter');
  }
  const control = page.locator(`[data-field="${registerName}.${fieldName}"]`);
  await control.focus();
  if (await control.evaluate((element) => element.tagName === 'SELECT')) {
    await page.keyboard.type(String(value));
  } else {
    await control.fill(String(value));
    await page.keyboard.press('Enter');
  }
  assert.equal(await control.inputValue(), String(value), `${registerName}.${fieldName}`);
}

function littleEndianWords(buffer) {
  const words = [];
  for (let offset = 0; offset < buffer.length; offset += 4) words.push(buffer.readUInt32LE(offset));
  return words;
}

const REGISTERS = [['CCSR', 0x0c], ['CACRR', 0x10], ['CBCDR', 0x14], ['CBCMR', 0x18], ['CSCMR1', 0x1c], ['CSCMR2', 0x20],
  ['CSCDR1', 0x24], ['CS1CDR', 0x28], ['CS2CDR', 0x2c], ['CDCDR', 0x30], ['CHSCCDR', 0x34], ['CSCDR2', 0x38],
  ['CSCDR3', 0x3c], ['CCOSR', 0x60], ['CCGR0', 0x68], ['CCGR1', 0x6c], ['CCGR2', 0x70], ['CCGR3', 0x74], ['CCGR4', 0x78],
  ['CCGR5', 0x7c], ['CCGR6', 0x80]];

function settingsText(words) {
  return REGISTERS.map(([name, offset]) => `${name} 0x${words[offset / 4].toString(16)}\n`).join('');
}

async function openBaseline(page, name, buffer) {
  await page.setInputFiles('#open-baseline-file', { name, mimeType: 'application/octet-stream', buffer });
  await page.waitForFunction((n) => document.getElementById('baseline-name').textContent === n, name);
}

// Runs in the page: what spills sideways or is cut. The page and its
// panels must not scroll sideways; no value cell and no tree label may be
// cut (a long label wraps); a list shows its chosen option whole.
function overflowProblems() {
  const problems = [];
  // Rows and registers out of sight are not laid out (content-visibility):
  // lay them all out to measure them.
  const everything = document.createElement('style');
  everything.textContent = '#tree-body .row, details.register { content-visibility: visible !important; }';
  document.head.append(everything);
  const spills = (element) => element.scrollWidth > element.clientWidth + 1;
  const name = (element) => element.id || element.className || element.tagName;
  for (const element of [document.documentElement, document.body, ...document.querySelectorAll(
    'header, main, #tree-panel, aside, section, details.register, table.fields, table.fields tr')]) {
    if (spills(element)) problems.push(`${name(element)} scrolls sideways: ${element.scrollWidth} > ${element.clientWidth}`);
  }
  for (const cell of document.querySelectorAll('#tree-body .row:not([hidden]) > div, #tree .head > div, table.fields td')) {
    if (!spills(cell) || getComputedStyle(cell).visibility === 'hidden') continue;
    problems.push(`cut: ${cell.closest('[data-id]')?.dataset.id ?? ''} ${cell.className} "${cell.textContent}"`);
  }
  const measure = document.createElement('span');
  measure.style.cssText = 'position:absolute;visibility:hidden;white-space:pre';
  document.body.append(measure);
  for (const select of document.querySelectorAll('table.fields select')) {
    measure.style.font = getComputedStyle(select).font;
    measure.textContent = select.selectedOptions[0]?.textContent ?? '';
    // the arrow and the padding take about 24 px of the box
    if (measure.offsetWidth > select.clientWidth - 20) {
      problems.push(`list cut: ${select.dataset.field} "${measure.textContent}" ${measure.offsetWidth} > ${select.clientWidth - 20}`);
    }
  }
  measure.remove();
  everything.remove();
  return problems;
}

// Runs in the page: every visible text against the background it is drawn
// on (the first opaque one up the tree, blended over white), 4.5:1; the
// focus ring and the changed marks against white and the row backgrounds,
// 3:1. WCAG's relative luminance.
function contrastProblems(focusRing) {
  const rgba = (text) => {
    const m = /rgba?\(([\d.]+),\s*([\d.]+),\s*([\d.]+)(?:,\s*([\d.]+))?\)/.exec(text);
    return m ? [Number(m[1]), Number(m[2]), Number(m[3]), m[4] === undefined ? 1 : Number(m[4])] : null;
  };
  const luminance = ([r, g, b]) => {
    const lin = (c) => (c / 255 <= 0.03928 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
  };
  const ratio = (a, b) => {
    const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
    return (x + 0.05) / (y + 0.05);
  };
  const backgroundOf = (element) => {
    const layers = [];
    for (let e = element; e !== null; e = e.parentElement) {
      const c = rgba(getComputedStyle(e).backgroundColor);
      if (c && c[3] > 0) layers.push(c);
      if (c && c[3] === 1) break;
    }
    let colour = [255, 255, 255];
    for (const [r, g, b, a] of layers.reverse()) {
      colour = [r * a + colour[0] * (1 - a), g * a + colour[1] * (1 - a), b * a + colour[2] * (1 - a)];
    }
    return colour;
  };
  const problems = [];
  const checked = { text: 0, zeroSelected: 0, zeroHovered: 0, marks: 0 };
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  const seen = new Set();
  while (walker.nextNode()) {
    const element = walker.currentNode.parentElement;
    if (walker.currentNode.nodeValue.trim() === '' || seen.has(element)) continue;
    seen.add(element);
    if (!element.checkVisibility() || element.closest('script, style, option, :disabled, dialog:not([open])')) continue;
    const style = getComputedStyle(element);
    const ink = rgba(style.color);
    const background = backgroundOf(element);
    const r = ratio(ink, background);
    ++checked.text;
    const row = element.closest('#tree-body .row.zero');
    if (row?.classList.contains('selected')) ++checked.zeroSelected;
    if (row?.matches(':hover')) ++checked.zeroHovered;
    if (r < 4.5) problems.push(`${r.toFixed(2)}:1 "${walker.currentNode.nodeValue.trim().slice(0, 30)}" ` +
      `(${element.className || element.tagName}) ${style.color} on rgb(${background.map(Math.round)})`);
  }
  const marks = [...document.querySelectorAll('#tree-body .c-rate, details.register > summary')]
    .map((e) => [e, rgba(getComputedStyle(e).boxShadow)]).filter(([, c]) => c !== null);
  for (const [element, mark] of marks) {
    ++checked.marks;
    for (const against of [[255, 255, 255], backgroundOf(element)]) {
      if (ratio(mark, against) < 3) problems.push(`changed mark ${ratio(mark, against).toFixed(2)}:1`);
    }
  }
  const ring = rgba(focusRing);
  for (const against of [[255, 255, 255], backgroundOf(document.querySelector('#tree-body .row.selected')),
    backgroundOf(document.querySelector('header'))]) {
    if (ratio(ring, against) < 3) problems.push(`focus ring ${ratio(ring, against).toFixed(2)}:1`);
  }
  return { problems, checked };
}

// Runs in the page: one edit through a field's control, with a
// MutationObserver counting the nodes it touches (each text, attribute or
// child list changed) against the cells whose shown value moved (tree
// cells, row marks, field rates and values, register values).
function countEditMutations({ selector, value }) {
  const cells = () => {
    const seen = new Map();
    for (const tr of document.querySelectorAll('#tree-body .row')) {
      seen.set(`row ${tr.dataset.id}`, tr.className);
      [...tr.children].forEach((cell, i) => seen.set(`row ${tr.dataset.id} ${i}`, cell.textContent + '|' + cell.title));
    }
    const fixed = 'table.fields td.rate, details.register .hex, #edit-count, #limit-count, #clock-title, #match-count';
    document.querySelectorAll(fixed).forEach((e, i) => seen.set(`fixed ${i}`, e.textContent));
    document.querySelectorAll('table.fields select, table.fields input, details.register .word input')
      .forEach((e, i) => seen.set(`control ${i}`, e.value));
    // the lists of changes: an item is there or not
    for (const e of document.querySelectorAll('#changes li, #changes summary')) seen.set(`item ${e.textContent}`, '');
    return seen;
  };
  const before = cells();
  const touched = new Set();
  const observer = new MutationObserver(() => {});
  observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  const control = document.querySelector(selector);
  control.value = value;
  control.dispatchEvent(new Event('change', { bubbles: true }));
  for (const record of observer.takeRecords()) {
    if (record.type === 'childList') {
      for (const node of [...record.addedNodes, ...record.removedNodes]) touched.add(node);
    } else {
      touched.add(record.target);
    }
  }
  observer.disconnect();
  const after = cells();
  let moved = 0;
  for (const [key, text] of after) if (before.get(key) !== text) ++moved;
  for (const key of before.keys()) if (!after.has(key)) ++moved;
  return { touched: touched.size, moved };
}

// The same tests in each browser; both must be installed (explorer.sh does).
for (const engine of BROWSERS) {
  describe(engine.name, () => {
    let browser;
    before(async () => {
      assert.ok(fs.existsSync(engine.executable), `${engine.executable} is not installed`);
      browser = await engine.launch(engine.executable);
    });
    after(async () => {
      await browser?.close();
    });

    // Opens a page, runs `body` on it, then checks that the page made no
    // request beyond its own file and reported no error.
    async function withPage(body) {
      const { page, context, requests, problems } = await openPage(browser);
      try {
        await body(page);
        const foreign = requests.filter((url) => !/^(file|data|blob):/.test(url));
        assert.deepEqual(foreign, [], 'requests beyond the page itself');
        assert.deepEqual(problems, [], 'errors in the page');
      } finally {
        await context.close();
      }
    }

    test('the page starts from file:// with the network off and shows every clock clocksummary lists', () => withPage(async (page) => {
      assert.equal(await page.locator('#tree-body [role=row]').count(), CLOCK_COUNT);
    }));

    test('ccm-sample.bin: all rows equal clocksummary --format=tsv', () => withPage(async (page) => {
      await openSample(page);
      assertSameRows(await pageRows(page), toolTsv(sample), 'ccm-sample.bin');
      assert.equal(await page.locator('#error').isHidden(), true);
    }));

    test('the wiring choice: the chip\'s wiring by default, the model\'s table on request, edits kept, each ' +
      'equal to clocksummary --wiring', () => withPage(async (page) => {
      await openSample(page);
      assert.equal(await page.locator('#wiring').inputValue(), 'silicon');
      await setFieldByKeyboard(page, 'PERIPH_CLK2_SEL', 1);
      const words = littleEndianWords(fs.readFileSync(sample));
      words[0x18 / 4] = ((words[0x18 / 4] & ~(3 << 12)) | (1 << 12)) >>> 0;
      const edited = path.join(scratch, `wiring-${engine.name}.txt`);
      fs.writeFileSync(edited, settingsText(words));
      assert.match(await page.locator('select[data-clock="PERIPH_CLK2_SEL"]').textContent(), /1: OSC \(24 MHz/);
      assertSameRows(await pageRows(page), toolTsv(edited), 'silicon');
      await page.selectOption('#wiring', 'model');
      assertSameRows(await pageRows(page), toolTsv('--wiring=model', edited), 'model');
      assert.match(await page.locator('#changes').innerText(), /CBCMR/, 'the edit is kept');
      await page.selectOption('#wiring', 'silicon');
      assertSameRows(await pageRows(page), toolTsv('--wiring=silicon', edited), 'silicon again');
    }));

    test('limits: an overclocking edit is marked and counted, the export asks first, and a PLL field edited ' +
      'without an analog block keeps its PLL running', () => withPage(async (page) => {
      await openSample(page);
      assert.equal(await page.locator('#limit-count').isHidden(), true);
      await setFieldByKeyboard(page, 'AHB', 0);
      const ahb = page.locator('#tree-body [data-id="26"]');
      assert.equal(await ahb.evaluate((tr) => tr.classList.contains('over-limit')), true, 'AHB marked');
      assert.match(await ahb.locator('.c-rate').getAttribute('title'), /^AHB: 528 MHz is over its rated 132 MHz/);
      assert.match(await page.locator('#limit-count').textContent(), /^\d+ limits broken$/);
      assert.match(await page.locator('#changes').innerText(), /IPG: 264 MHz is over its rated 66 MHz/);

      const dialogs = [];
      page.once('dialog', (dialog) => {
        dialogs.push(dialog.message());
        dialog.dismiss();
      });
      await page.click('#export-settings');
      await page.waitForFunction(() => true);
      assert.equal(dialogs.length, 1, 'the export asks');
      assert.match(dialogs[0], /AHB: 528 MHz/);
      page.once('dialog', (dialog) => dialog.accept());
      const text = await exportedText(page, engine, '#export-dcd', path.join(scratch, `broken-${engine.name}.txt`));
      assert.match(text, /# outside its limits, written with --force: AHB: 528000000 Hz/);

      await page.click('#revert-button');
      await page.locator('#register-PLL_ARM summary').click();
      const divSelect = page.locator('[data-field="PLL_ARM.DIV_SELECT"]');
      await divSelect.fill('60');
      await divSelect.press('Enter');
      const pll1 = (await pageRows(page))[0].split('\t');
      assert.equal(pll1[3], '720000000', 'PLL1 runs at 24 MHz × 60 / 2');
      assert.match(await page.locator('#rate-notes').textContent(), /PLL_ARM was not known: it starts from 0x00002042/);
    }));

    test('AHB divider and PERIPH_CLK_SEL edited with the keyboard: the page equals clocksummary on the edited ' +
      'settings', () => withPage(async (page) => {
      await openSample(page);
      const words = littleEndianWords(fs.readFileSync(sample));
      const cbcdr = words[0x14 / 4];
      const ahbPodf = ((cbcdr >>> 10) & 7) === 5 ? 2 : 5;
      const periphClkSel = ((cbcdr >>> 25) & 1) ^ 1;
      await setFieldByKeyboard(page, 'AHB', ahbPodf);
      await setFieldByKeyboard(page, 'PERIPH_CLK_SEL', periphClkSel);
      words[0x14 / 4] = ((cbcdr & ~(7 << 10) & ~(1 << 25)) | (ahbPodf << 10) | (periphClkSel << 25)) >>> 0;

      const edited = path.join(scratch, `edited-${engine.name}.txt`);
      fs.writeFileSync(edited, settingsText(words));
      const rows = await pageRows(page);
      assertSameRows(rows, toolTsv(edited), 'edited in the page');
      assert.match(await page.locator('#changes').innerText(), /CBCDR/);

      // The exported settings text gives the same summary.
      const exported = path.join(scratch, `exported-${engine.name}.txt`);
      await exportedText(page, engine, '#export-settings', exported);
      assertSameRows(rows, toolTsv(exported), 'exported settings text');
    }));

    test('a DCD text opens over the reset values with clocksummary\'s notes and rows', () => withPage(async (page) => {
      const dcd = path.join(samples, 'sample-dcd.txt');
      const tool = spawnSync(clocksummary, ['--format=tsv', 'sample-dcd.txt'], { cwd: samples, encoding: 'utf8' });
      assert.equal(tool.status, 0, tool.stderr);
      await openFile(page, 'sample-dcd.txt', fs.readFileSync(dcd));
      await page.waitForFunction(() => document.getElementById('source-name').textContent === 'sample-dcd.txt');
      assert.equal(await page.locator('#notes').textContent(), tool.stderr.trimEnd());
      assertSameRows(await pageRows(page), tool.stdout.trimEnd().split('\n').slice(1), 'sample-dcd.txt');
    }));

    test('an analog block gives the PLL and PFD rates, as clocksummary --analog does', () => withPage(async (page) => {
      await openSample(page);
      assert.equal(await page.locator('#tree-body [data-id="0"] .nominal').isVisible(), true, 'PLL1 nominal');
      const analog = Buffer.alloc(4096);
      analog.writeUInt32LE(0x2000 | 66, 0x000); // PLL_ARM: 792 MHz
      analog.writeUInt32LE(0x2000, 0x010); // PLL_USB1: 480 MHz
      analog.writeUInt32LE(0x2001, 0x030); // PLL_SYS: 528 MHz
      analog.writeUInt32LE(0x13110d0c, 0x0f0); // PFD_480
      analog.writeUInt32LE(0x1018101b, 0x100); // PFD_528
      const file = path.join(scratch, 'analog.bin');
      fs.writeFileSync(file, analog);
      await page.setInputFiles('#open-analog-file', { name: 'analog.bin', mimeType: 'application/octet-stream',
        buffer: analog });
      await page.waitForFunction(() => !document.querySelector('#tree-body [data-id="0"] .nominal').checkVisibility());
      assertSameRows(await pageRows(page), toolTsv('--analog', file, sample), 'with the analog block');
      assert.equal(await page.locator('#tree-body .nominal:visible').count(), 0, 'no source is nominal');
    }));

    test('an analog block keeps the edits, and a focused register word box follows the registers when a file ' +
      'is opened', () => withPage(async (page) => {
      await openSample(page);
      const summary = page.locator('#register-CBCDR > summary');
      await summary.focus();
      await page.keyboard.press('Enter');
      const word = page.locator('#register-CBCDR input[aria-label="CBCDR register value in hex"]');
      await word.fill('0x00018900');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.getElementById('edit-count').textContent === '· 1 register edited');
      const focused = () => word.evaluate((box) => document.activeElement === box);

      const analog = Buffer.alloc(4096);
      analog.writeUInt32LE(0x2000 | 66, 0x000); // PLL_ARM: 792 MHz
      await word.focus();
      await page.setInputFiles('#open-analog-file', { name: 'analog.bin', mimeType: 'application/octet-stream',
        buffer: analog });
      await page.waitForFunction(() => !document.querySelector('#tree-body [data-id="0"] .nominal').checkVisibility());
      assert.equal(await page.locator('#edit-count').textContent(), '· 1 register edited', 'the edit stays');
      assert.equal(await word.inputValue(), '0x00018900');

      await word.focus();
      assert.equal(await focused(), true, 'the word box has the focus');
      await openFile(page, 'what-if.txt', Buffer.from('CBCDR 0x00018D00\n'));
      await page.waitForFunction(() => document.getElementById('source-name').textContent === 'what-if.txt');
      assert.equal(await page.locator('#edit-count').textContent(), '', 'a new source starts without edits');
      assert.equal(await word.inputValue(), '0x00018D00', 'the focused box shows the registers now');
    }));

    test('DCD text of the edits → dcdcompile → bootsmith → clocksummary over the sample: the page\'s rows',
      () => withPage(async (page) => {
        await openSample(page);
        await setFieldByKeyboard(page, 'AHB', 4);
        await setFieldByKeyboard(page, 'PERIPH_CLK_SEL', 1);
        await setAnalogField(page, 'PLL_ARM', 'DIV_SELECT', 80);
        await setAnalogField(page, 'PLL_ARM', 'ENABLE', 1);
        const rows = await pageRows(page);
        assert.equal(rows[0], '0\tPLL1\t1\t960000000\t-\t-', 'PLL1 from the edited PLL_ARM');
        assert.equal(await page.locator('#tree-body [data-id="0"] .nominal').isVisible(), false);

        const text = path.join(scratch, `edits-${engine.name}-dcd.txt`);
        const binary = path.join(scratch, `edits-${engine.name}.dcd`);
        const image = path.join(scratch, `edits-${engine.name}.nb0`);
        assert.match(await exportedText(page, engine, '#export-dcd', text), /DATA 4 0x020C8000 /);
        execFileSync(dcdcompile, [text, binary]);
        fs.writeFileSync(image, Buffer.alloc(32 * 1024 * 1024));
        execFileSync(bootsmith, [image, binary]);
        execFileSync(bootinspect, [image], { stdio: 'ignore' }); // throws on a problem
        // A 32 MiB image: clocksummary reads it by its boot area with --form=image.
        assertSameRows(rows, toolTsv('--base', sample, '--form=image', image), 'the image over the sample');

        // The image itself opens in the page (its boot area is all the page
        // reads), over the reset values as clocksummary reads it.
        await page.setInputFiles('#open-file', image);
        await page.waitForFunction((name) => document.getElementById('source-name').textContent === name,
          path.basename(image));
        assertSameRows(await pageRows(page), toolTsv('--form=image', image), 'the image over the reset values');
      }));

    test('a broken file shows clocksummary\'s error line, and the page keeps working', () => withPage(async (page) => {
      await openSample(page);
      const broken = [
        ['broken.txt', Buffer.from('CBCDR 0x00018D00\nCBCMR 0x300000000\n')],
        ['short.bin', Buffer.alloc(100, 0xff)],
        ['empty.txt', Buffer.alloc(0)],
        ['huge.txt', Buffer.alloc(2 * 1024 * 1024, 'A')],
      ];
      for (const [name, bytes] of broken) {
        fs.writeFileSync(path.join(scratch, name), bytes);
        const tool = spawnSync(clocksummary, [name], { cwd: scratch, encoding: 'utf8' });
        assert.equal(tool.status, 1, `clocksummary refuses ${name}`);
        const line = tool.stderr.trimEnd();
        await openFile(page, name, bytes);
        await page.waitForFunction((expected) => document.getElementById('error').textContent === expected, line);
        assert.equal(await page.locator('#error').isVisible(), true, name);
        // The registers stay those of the sample.
        assert.equal(await page.locator('#source-name').textContent(), 'ccm-sample.bin');
        assertSameRows(await pageRows(page), toolTsv(sample), `after ${name}`);
      }
      // An analog block file too large to be one: refused from its size.
      const hugeAnalog = Buffer.alloc(2 * 1024 * 1024);
      fs.writeFileSync(path.join(scratch, 'huge-analog.bin'), hugeAnalog);
      const analogTool = spawnSync(clocksummary, ['--analog', 'huge-analog.bin', sample],
        { cwd: scratch, encoding: 'utf8' });
      assert.equal(analogTool.status, 1, 'clocksummary refuses huge-analog.bin');
      await page.setInputFiles('#open-analog-file', { name: 'huge-analog.bin',
        mimeType: 'application/octet-stream', buffer: hugeAnalog });
      await page.waitForFunction((expected) => document.getElementById('error').textContent === expected,
        analogTool.stderr.trimEnd());
      assertSameRows(await pageRows(page), toolTsv(sample), 'after huge-analog.bin');
      await setFieldByKeyboard(page, 'IPG', 3);
      assert.match(await page.locator('#changes').innerText(), /IPG/);
      await openSample(page);
      assert.equal(await page.locator('#error').isHidden(), true, 'a good file clears the error line');
      assertSameRows(await pageRows(page), toolTsv(sample), 'the sample again');
    }));

    test('fits 1280×720, 1366×768 and 1920×1080: no sideways scrolling, no cut value, no cut label',
      () => withPage(async (page) => {
        await openSample(page);
        await openBaseline(page, 'sample-dcd.txt', fs.readFileSync(path.join(samples, 'sample-dcd.txt')));
        await page.evaluate(() => {
          for (const details of document.querySelectorAll('details.register')) details.open = true;
        });
        await page.waitForFunction(() => document.querySelectorAll('table.fields tr').length > 150);
        await setFieldByKeyboard(page, 'AHB', 1);
        await page.fill('#search', ''); // every row shown
        assert.equal(await page.locator('#tree-body .row[hidden]').count(), 0);
        for (const [width, height] of [[1280, 720], [1366, 768], [1920, 1080]]) {
          await page.setViewportSize({ width, height });
          for (const units of ['mhz', 'hz']) {
            await page.selectOption('#units', units);
            const spills = await page.evaluate(overflowProblems);
            assert.deepEqual(spills, [], `${width}×${height}, ${units}`);
          }
        }
        await page.selectOption('#units', 'mhz');
      }));

    test('rates in MHz by default, exact Hz on the switch, both equal to clocksummary', () => withPage(async (page) => {
      await openSample(page);
      const ahb = page.locator('#tree-body [data-id="26"] .c-rate');
      assert.equal(await ahb.textContent(), '132 MHz');
      assert.match(await page.locator('#tree-body .c-rate').allTextContents().then((t) => t.join('|')),
        /\|0 MHz\|/, 'a stopped clock: 0 MHz');
      assertSameRows(await pageRows(page), toolTsv(sample), 'in MHz');
      await page.selectOption('#units', 'hz');
      assert.equal(await ahb.textContent(), '132\u2009000\u2009000 Hz');
      assertSameRows(await pageRows(page), toolTsv(sample), 'in Hz');
      // Rates with decimals: the audio PLL at 786.432 MHz and the clocks under it.
      await page.selectOption('#units', 'mhz');
      await openFile(page, 'audio-dcd.txt', fs.readFileSync(path.join(samples, 'audio-dcd.txt')));
      await page.waitForFunction(() => document.getElementById('source-name').textContent === 'audio-dcd.txt');
      const texts = await page.locator('#tree-body .c-rate').allTextContents();
      assert.ok(texts.every((t) => /^\d+(\.\d{1,6})? MHz$/.test(t)), 'every rate in MHz, up to six decimals');
      assertSameRows(await pageRows(page), toolTsv(path.join(samples, 'audio-dcd.txt')), 'audio-dcd.txt in MHz');
    }));

    test('search by rate or label: the rows found are those clocksummary gives at that rate', () => withPage(async (page) => {
      await openSample(page);
      const rows = toolTsv(sample).map((line) => line.split('\t'));
      const cases = [
        ['132 MHz', (r) => r[3] === '132000000'],
        ['132000000', (r) => r[3] === '132000000' || r[1].includes('132000000')],
        ['>100MHz', (r) => Number(r[3]) > 100000000],
        ['<= 24 MHz', (r) => Number(r[3]) <= 24000000],
        ['uart', (r) => r[1].toLowerCase().includes('uart')],
        ['usdhc?_clk', (r) => /^USDHC\d_CLK$/.test(r[1])],
      ];
      for (const [query, keep] of cases) {
        await page.fill('#search', query);
        const found = await page.$$eval('#tree-body .row.match', (trs) => trs.map((tr) => Number(tr.dataset.id)));
        const expected = rows.filter(keep).map((r) => Number(r[0]));
        assert.ok(expected.length > 0, `${query} finds something in the sample`);
        assert.deepEqual(found.sort((a, b) => a - b), expected, query);
        assert.equal(await page.locator('#match-count').textContent(),
          `${expected.length} ${expected.length === 1 ? 'clock matches' : 'clocks match'}`);
      }
      await page.fill('#search', '>fast');
      assert.equal(await page.locator('#match-count').textContent(), 'a rate needs a number, e.g. >100 MHz');
      // A search by rate follows the edits.
      await page.fill('#search', '132 MHz');
      await page.locator('#tree-body [data-id="26"]').click();
      await page.selectOption('select[data-clock="AHB"]', '1');
      assert.equal(await page.locator('#tree-body [data-id="26"]').evaluate((tr) => tr.classList.contains('match')),
        false, 'AHB is no longer at 132 MHz');
    }));

    test('undo and redo over an edit, a file open and a revert, with the keys and the buttons',
      () => withPage(async (page) => {
        await openSample(page);
        const steps = [['ccm-sample.bin', toolTsv(sample)]];
        const words = littleEndianWords(fs.readFileSync(sample));
        await setFieldByKeyboard(page, 'AHB', 1);
        words[0x14 / 4] = ((words[0x14 / 4] & ~(7 << 10)) | (1 << 10)) >>> 0;
        const edited = path.join(scratch, `undo-${engine.name}.txt`);
        fs.writeFileSync(edited, settingsText(words));
        steps.push(['ccm-sample.bin', toolTsv(edited)]);
        const whatIf = path.join(scratch, 'what-if.txt');
        fs.writeFileSync(whatIf, 'CBCDR 0x00018D00\n');
        await openFile(page, 'what-if.txt', fs.readFileSync(whatIf));
        await page.waitForFunction(() => document.getElementById('source-name').textContent === 'what-if.txt');
        steps.push(['what-if.txt', toolTsv(whatIf)]);
        await setFieldByKeyboard(page, 'IPG', 3);
        await page.click('#revert-button');
        steps.push(['what-if.txt', toolTsv(whatIf)]);

        const check = async (i, how) => {
          assert.equal(await page.locator('#source-name').textContent(), steps[i][0], `${how} to step ${i}`);
          assertSameRows(await pageRows(page), steps[i][1], `${how} to step ${i}`);
        };
        await page.locator('#tree-body [data-id="0"]').focus();
        await page.keyboard.press('Control+z'); // the revert
        assert.match(await page.locator('#changes').innerText(), /IPG/, 'the revert undone: the IPG edit is back');
        await page.keyboard.press('Control+z'); // the IPG edit
        await check(2, 'Ctrl+Z');
        await page.keyboard.press('Control+z'); // the file open
        await check(1, 'Ctrl+Z');
        await page.click('#undo-button'); // the AHB edit
        await check(0, 'Undo');
        await page.locator('#tree-body [data-id="0"]').focus();
        await page.keyboard.press('Control+Shift+z');
        await check(1, 'Ctrl+Shift+Z');
        await page.click('#redo-button');
        await check(2, 'Redo');
        // An edit drops what could be redone.
        await setFieldByKeyboard(page, 'AHB', 2);
        assert.equal(await page.locator('#redo-button').isDisabled(), true);
      }));

    test('a baseline: "changed only" shows exactly the clocks clocksummary --diff lists, with the baseline\'s ' +
      'values beside them', () => withPage(async (page) => {
      const baseline = path.join(samples, 'sample-dcd.txt');
      await openSample(page);
      await openBaseline(page, 'sample-dcd.txt', fs.readFileSync(baseline));
      await setFieldByKeyboard(page, 'USDHC3_PODF', 3);
      const edited = path.join(scratch, `baseline-${engine.name}-settings.txt`);
      await exportedText(page, engine, '#export-settings', edited);
      const tool = spawnSync(clocksummary, ['--diff', '--format=tsv', baseline, edited], { encoding: 'utf8' });
      assert.equal(tool.status, 1, tool.stderr);
      const diff = tool.stdout.trimEnd().split('\n').slice(1).map((line) => line.split('\t'));
      assert.ok(diff.some((d) => d[1] === 'USDHC3_PODF'), 'the edit differs from the baseline');

      await page.fill('#search', '');
      await page.check('#changed-only');
      const shown = await page.$$eval('#tree-body .row:not([hidden])', (trs) => trs.map((tr) => Number(tr.dataset.id)));
      assert.deepEqual(shown.sort((a, b) => a - b), diff.map((d) => Number(d[0])), 'changed only = --diff');
      assert.equal(await page.locator('#baseline-count').textContent(), `${diff.length} clocks differ`);
      await page.selectOption('#units', 'hz');
      for (const d of diff) {
        const [id, , , before, after, parentBefore, parentAfter, gateBefore] = d;
        const cell = await page.locator(`#tree-body [data-id="${id}"] .c-base`).textContent();
        if (before !== after) assert.equal(hzOf(cell), before, `${d[1]}: the baseline's rate`);
        else if (parentBefore !== parentAfter) assert.match(cell, /^from /, `${d[1]}: the baseline's parent`);
        else assert.match(cell, new RegExp(`^gate ${gateBefore} `), `${d[1]}: the baseline's gate`);
      }
      await page.click('#close-baseline');
      assert.equal(await page.locator('#tree-body .row:not([hidden])').count() > diff.length, true);
      assert.equal(await page.locator('#changed-only').isVisible(), false);
    }));

    test('contrast: text 4.5:1 on every row background, greyed and selected rows included; focus ring and ' +
      'changed marks 3:1', () => withPage(async (page) => {
      await openSample(page);
      await setFieldByKeyboard(page, 'AHB', 1); // moved rates and a changed register
      await page.fill('#search', '');
      const zero = page.locator('#tree-body .row.zero:not([hidden])');
      await zero.first().click(); // a greyed row, selected
      await zero.nth(1).hover(); // and another under the pointer
      const focusRing = await zero.first().evaluate((tr) => {
        tr.focus();
        return getComputedStyle(tr).outlineColor;
      });
      const found = await page.evaluate(contrastProblems, focusRing);
      assert.deepEqual(found.problems, [], 'contrast below AA');
      assert.ok(found.checked.text > 1000, `text checked (${found.checked.text})`);
      assert.ok(found.checked.zeroSelected > 0 && found.checked.zeroHovered > 0 && found.checked.marks > 0,
        JSON.stringify(found.checked));
    }));

    test('an edit changes only the cells whose values moved, and the page stays under 5000 nodes',
      () => withPage(async (page) => {
        await openSample(page);
        const nodes = await page.evaluate(() => document.getElementsByTagName('*').length +
          document.evaluate('count(//text())', document, null, XPathResult.NUMBER_TYPE, null).numberValue);
        assert.ok(nodes < 5000, `${nodes} DOM nodes after opening the sample`);
        for (const name of ['CBCDR', 'CSCDR1', 'PLL_ARM', 'CCGR2']) {
          await page.locator(`#register-${name} > summary`).click();
        }
        await page.waitForFunction(() => document.querySelector('[data-field="PLL_ARM.DIV_SELECT"]') !== null);
        const edits = [
          ['select[data-clock="AHB"]', '1'], ['select[data-clock="USDHC3_PODF"]', '5'],
          ['[data-field="PLL_ARM.DIV_SELECT"]', '70'], ['select[data-clock="I2C1_SERIAL_CLK"]', '3'],
          ['select[data-clock="AHB"]', '3'], ['select[data-clock="USDHC3_PODF"]', '1'],
          ['[data-field="PLL_ARM.DIV_SELECT"]', '66'], ['select[data-clock="I2C1_SERIAL_CLK"]', '0'],
        ];
        for (const [selector, value] of edits) {
          const counts = await page.evaluate(countEditMutations, { selector, value });
          assert.ok(counts.moved > 0, `${selector} = ${value} moves something`);
          assert.ok(counts.touched <= 2 * counts.moved + 30,
            `${selector} = ${value}: ${counts.touched} nodes touched for ${counts.moved} cells that moved`);
        }
      }));

    test('the path diagram: a box per clock from the source down, the field of each, the rate on each arrow; a ' +
      'box selects its clock', () => withPage(async (page) => {
      await openSample(page);
      const rows = new Map(toolTsv(sample).map((line) => {
        const [id, label, , rate, parent] = line.split('\t');
        return [Number(id), { label, rate, parent: parent === '-' ? null : Number(parent) }];
      }));
      const usdhc3 = 191; // USDHC3_CLK
      const chain = [];
      for (let id = usdhc3; id !== null; id = rows.get(id).parent) chain.unshift(id);
      await page.locator(`#tree-body [data-id="${usdhc3}"]`).click();
      const boxes = await page.$$eval('#clock-path li', (items) => items.map((li) => ({
        label: li.querySelector('.box-label').textContent,
        kind: li.querySelector('.box-kind').textContent,
        arrow: li.querySelector('.arrow')?.textContent ?? null,
      })));
      assert.deepEqual(boxes.map((b) => b.label), chain.map((id) => rows.get(id).label), 'the path to the source');
      boxes.forEach((box, i) => {
        if (i === 0) assert.equal(box.arrow, null, 'nothing above the source');
        else assert.equal(hzOf(box.arrow.replace(/^↓ /, '')), rows.get(chain[i - 1]).rate, `the rate into ${box.label}`);
      });
      assert.match(boxes.find((b) => b.label === 'USDHC3_PODF').kind, /^divider · \d+ \(÷\d+\) · CSCDR1\[/);
      assert.match(boxes.find((b) => b.label === 'USDHC3_CLK_SEL').kind, /^selector · slot \d · CSCMR1\[18\]$/);
      // An edit moves the rate on the arrow below the field it changed.
      const before = await page.locator('#clock-path li').last().locator('.arrow').textContent();
      await page.locator('#register-CSCDR1 > summary').click();
      await page.selectOption('select[data-clock="USDHC3_PODF"]', '7');
      const arrow = await page.locator('#clock-path li').last().locator('.arrow').textContent();
      assert.notEqual(arrow, before);
      assert.equal(arrow, '↓ ' + await page.locator(`#tree-body [data-id="${chain[chain.length - 2]}"] .c-rate`).textContent());
      await page.locator('#clock-path .box[data-clock="USDHC3_CLK_SEL"]').click();
      assert.equal(await page.locator('#tree-body .row.selected').getAttribute('data-id'),
        String(chain[chain.length - 3]), 'the box selects its clock');
    }));

    // The "Set rate" box: the plan shown is clocksummary --plan's, Apply
    // makes the page's rows those of the plan's registers in one undo step,
    // and a question clocksummary refuses shows its line.
    const PLAN_ASKS = [
      { target: 'USDHC3_CLK', rate: '99MHz', allowPll: false },
      { target: 'SSI1_CLK', rate: '11.2896MHz', allowPll: true },
    ];
    for (const ask of PLAN_ASKS) {
      test(`Set rate ${ask.target}=${ask.rate}${ask.allowPll ? ' with PLL changes' : ''}: the plan is ` +
        'clocksummary --plan\'s, Apply gives its rows in one undo step', () => withPage(async (page) => {
        await openSample(page);
        const question = ['--plan', `${ask.target}=${ask.rate}`, ...(ask.allowPll ? ['--allow-pll'] : [])];
        const tool = spawnSync(clocksummary, ['--format=json', ...question, sample], { encoding: 'utf8' });
        assert.equal(tool.status, 0, tool.stderr);
        const plan = JSON.parse(tool.stdout);
        assert.ok(plan.fields.length > 0, 'the plan changes a field');
        const id = toolTsv(sample).map((line) => line.split('\t')).find((cells) => cells[1] === ask.target)[0];
        await page.locator(`#tree-body [data-id="${id}"]`).click();
        assert.equal(await page.locator('#set-rate').isVisible(), true, 'a Set rate box');
        await page.fill('#plan-rate', ask.rate);
        if (ask.allowPll) await page.check('#plan-allow-pll');
        await page.press('#plan-rate', 'Enter');
        const shownTargets = () => page.$$eval('#plan-result .plan-targets li', (items) =>
          items.map((li) => [li.dataset.label, Number(li.dataset.requested), Number(li.dataset.reached)]));
        const shownFields = () => page.$$eval('#plan-result .plan-fields li', (items) =>
          items.map((li) => [li.dataset.register, li.dataset.field, Number(li.dataset.after)]));
        assert.deepEqual(await shownTargets(), plan.targets.map((t) => [t.label, t.requested, t.reached]));
        assert.deepEqual(await shownFields(), plan.fields.map((f) => [f.register, f.field, f.after]));
        assert.equal(await page.locator('#plan-result .plan-fields li').first().textContent(),
          `${plan.fields[0].register} ${plan.fields[0].field} ` +
          (plan.fields[0].width === 1 ? `[${plan.fields[0].shift}]` :
            `[${plan.fields[0].shift + plan.fields[0].width - 1}:${plan.fields[0].shift}]`) +
          ` ${plan.fields[0].before ?? 'unknown'} -> ${plan.fields[0].after}`);
        assertSameRows(await pageRows(page), toolTsv(sample), 'nothing changes before Apply');

        await page.click('#plan-apply');
        await page.waitForFunction(() => /^Applied/.test(document.querySelector('#plan-result .plan-status')?.textContent));
        const rows = await pageRows(page);
        const planDcd = spawnSync(clocksummary, ['--format=dcd', ...question, sample], { encoding: 'utf8' });
        assert.equal(planDcd.status, 0, planDcd.stderr);
        const dcdFile = path.join(scratch, `plan-${ask.target}-${engine.name}-dcd.txt`);
        fs.writeFileSync(dcdFile, planDcd.stdout);
        assertSameRows(rows, toolTsv('--base', sample, dcdFile), 'the plan\'s DCD over the sample');
        const exported = path.join(scratch, `plan-${ask.target}-${engine.name}.txt`);
        await exportedText(page, engine, '#export-settings', exported);
        assertSameRows(rows, toolTsv(exported), 'exported settings text');
        assert.equal(rows.find((row) => row.split('\t')[1] === ask.target).split('\t')[3],
          String(plan.targets[0].reached));

        await page.click('#undo-button');
        assertSameRows(await pageRows(page), toolTsv(sample), 'one undo returns to the sample');
        assert.equal(await page.locator('#undo-button').isDisabled(), false, 'the open is still there to undo');
        assert.equal(await page.locator('#plan-result').textContent(), '', 'the plan shown is dropped');
      }));
    }

    test('Set rate: a rate clocksummary refuses shows its line, and nothing changes', () => withPage(async (page) => {
      await openSample(page);
      const tool = spawnSync(clocksummary, ['--plan', 'USDHC3_CLK=fast', sample], { encoding: 'utf8' });
      assert.equal(tool.status, 2);
      await page.locator('#tree-body [data-id="191"]').click();
      await page.fill('#plan-rate', 'fast');
      await page.click('#plan-button');
      assert.equal(await page.locator('#plan-result .plan-error').textContent(), tool.stderr.trimEnd());
      assert.equal(await page.locator('#plan-apply').isDisabled(), true);
      assertSameRows(await pageRows(page), toolTsv(sample), 'the sample still');
      // A fixed clock has no box.
      await page.locator('#tree-body [data-id="0"]').click();
      assert.equal(await page.locator('#set-rate').isHidden(), true, 'PLL1 has no Set rate box');
    }));

    // A day's work with the page: selecting, the keyboard, the banner,
    // undo's words, the filters, searches, the focus, a plan already met,
    // several targets, and the plan merged into the board's own DCD text.
    const clockId = (labelText) => Number(toolTsv(sample).map((line) => line.split('\t'))
      .find((cells) => cells[1] === labelText)[0]);
    const selectedLabel = (page) => page.locator('#tree-body .row.selected .name').textContent();
    const aboveAside = (page, selector) => page.evaluate((sel) => {
      const aside = document.querySelector('aside').getBoundingClientRect();
      const box = document.querySelector(sel).getBoundingClientRect();
      return { top: box.top - aside.top, bottom: aside.bottom - box.top };
    }, selector);

    test('a selection keeps the clock panel\'s top in view; arrow keys select, Enter edits; the PLL choice ' +
      'resets with each clock', () => withPage(async (page) => {
      await page.setViewportSize({ width: 1366, height: 768 });
      await openSample(page);
      await page.locator(`#tree-body [data-id="${clockId('USDHC3_CLK')}"]`).click();
      await page.evaluate(() => { document.querySelector('aside').scrollTop = 10000; });
      await page.locator(`#tree-body [data-id="${clockId('USDHC4_CLK')}"]`).click();
      const box = await aboveAside(page, '#set-rate');
      assert.ok(box.top >= 0 && box.bottom > 0, `the Set rate box in view (${JSON.stringify(box)})`);

      await page.check('#plan-allow-pll');
      await page.locator(`#tree-body [data-id="${clockId('USDHC4_CLK')}"]`).focus();
      await page.keyboard.press('ArrowUp');
      const moved = await page.evaluate(() => document.activeElement.querySelector('.name').textContent);
      assert.equal(await selectedLabel(page), moved, 'the arrow key selects the row it moves to');
      assert.match(await page.locator('#clock-title').textContent(), new RegExp(`^${moved} `));
      assert.equal(await page.locator('#plan-allow-pll').isChecked(), false, 'the PLL choice reset');
      await page.keyboard.press('ArrowDown');
      assert.equal(await selectedLabel(page), 'USDHC4_CLK');
      await page.keyboard.press('Enter');
      assert.equal(await page.evaluate(() => document.activeElement.dataset.clock), 'USDHC4_CLK', 'Enter edits');
    }));

    test('the notes banner: dismissed with its button, cleared by the next edit; the undo buttons say what ' +
      'they undo, and the wiring switch is an undo step', () => withPage(async (page) => {
      await openSample(page);
      assert.equal(await page.locator('#undo-button').textContent(), 'Undo: open ccm-sample.bin');
      await page.locator(`#tree-body [data-id="${clockId('SSI1_CLK')}"]`).click();
      await page.fill('#plan-rate', '11.2896MHz');
      await page.check('#plan-allow-pll');
      await page.click('#plan-button');
      await page.click('#plan-apply');
      assert.equal(await page.locator('#rate-notes-banner').isVisible(), true, 'the plan\'s notes');
      assert.equal(await page.locator('#undo-button').textContent(), 'Undo: plan SSI1_CLK=11.2896MHz');
      await page.click('#rate-notes-banner .dismiss');
      assert.equal(await page.locator('#rate-notes-banner').isHidden(), true, 'dismissed');
      await page.click('#undo-button');
      await page.click('#redo-button');
      await setFieldByKeyboard(page, 'AHB', 4); // 105.6 MHz: within its limit
      assert.equal(await page.locator('#rate-notes-banner').isHidden(), true, 'cleared by the next edit');
      assert.equal(await page.locator('#undo-button').textContent(), 'Undo: edit AHB');

      const edited = path.join(scratch, `wiring-undo-${engine.name}.txt`);
      await exportedText(page, engine, '#export-settings', edited);
      await page.selectOption('#wiring', 'model');
      assert.equal(await page.locator('#undo-button').textContent(), 'Undo: wiring model');
      assertSameRows(await pageRows(page), toolTsv('--wiring=model', edited), 'model');
      await page.keyboard.press('Control+z');
      assert.equal(await page.locator('#wiring').inputValue(), 'silicon', 'Ctrl+Z undoes the wiring switch');
      assertSameRows(await pageRows(page), toolTsv(edited), 'silicon again, the edits kept');
      assert.equal(await page.locator('#redo-button').textContent(), 'Redo: wiring model');
    }));

    test('the limit count filters to the clocks over their limits, "running only" to the running ones; the ' +
      'confirm gives rates in MHz', () => withPage(async (page) => {
      await openSample(page);
      assert.equal(await page.locator('#limit-count').isHidden(), true);
      await setFieldByKeyboard(page, 'AHB', 0);
      const edited = path.join(scratch, `limits-${engine.name}.txt`);
      page.once('dialog', (dialog) => dialog.accept());
      await exportedText(page, engine, '#export-settings', edited);
      const check = spawnSync(clocksummary, ['--check', edited], { encoding: 'utf8' });
      assert.equal(check.status, 1, check.stderr);
      const over = check.stdout.trimEnd().split('\n').map((line) => line.split(':')[0]);
      assert.equal(await page.locator('#limit-count').textContent(), `${over.length} limits broken`);
      await page.fill('#search', '');
      await page.click('#limit-count');
      const shown = () => page.$$eval('#tree-body .row:not([hidden]) .name', (names) => names.map((n) => n.textContent));
      assert.deepEqual((await shown()).sort(), [...over].sort(), 'the clocks --check lists');
      await page.click('#limit-count');
      await page.check('#running-only');
      const running = toolTsv(edited).map((line) => line.split('\t')).filter((cells) => cells[3] !== '0');
      assert.deepEqual((await shown()).sort(), running.map((cells) => cells[1]).sort(), 'the clocks not at 0 Hz');
      await page.uncheck('#running-only');

      const dialogs = [];
      page.once('dialog', (dialog) => {
        dialogs.push(dialog.message());
        dialog.dismiss();
      });
      await page.click('#export-settings');
      await page.waitForFunction(() => true);
      assert.match(dialogs[0], /AHB: 528 MHz is over its rated 132 MHz/);
    }));

    test('searches take ranges, tolerances and thousands separators, and say which part they do not understand',
      () => withPage(async (page) => {
        await openSample(page);
        const rows = toolTsv(sample).map((line) => line.split('\t'));
        const between = (low, high) => (r) => Number(r[3]) >= low && Number(r[3]) <= high;
        const cases = [
          ['100-200MHz', between(100e6, 200e6)],
          ['100 - 200 MHz', between(100e6, 200e6)],
          ['132MHz±1%', between(130.68e6, 133.32e6)],
          ['132MHz+-1%', between(130.68e6, 133.32e6)],
          ['132,000 kHz', (r) => r[3] === '132000000'],
        ];
        for (const [query, keep] of cases) {
          await page.fill('#search', query);
          const found = await page.$$eval('#tree-body .row.match', (trs) => trs.map((tr) => Number(tr.dataset.id)));
          const expected = rows.filter(keep).map((r) => Number(r[0]));
          assert.ok(expected.length > 0, `${query} finds something in the sample`);
          assert.deepEqual(found.sort((a, b) => a - b), expected, query);
        }
        const forms = '(a rate is 90MHz, >100MHz, 100-200MHz or 198MHz±1%)';
        for (const [query, said] of [['~198MHz', `not understood: "~" ${forms}`],
          ['99,00 kHz', `not understood: ",00 kHz" ${forms}`], ['100 - 200 Mz', 'unknown unit "mz" (Hz, kHz, MHz or GHz)']]) {
          await page.fill('#search', query);
          assert.equal(await page.locator('#match-count').textContent(), said, query);
        }
      }));

    test('the change bar sits beside the text of each moved cell', () => withPage(async (page) => {
      await openSample(page);
      await setFieldByKeyboard(page, 'AHB', 2);
      await setFieldByKeyboard(page, 'GPU2D_CLK', 0);
      await page.fill('#search', ''); // every row shown
      const gaps = await page.$$eval('#tree-body .row.moved-rate .c-rate, #tree-body .row.moved-gate .c-gate',
        (cells) => {
          // Rows out of sight are not laid out: lay them all out to measure them.
          const everything = document.createElement('style');
          everything.textContent = '#tree-body .row { content-visibility: visible !important; }';
          document.head.append(everything);
          const measured = cells.filter((cell) => !cell.closest('.row').hidden).map((cell) => {
            const range = document.createRange();
            range.selectNodeContents(cell);
            return range.getBoundingClientRect().left - cell.getBoundingClientRect().left;
          });
          everything.remove();
          return measured;
        });
      assert.ok(gaps.length > 2, 'moved cells');
      assert.ok(gaps.every((gap) => gap >= 4), `text clear of the 3 px bar: ${gaps}`);
    }));

    test('a plan already met says so; after Apply the focus goes to the export, and the export dialog keeps it',
      () => withPage(async (page) => {
        await openSample(page);
        await page.locator('#tree-body [data-id="26"]').click();
        await page.fill('#plan-rate', '132MHz');
        await page.click('#plan-button');
        assert.equal(await page.locator('#plan-result .plan-status').textContent(), 'Already at 132 MHz: nothing to change');
        assert.equal(await page.locator('#plan-apply').isDisabled(), true);
        assert.equal(await page.locator('#export-dcd').isDisabled(), true, 'no DCD of no write');

        await page.fill('#plan-rate', '66MHz');
        await page.click('#plan-button');
        await page.click('#plan-apply');
        assert.equal(await page.evaluate(() => document.activeElement.id), 'export-into-dcd');
        await page.click('#export-settings');
        await page.locator('#export-dialog').waitFor({ state: 'visible' });
        for (let step = 0; step < 8; ++step) {
          await page.keyboard.press(step % 3 === 2 ? 'Shift+Tab' : 'Tab');
          assert.equal(await page.evaluate(() => document.activeElement.closest('#export-dialog') !== null), true,
            `the focus in the dialog after ${step + 1} presses`);
        }
        await page.click('#export-close');
      }));

    test('several targets in one Set rate, as --plan repeats; the Changes panel lists every field the plan ' +
      'changes, POWERDOWN included', () => withPage(async (page) => {
      await openSample(page);
      const question = ['--plan', 'SSI1_CLK=11.2896MHz', '--plan', 'USDHC3_CLK=99MHz', '--allow-pll'];
      const tool = spawnSync(clocksummary, ['--format=json', ...question, sample], { encoding: 'utf8' });
      assert.equal(tool.status, 0, tool.stderr);
      const plan = JSON.parse(tool.stdout);
      assert.ok(plan.fields.some((f) => f.field === 'POWERDOWN'), 'the plan powers PLL_AUDIO up');
      await page.locator(`#tree-body [data-id="${clockId('SSI1_CLK')}"]`).click();
      await page.fill('#plan-rate', '11.2896MHz');
      await page.fill('#plan-more', 'USDHC3_CLK=99MHz');
      await page.check('#plan-allow-pll');
      await page.click('#plan-button');
      const shownTargets = await page.$$eval('#plan-result .plan-targets li', (items) => items.map((li) => li.dataset.label));
      assert.deepEqual(shownTargets, plan.targets.map((t) => t.label));
      await page.click('#plan-apply');
      const listed = await page.$$eval('#changes .register-list > li > ul > li', (items) => items.map((li) => li.textContent));
      assert.equal(listed.length, plan.fields.length, listed.join('\n'));
      assert.ok(listed.some((line) => /^PLL_AUDIO\.POWERDOWN \[12\]: .* → 0$/.test(line)), listed.join('\n'));
      const planDcd = spawnSync(clocksummary, ['--format=dcd', ...question, sample], { encoding: 'utf8' });
      const dcdFile = path.join(scratch, `targets-${engine.name}-dcd.txt`);
      fs.writeFileSync(dcdFile, planDcd.stdout);
      assertSameRows(await pageRows(page), toolTsv('--base', sample, dcdFile), 'both targets applied');
    }));

    test('"Export into a DCD text…" merges the plan into the board\'s DCD as clocksummary --update does; a ' +
      'binary DCD is refused with the hint to decompile it', () => withPage(async (page) => {
      await openSample(page);
      await page.locator(`#tree-body [data-id="${clockId('USDHC3_CLK')}"]`).click();
      await page.fill('#plan-rate', '99MHz');
      await page.click('#plan-button');
      await page.click('#plan-apply');
      const board = fs.readFileSync(path.join(samples, 'sample-dcd.txt'));
      const tool = spawnSync(clocksummary, ['--format=dcd', '--update', 'sample-dcd.txt', '--plan', 'USDHC3_CLK=99MHz',
        'ccm-sample.bin'], { cwd: samples, encoding: 'utf8' });
      assert.equal(tool.status, 0, tool.stderr);
      assert.notEqual(tool.stdout, board.toString(), 'the plan changes the board\'s DCD');
      const chosen = page.waitForEvent('filechooser');
      await page.click('#export-into-dcd');
      await (await chosen).setFiles({ name: 'sample-dcd.txt', mimeType: 'text/plain', buffer: board });
      await page.locator('#export-dialog').waitFor({ state: 'visible' });
      assert.equal(await page.locator('#export-name').textContent(), 'sample-dcd-updated.txt');
      assert.equal(await page.locator('#export-text').inputValue(), tool.stdout, 'the page\'s merge is --update\'s');
      await page.click('#export-close');

      // Board texts as boards keep them: a comment running onto the next
      // line, a register by name, SET_BIT, a UTF-8 mark with CRLF, and a
      // U-Boot file with an #include (merged by the command line with --cpp).
      fs.writeFileSync(path.join(scratch, 'regs.h'), '#define MX6_MMDC_P0_MDCTL 0x021B0000\n');
      const boards = [
        ['comment.txt', 'DATA 4 0x020C4068 0x00C0300F /* CCGR0: the gates\n   the boot needs */\n' +
          'DATA 4 0x021B0000 0x84190000\n'],
        ['names.txt', 'DATA 4 CCGR0 0x00C0300F\nDATA 4 CSCDR1 0x00490B00 // uSDHC\nSET_BIT 4 CSCDR1 0x1\n'],
        ['marked.txt', '\uFEFF// board\r\nDATA 4 0x020C4024 0x00490B00\r\nCHECK_BITS_SET 4 0x020C4024 0x0\r\n'],
        ['board.cfg', '/* board.cfg */\n#include "regs.h"\nIMAGE_VERSION 2\nDATA 4, 0x020C4068, 0x00C0300F\n'],
      ];
      await page.evaluate(() => {
        window.savedBlobs = [];
        const create = URL.createObjectURL;
        URL.createObjectURL = (blob) => {
          window.savedBlobs.push(blob);
          return create(blob);
        };
      });
      for (const [name, text] of boards) {
        fs.writeFileSync(path.join(scratch, name), text);
        const cpp = name.endsWith('.cfg') ? ['--cpp', '-I', scratch] : [];
        const merged = spawnSync(clocksummary, [...cpp, '--format=dcd', '--update', path.join(scratch, name), '--plan',
          'USDHC3_CLK=99MHz', path.join(samples, 'ccm-sample.bin')]);
        assert.equal(merged.status, 0, merged.stderr.toString());
        await page.setInputFiles('#export-into-dcd-file', { name, mimeType: 'text/plain',
          buffer: Buffer.from(text, 'utf8') });
        await page.locator('#export-dialog').waitFor({ state: 'visible' });
        // The preview shows the lines (a textarea shows CRLF as LF); Save
        // writes the bytes, the mark and the line ends as they were.
        assert.equal(await page.locator('#export-text').inputValue(),
          merged.stdout.toString('utf8').replace(/\r\n?/g, '\n'), `${name}: the page's merge is --update's`);
        await page.click('#export-save');
        const saved = await page.evaluate(async () => [...new Uint8Array(await window.savedBlobs.pop().arrayBuffer())]);
        assert.deepEqual(Buffer.from(saved), merged.stdout, `${name}: the saved file is --update's, byte for byte`);
        await page.click('#export-close');
      }

      const binary = spawnSync(clocksummary, ['--format=dcd', '--update', 'sample.dcd', '--plan', 'USDHC3_CLK=99MHz',
        'ccm-sample.bin'], { cwd: samples, encoding: 'utf8' });
      assert.equal(binary.status, 2);
      assert.match(binary.stderr, /decompile it first: dcdcompile --decompile/);
      await page.setInputFiles('#export-into-dcd-file', { name: 'sample.dcd', mimeType: 'application/octet-stream',
        buffer: fs.readFileSync(path.join(samples, 'sample.dcd')) });
      await page.waitForFunction((line) => document.getElementById('error').textContent === line,
        binary.stderr.trimEnd());
      assert.equal(await page.locator('#export-dialog').isHidden(), true, 'nothing to export');
    }));

    test('a file dropped on the page opens as the file picker opens it', () => withPage(async (page) => {
      const bytes = [...fs.readFileSync(sample)];
      const dropped = await page.evaluateHandle((data) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([new Uint8Array(data)], 'dropped.bin', { type: 'application/octet-stream' }));
        return transfer;
      }, bytes);
      await page.dispatchEvent('body', 'dragenter', { dataTransfer: dropped });
      assert.equal(await page.locator('#drop-overlay').isVisible(), true, 'the overlay shows while dragging');
      await page.dispatchEvent('body', 'drop', { dataTransfer: dropped });
      await page.waitForFunction(() => document.getElementById('source-name').textContent === 'dropped.bin');
      assert.equal(await page.locator('#drop-overlay').isHidden(), true);
      assertSameRows(await pageRows(page), toolTsv(sample), 'dropped.bin');
    }));

    if (engine.name === 'Chromium' && process.env.EXPLORER_SCREENSHOT) {
      test('screenshot at 1366×768', () => withPage(async (page) => {
        // A picture with something to see: the sample with its AHB divider
        // edited, the AHB row selected and its register open.
        await page.setViewportSize({ width: 1366, height: 768 });
        await openSample(page);
        await setFieldByKeyboard(page, 'AHB', 2);
        await page.fill('#search', '');
        await page.locator('#tree-body [role=row][data-id="26"]').click();
        await page.evaluate(() => {
          document.querySelector('#tree-body [data-id="26"]').scrollIntoView({ block: 'center' });
          document.querySelector('aside').scrollTop = 0;
        });
        await page.screenshot({ path: process.env.EXPLORER_SCREENSHOT });
        console.log(`screenshot: ${process.env.EXPLORER_SCREENSHOT}; page size: ${fs.statSync(pagePath).size} bytes`);
      }));
    }
  });
}
