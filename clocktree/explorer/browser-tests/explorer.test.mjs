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
const clocksummary = path.join(tools, 'gatetool', 'clocksummary');
const dcdcompile = path.join(tools, 'bootheader', 'dcdcompile');
const bootsmith = path.join(tools, 'bootheader', 'bootsmith');
const bootinspect = path.join(tools, 'bootheader', 'bootinspect');
const sample = path.join(samples, 'ccm-sample.bin');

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

// The tree's rows as clocksummary --format=tsv writes them, in id order.
async function pageRows(page) {
  const rows = await page.$$eval('#tree-body [role=row]', (trs) => trs.map((tr) => ({
    id: Number(tr.querySelector('.c-id').textContent),
    label: tr.querySelector('.name').textContent,
    kind: tr.querySelector('.c-kind').textContent,
    rate: tr.querySelector('.c-rate .value').textContent.replace(/\s/g, ''),
    parent: tr.querySelector('.pid').textContent || '-',
    gate: tr.querySelector('.c-gate').textContent.split(' ')[0] || '-',
  })));
  rows.sort((a, b) => a.id - b.id);
  return rows.map((row) => [row.id, row.label, KIND_CODES[row.kind], row.rate, row.parent, row.gate].join('\t'));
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
  await page.locator('body').focus();
  await page.keyboard.press('/');
  await page.keyboard.type(label);
  await page.keyboard.press('Enter');
  for (let step = 0; step < 203; ++step) {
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

// The text of an export button's download. Chromium saves the download;
// Firefox over BiDi reports no downloads, so there the page's Blob is read
// as it is handed to the link.
async function exportedText(page, engine, button, file) {
  if (engine.name === 'Chromium') {
    const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
    await download.saveAs(file);
    return fs.readFileSync(file, 'utf8');
  }
  await page.evaluate(() => {
    window.exportedBlobs = [];
    const create = URL.createObjectURL;
    URL.createObjectURL = (blob) => {
      window.exportedBlobs.push(blob);
      return create(blob);
    };
  });
  await page.click(button);
  const text = await page.evaluate(() => window.exportedBlobs.pop().text());
  fs.writeFileSync(file, text);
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

const REGISTERS = [['CACRR', 0x10], ['CBCDR', 0x14], ['CBCMR', 0x18], ['CSCMR1', 0x1c], ['CSCMR2', 0x20],
  ['CSCDR1', 0x24], ['CS1CDR', 0x28], ['CS2CDR', 0x2c], ['CDCDR', 0x30], ['CHSCCDR', 0x34], ['CSCDR2', 0x38],
  ['CSCDR3', 0x3c], ['CCOSR', 0x60], ['CCGR0', 0x68], ['CCGR1', 0x6c], ['CCGR2', 0x70], ['CCGR3', 0x74], ['CCGR4', 0x78],
  ['CCGR5', 0x7c], ['CCGR6', 0x80]];

function settingsText(words) {
  return REGISTERS.map(([name, offset]) => `${name} 0x${words[offset / 4].toString(16)}\n`).join('');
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

    test('the page starts from file:// with the network off and shows the chip\'s 203 clocks', () => withPage(async (page) => {
      assert.equal(await page.locator('#tree-body [role=row]').count(), 203);
    }));

    test('ccm-sample.bin: all 203 rows equal clocksummary --format=tsv', () => withPage(async (page) => {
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
      assert.equal(await page.locator('#limit-count').textContent(), '');
      await setFieldByKeyboard(page, 'AHB', 0);
      const ahb = page.locator('#tree-body [data-id="26"]');
      assert.equal(await ahb.evaluate((tr) => tr.classList.contains('over-limit')), true, 'AHB marked');
      assert.match(await ahb.locator('.c-rate .value').getAttribute('title'), /^AHB: 528000000 Hz is over its rated 132000000 Hz/);
      assert.match(await page.locator('#limit-count').textContent(), /^· \d+ limits broken$/);
      assert.match(await page.locator('#changes').innerText(), /IPG: 264000000 Hz is over its rated 66000000 Hz/);

      const dialogs = [];
      page.once('dialog', (dialog) => {
        dialogs.push(dialog.message());
        dialog.dismiss();
      });
      await page.click('#export-settings');
      await page.waitForFunction(() => true);
      assert.equal(dialogs.length, 1, 'the export asks');
      assert.match(dialogs[0], /AHB: 528000000 Hz/);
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
        assertSameRows(rows, toolTsv('--base', sample, image), 'the image over the sample');

        // The image itself opens in the page (its boot area is all the page
        // reads), over the reset values as clocksummary reads it.
        await page.setInputFiles('#open-file', image);
        await page.waitForFunction((name) => document.getElementById('source-name').textContent === name,
          path.basename(image));
        assertSameRows(await pageRows(page), toolTsv(image), 'the image over the reset values');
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

    test('measured: edit to updated view over 100 edits, and the page size', () => withPage(async (page) => {
      await openSample(page);
      const times = await page.evaluate(() => {
        const control = document.querySelector('select[data-clock="AHB"]');
        const spent = [];
        for (let i = 0; i < 100; ++i) {
          const start = performance.now();
          control.value = String(i % 8);
          control.dispatchEvent(new Event('change', { bubbles: true }));
          void document.body.offsetHeight; // style and layout of the updated view
          spent.push(performance.now() - start);
        }
        return spent;
      });
      times.sort((a, b) => a - b);
      const median = (times[49] + times[50]) / 2;
      console.log(`${engine.name}: edit to updated view: median ${median.toFixed(2)} ms, ` +
        `slowest ${times[99].toFixed(2)} ms over ${times.length} edits`);
      if (engine.name !== 'Chromium') return;
      console.log(`page size: ${fs.statSync(pagePath).size} bytes`);
      if (!process.env.EXPLORER_SCREENSHOT) return;
      // A picture with something to see: the sample with its AHB divider
      // edited, the AHB row selected and its register open.
      await page.locator('select[data-clock="AHB"]').evaluate((control) => {
        control.value = '3';
        control.dispatchEvent(new Event('change', { bubbles: true }));
      });
      await page.locator('#tree-body [role=row][data-id="26"]').click();
      await page.locator('select[data-clock="AHB"]').selectOption('2');
      await page.screenshot({ path: process.env.EXPLORER_SCREENSHOT });
      console.log(`screenshot: ${process.env.EXPLORER_SCREENSHOT}`);
    }));
  });
}
