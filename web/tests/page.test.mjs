// Tests tessivar.html in the system's Chromium, opened from disk as a user
// would open it: drop databases, read what the page shows, save the merge
// and compare its bytes with what the command-line tools write.
//
// Set by the build: TESSIVAR_PAGE (the page), TESSIVAR_BINARY, SDBTOOL_BINARY,
// MAKE_DATABASES, EXAMPLES (the example databases' folder); optionally
// CHROMIUM (default /usr/bin/chromium) and SCREENSHOT (where to put one).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { chromium } from 'playwright-core';

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(name + ' is not set');
  return resolve(value);
};
const PAGE = env('TESSIVAR_PAGE');
const TESSIVAR = env('TESSIVAR_BINARY');
const SDBTOOL = env('SDBTOOL_BINARY');
const EXAMPLES = env('EXAMPLES');
const pageUrl = pathToFileURL(PAGE).href;

let browser;
const work = mkdtempSync(join(tmpdir(), 'tessivar-page-'));

before(async () => {
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    // The machine's network is closed: no background services, no sandbox
    // where the tests run as root.
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  await browser?.close();
  rmSync(work, { recursive: true, force: true });
});

// A fresh page, with every request it makes recorded.
async function openPage(viewport = { width: 1200, height: 900 }) {
  const context = await browser.newContext({ acceptDownloads: true, viewport });
  const page = await context.newPage();
  const requests = [];
  context.on('request', (request) => requests.push(request.url()));
  page.on('pageerror', (error) => { throw error; });
  await page.goto(pageUrl);
  return { context, page, requests };
}

// What the command-line tools write for the same files.
function tessivar(back, fore) {
  const out = join(work, 'tessivar-out.sdb');
  execFileSync(TESSIVAR, [back, fore, out]);
  return readFileSync(out);
}

function sdbtoolMerge(files) {
  const out = join(work, 'sdbtool-out.sdb');
  execFileSync(SDBTOOL, ['merge', '-o', out, ...files], { stdio: ['ignore', 'ignore', 'inherit'] });  // the report is not needed
  return readFileSync(out);
}

// Drops files on the page as a file manager would.
async function drop(page, paths) {
  const files = paths.map((p) => ({ name: p.split('/').pop(), bytes: [...readFileSync(p)] }));
  await page.evaluate((files) => {
    const transfer = new DataTransfer();
    for (const f of files) transfer.items.add(new File([new Uint8Array(f.bytes)], f.name));
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, files);
}

async function waitForMerge(page) {
  await page.waitForFunction(() => !document.getElementById('save').disabled, null, { timeout: 30000 });
}

async function saveMerged(page, name) {
  if (name !== undefined) await page.fill('#save-name', name);
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save')]);
  const path = join(work, 'saved-' + download.suggestedFilename());
  await download.saveAs(path);
  return { name: download.suggestedFilename(), bytes: readFileSync(path) };
}

const back = join(EXAMPLES, 'background.sdb');
const fore = join(EXAMPLES, 'foreground.sdb');

// The page with three databases merged: the examples, and a third of their
// names whose background versions win.
async function openWithThree(thirdName) {
  const third = join(work, thirdName);
  execFileSync(TESSIVAR, [fore, back, third]);
  const { context, page } = await openPage();
  await page.setInputFiles('#picker', [back, fore, third]);
  await waitForMerge(page);
  return { context, page, third };
}

describe('the page', () => {
  test('merges the dropped examples, shows where each string came from, and saves what tessivar writes', async () => {
    const { context, page, requests } = await openPage();
    await drop(page, [back, fore]);
    await waitForMerge(page);

    const statuses = await page.locator('#files .status').allTextContents();
    assert.deepEqual(statuses, ['ok, 3 blocks, 6 strings', 'ok, 2 blocks, 3 strings']);
    assert.match(await page.textContent('#summary'),
      /background\.sdb 3, foreground\.sdb 3\. 6 strings in 3 blocks, 2 conflicts, 0 identical duplicates and 1 string without a name dropped; the result is 739 bytes\./);
    const blocks = await page.locator('#blocks details').evaluateAll((ds) => ds.map((d) => d.dataset.block));
    assert.deepEqual(blocks, ['0', '2', '5']);
    const rows = await page.locator('#blocks details[data-block="0"] tbody tr').evaluateAll((rows) =>
      rows.map((r) => [...r.cells].map((c) => c.textContent.trim())));
    assert.deepEqual(rows, [
      ['0', '"Fireball"', 'foreground.sdb', 'won over background.sdb'],
      ['1', '"Frost Nova"', 'foreground.sdb', ''],
      ['2', '"Lightning"', 'background.sdb', ''],
      ['3', '"Meteor"', 'background.sdb', ''],
    ]);

    await page.check('#only-conflicts');
    const conflictRows = await page.locator('#blocks tbody tr').count();
    assert.equal(conflictRows, 2);
    await page.uncheck('#only-conflicts');

    const saved = await saveMerged(page);
    assert.equal(saved.name, 'merged.sdb');  // never an input's name unless edited
    assert.deepEqual(saved.bytes, tessivar(back, fore));
    assert.equal(await page.textContent('#save-note'), 'Saved as merged.sdb: 739 bytes.');
    // The version, from the build, in the footer and its title.
    const version = execFileSync(SDBTOOL, ['--version']).toString().match(/ (\d+\.\d+(\.\d+)?)$/m)[1];
    assert.equal(await page.textContent('footer'), 'Tessivar ' + version + '. Free software under the MIT License.');
    assert.equal(await page.getAttribute('footer', 'title'), 'Tessivar ' + version);

    if (process.env.SCREENSHOT) await page.screenshot({ path: process.env.SCREENSHOT, fullPage: true });

    // Forms and the base address cannot send anything anywhere.
    const policy = await page.getAttribute('meta[http-equiv="Content-Security-Policy"]', 'content');
    assert.match(policy, /form-action 'none'/);
    assert.match(policy, /base-uri 'none'/);
    // Only the page's own script runs: no other inline script. Scripts the
    // page loads itself (as it loads its worker) cannot eval, in the page or
    // in a worker.
    assert.equal(await page.evaluate(() => {
      const script = document.createElement('script');
      script.textContent = 'window.injected = true';
      document.body.append(script);
      return window.injected === true;
    }), false);
    const evalProbe = 'try { eval("1"); self.probed = "ran"; } catch (error) { self.probed = error.name; }';
    assert.deepEqual(await page.evaluate(async (probe) => {
      const url = URL.createObjectURL(new Blob([probe + ' if (self.postMessage && !self.document) postMessage(self.probed);'],
        { type: 'text/javascript' }));
      const inPage = await new Promise((done) => {
        const script = Object.assign(document.createElement('script'), { src: url, onload: () => done(window.probed) });
        document.body.append(script);
      });
      const inWorker = await new Promise((done) => { new Worker(url).onmessage = (event) => done(event.data); });
      return [inPage, inWorker];
    }, evalProbe), ['EvalError', 'EvalError']);

    // Nothing but the page itself was ever asked for.
    assert.deepEqual(requests.filter((url) => url !== pageUrl && !url.startsWith('blob:') && !url.startsWith('data:')), []);
    await context.close();
  });

  test('three files in load order save what sdbtool merge writes; the order can be changed by keyboard', async () => {
    const { context, page, third } = await openWithThree('third.sdb');
    let saved = await saveMerged(page, 'load order.sdb');
    assert.equal(saved.name, 'load order.sdb');
    assert.deepEqual(saved.bytes, sdbtoolMerge([back, fore, third]));

    // Alt+Up on the last file moves it before the second.
    await page.locator('#files li.file').nth(2).focus();
    await page.keyboard.press('Alt+ArrowUp');
    await page.waitForFunction(() => document.querySelectorAll('#files .status.ok').length === 3 &&
      !document.getElementById('save').disabled);
    const names = await page.locator('#files .name').allTextContents();
    assert.deepEqual(names, ['background.sdb', 'third.sdb', 'foreground.sdb']);
    saved = await saveMerged(page);
    assert.deepEqual(saved.bytes, sdbtoolMerge([back, third, fore]));

    // Dragging the first onto the last puts it last.
    await page.locator('#files li.file').nth(0).dragTo(page.locator('#files li.file').nth(2));
    await page.waitForFunction(() => document.querySelector('#files .name').textContent === 'third.sdb' &&
      !document.getElementById('save').disabled);
    assert.deepEqual(await page.locator('#files .name').allTextContents(), ['third.sdb', 'foreground.sdb', 'background.sdb']);
    saved = await saveMerged(page);
    assert.deepEqual(saved.bytes, sdbtoolMerge([third, fore, back]));

    // Removing one by its button leaves two.
    await page.click('button[aria-label="Remove third.sdb"]');
    await waitForMerge(page);
    saved = await saveMerged(page);
    assert.deepEqual(saved.bytes, tessivar(fore, back));
    await context.close();
  });

  test('a file name with a line break is one file of the load order', async () => {
    const dir = mkdtempSync(join(work, 'names-'));
    const x = join(dir, 'x.sdb'), y = join(dir, 'y.sdb'), both = join(dir, 'x.sdb\ny.sdb');
    writeFileSync(x, readFileSync(back));
    writeFileSync(y, readFileSync(fore));
    execFileSync(TESSIVAR, [fore, back, both]);  // a third database of its own
    const { context, page } = await openPage();
    await drop(page, [x, y, both]);
    await waitForMerge(page);
    assert.equal(await page.locator('#files li.file').count(), 3);
    const saved = await saveMerged(page);
    assert.deepEqual(saved.bytes, sdbtoolMerge([x, y, both]));
    await context.close();
  });

  test('what cannot be read is left out and named; the rest is added', async () => {
    const { context, page } = await openPage();
    const bytes = [...readFileSync(back)];
    await page.evaluate((bytes) => addFiles([
      { name: 'a folder', arrayBuffer: () => Promise.reject(new DOMException('cannot read', 'NotReadableError')) },
      new File([new Uint8Array(bytes)], 'background.sdb'),
    ]), bytes);
    await page.waitForFunction(() => document.querySelectorAll('#files .status.ok').length === 1);
    assert.deepEqual(await page.locator('#files .name').allTextContents(), ['background.sdb']);
    assert.match(await page.textContent('#read-note'), /^Could not read "a folder" \(a folder, or a file that cannot be opened\); it was left out\.$/);
    assert.equal(await page.isHidden('#progress'), true);
    await context.close();
  });

  test('a failure in the worker is shown, and the page goes on', async () => {
    const { context, page } = await openPage();
    await drop(page, [back, fore]);
    await waitForMerge(page);
    // A question the worker cannot answer.
    await page.evaluate(() => worker.postMessage({ type: 'analyze', id: ++state.asked, order: null }));
    await page.waitForFunction(() => document.getElementById('summary').textContent.startsWith('Something went wrong'));
    assert.equal(await page.isHidden('#progress'), true);
    assert.deepEqual(await page.locator('#files .status').allTextContents(), ['not checked', 'not checked']);
    await page.click('button[aria-label="Remove foreground.sdb"]');
    await page.waitForFunction(() => document.querySelectorAll('#files .status.ok').length === 1);
    await drop(page, [fore]);
    await waitForMerge(page);
    assert.deepEqual((await saveMerged(page)).bytes, tessivar(back, fore));
    await context.close();
  });

  test('quick reorders merge once more, not once each, and the last merge stays in view meanwhile', async () => {
    const { context, page, third } = await openWithThree('third-quick.sdb');
    const before = await page.evaluate(() => state.results);
    const rowsBefore = await page.locator('#blocks tbody tr').count();
    // Right after the moves: the old merge still shown, out of date, and not
    // to be saved.
    const meanwhile = await page.evaluate(() => {
      for (let i = 0; i < 4; i++) moveFile(2, 0);
      return {
        stale: document.getElementById('result').classList.contains('stale'),
        disabled: document.getElementById('save').disabled,
        rows: document.querySelectorAll('#blocks tbody tr').length,
        summary: document.getElementById('summary').textContent,
      };
    });
    assert.equal(meanwhile.stale, true);
    assert.equal(meanwhile.disabled, true);
    assert.equal(meanwhile.rows, rowsBefore);
    assert.match(meanwhile.summary, /^Out of date: merging the new order… Strings from each file/);
    await waitForMerge(page);
    assert.equal(await page.evaluate(() => document.getElementById('result').classList.contains('stale')), false);
    // The first was being merged as the others came; the two between were dropped.
    assert.ok(await page.evaluate(() => state.results) - before <= 2);
    const order = await page.locator('#files .name').allTextContents();
    assert.deepEqual(order, ['third-quick.sdb', 'background.sdb', 'foreground.sdb']);
    const saved = await saveMerged(page);
    assert.deepEqual(saved.bytes, sdbtoolMerge([third, back, fore]));
    await context.close();
  });

  test('the keyboard focus stays on a moved file, and goes on after a removal', async () => {
    const { context, page } = await openWithThree('third-focus.sdb');
    const focusedName = () => page.evaluate(() => document.activeElement.closest('li.file')?.querySelector('.name').textContent);
    await page.locator('#files li.file').nth(2).focus();
    for (const expected of [['background.sdb', 'third-focus.sdb', 'foreground.sdb'],
                            ['third-focus.sdb', 'background.sdb', 'foreground.sdb']]) {
      await page.keyboard.press('Alt+ArrowUp');
      await waitForMerge(page);
      assert.deepEqual(await page.locator('#files .name').allTextContents(), expected);
      assert.equal(await focusedName(), 'third-focus.sdb');
    }
    await page.keyboard.press('Delete');
    await waitForMerge(page);
    assert.equal(await focusedName(), 'background.sdb');
    await context.close();
  });

  test('names that would mislead are shown escaped; an empty file is called empty', async () => {
    const dir = mkdtempSync(join(work, 'shown-'));
    const reversed = join(dir, '\u202egpj.sdb'), empty = join(dir, 'empty.sdb');
    writeFileSync(reversed, readFileSync(fore));
    writeFileSync(empty, '');
    const { context, page } = await openPage();
    await drop(page, [back, reversed, empty]);
    await page.waitForFunction(() => document.querySelectorAll('#files .status.fault').length === 1);
    assert.deepEqual(await page.locator('#files .name').allTextContents(), ['background.sdb', '\\u202egpj.sdb', 'empty.sdb']);
    assert.deepEqual(await page.locator('#files .position').allTextContents(), ['1.', '2.', '3.']);
    assert.equal(await page.locator('#files .status').nth(2).textContent(), 'empty: it holds no database');
    await page.click('button[aria-label="Remove empty.sdb"]');
    await waitForMerge(page);
    // With no conflict to show, the filter says so.
    assert.equal(await page.locator('#files li.file').nth(1).locator('button[title="Remove"]').getAttribute('aria-label'),
      'Remove \\u202egpj.sdb');
    await page.locator('#files li.file').nth(1).locator('button[title="Remove"]').click();
    await drop(page, [fore]);
    await waitForMerge(page);
    await page.click('button[aria-label="Remove foreground.sdb"]');
    await page.waitForFunction(() => document.getElementById('save-note').textContent === 'Add another database to merge.');
    assert.equal(await page.evaluate(() => document.getElementById('save-note').classList.contains('fault')), false);
    await context.close();
  });

  test('a conflict opens to show the winning and the losing bytes side by side, the differing ones marked', async () => {
    const { context, page } = await openPage();
    await drop(page, [back, fore]);
    await waitForMerge(page);
    await page.click('#blocks details[data-block="0"] .versions-button');
    await page.waitForSelector('#blocks details[data-block="0"] .versions figure');
    const shown = await page.$$eval('#blocks details[data-block="0"] .versions figure', (figures) => figures.map((f) => ({
      caption: f.querySelector('figcaption').textContent,
      hex: f.querySelector('pre').textContent.split('\n').filter(Boolean).flatMap((line) => line.slice(6, 30).trim().split(/\s+/)),
      marked: [...f.querySelectorAll('mark')].map((m) => m.textContent).filter((t) => t.length === 2),
    })));
    // What the files hold: each one's string of that name, from sdbtool list.
    const stringOf = (path, name) => {
      const listing = JSON.parse(execFileSync(SDBTOOL, ['list', '--json', path]));
      const s = listing.blocks[0].strings.find((x) => x.name === name);
      return [...readFileSync(path).subarray(s.offset, s.offset + s.size + (s.form === 'short' ? 2 : 5))];
    };
    const hex = (bytes) => bytes.map((b) => b.toString(16).padStart(2, '0'));
    const winning = stringOf(fore, 'Fireball'), losing = stringOf(back, 'Fireball');
    const differing = (a, b) => hex(a).filter((h, i) => i >= b.length || a[i] !== b[i]);
    assert.deepEqual(shown, [
      { caption: ' foreground.sdb wins: ' + winning.length + ' bytes', hex: hex(winning), marked: differing(winning, losing) },
      { caption: ' background.sdb loses: ' + losing.length + ' bytes', hex: hex(losing), marked: differing(losing, winning) },
    ]);
    assert.ok(shown[0].marked.length > 0 && shown[0].marked.length < winning.length);
    await context.close();
  });

  test('names are read in the chosen code page, which is remembered; bytes that do not decode stay \\xNN', async () => {
    // The examples with two names' bytes replaced by others of the same length.
    const dir = mkdtempSync(join(work, 'code-page-'));
    const bytes = readFileSync(back);
    const replace = (from, to) => bytes.set(to, bytes.indexOf(Buffer.from(from)));
    replace('Meteor', [0xcc, 0xe5, 0xf2, 0xe5, 0xee, 0xf0]);                   // "Метеор" in windows-1251
    replace('Lightning', [0x82, 0xa0, 0x4c, 0x69, 0x67, 0x68, 0x74, 0x6e, 0x82]);  // "あLightn" and a lead byte in shift_jis
    const coded = join(dir, 'coded.sdb');
    writeFileSync(coded, bytes);
    const { context, page } = await openPage();
    await drop(page, [coded, fore]);
    await waitForMerge(page);
    const names = () => page.$$eval('#blocks details[data-block="0"] tbody tr:not(.spacer) td.string-name', (cells) =>
      cells.map((c) => c.textContent).slice(2));
    const choose = async (label) => {
      const before = await page.evaluate(() => state.results);
      await page.selectOption('#encoding', label);
      await page.waitForFunction((n) => state.results > n && !document.getElementById('save').disabled, before);
    };
    const expected = {
      '': ['"\\x82\\xa0Lightn\\x82"', '"\\xcc\\xe5\\xf2\\xe5\\xee\\xf0"'],
      'windows-1251': ['"‚\u00a0Lightn‚"', '"Метеор"'],
      'shift_jis': ['"あLightn\\x82"', '"ﾌ褪褓\\xf0"'],  // e5f2 and e5ee are kanji there
      'utf-8': ['"\\x82\\xa0Lightn\\x82"', '"\\xcc\\xe5\\xf2\\xe5\\xee\\xf0"'],
    };
    const seen = {};
    seen[''] = await names();
    for (const label of ['windows-1251', 'shift_jis', 'utf-8']) {
      await choose(label);
      seen[label] = await names();
    }
    await choose('windows-1251');
    // The merge is the same bytes whatever the names are read as.
    assert.deepEqual((await saveMerged(page)).bytes, tessivar(coded, fore));
    await page.reload();
    assert.equal(await page.inputValue('#encoding'), 'windows-1251');
    await drop(page, [coded, fore]);
    await waitForMerge(page);
    seen.remembered = await names();
    assert.deepEqual(seen, { ...expected, remembered: expected['windows-1251'] });
    await context.close();
  });

  test('a broken file shows its fault and where it is, and nothing can be saved', async () => {
    const broken = join(work, 'broken.sdb');
    writeFileSync(broken, readFileSync(fore).subarray(0, 100));
    const { context, page } = await openPage();
    await drop(page, [back, broken]);
    await page.waitForFunction(() => document.querySelector('#files .status.fault'));
    assert.equal(await page.locator('#files .status.fault').textContent(),
      'Block_ID out of range in file broken.sdb! (offset 266); the file ends at offset 100, inside string 1 of block 0, which needs 198 bytes');
    assert.equal(await page.isDisabled('#save'), true);
    assert.match(await page.textContent('#save-note'), /Nothing can be saved while broken\.sdb is broken: Block_ID out of range in file broken\.sdb! \(offset 266\)/);
    await context.close();
  });

  test('axe-core finds no accessibility violation, in the light scheme and the dark', async () => {
    const axe = readFileSync(join(dirname(fileURLToPath(import.meta.url)), 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');
    for (const colorScheme of ['light', 'dark']) {
      const context = await browser.newContext({ colorScheme, viewport: { width: 1200, height: 900 } });
      const page = await context.newPage();
      await page.goto(pageUrl);
      await drop(page, [back, fore]);
      await waitForMerge(page);
      await page.evaluate(axe);  // as the tester's own code: the page's policy allows no other inline script
      const violations = await page.evaluate(async () => (await axe.run()).violations.map((v) => v.id + ': ' + v.nodes.length));
      assert.deepEqual(violations, [], colorScheme);
      await context.close();
    }
  });

  test('reads well at a phone\'s width', async () => {
    const { context, page } = await openPage({ width: 360, height: 740 });
    await drop(page, [back, fore]);
    await waitForMerge(page);
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, 'the page is wider than the screen by ' + overflow + ' pixels');
    await context.close();
  });

  // The benchmark's databases, made once.
  let benchData;
  function benchmarkData() {
    if (!benchData) {
      benchData = join(work, 'bench');
      execFileSync('mkdir', ['-p', benchData]);
      execFileSync(resolve(process.env.MAKE_DATABASES), ['bench', benchData]);
    }
    return benchData;
  }

  test('merges and shows the full table (57 MB in) in under 2 seconds', { skip: !process.env.MAKE_DATABASES }, async () => {
    const data = benchmarkData();
    const { context, page } = await openPage();
    const files = [join(data, 'full-back.sdb'), join(data, 'full-fore.sdb')];
    const started = Date.now();
    await page.setInputFiles('#picker', files);
    await waitForMerge(page);
    await page.waitForSelector('#blocks details');
    const took = Date.now() - started;
    console.log('full table merged and shown in ' + took + ' ms');
    assert.ok(took < 2000, 'took ' + took + ' ms');
    const saved = await saveMerged(page);
    assert.deepEqual(saved.bytes, tessivar(files[0], files[1]));
    await context.close();
  });

  test('a block of 2000 strings with 1,900-byte names opens at once: only the rows in view are made, names cut with their length', { skip: !process.env.MAKE_DATABASES }, async () => {
    const data = benchmarkData();
    const { context, page } = await openPage();
    await page.setInputFiles('#picker', [join(data, 'names-back.sdb'), join(data, 'names-fore.sdb')]);
    await waitForMerge(page);
    const opened = await page.evaluate(() => {
      const started = performance.now();
      const details = document.querySelector('#blocks details[data-block="3"]');
      details.open = true;
      details.dispatchEvent(new Event('toggle'));
      const scroller = details.querySelector('.rows');
      const rows = () => [...scroller.querySelectorAll('tbody tr:not(.spacer)')];
      const first = rows().map((r) => r.getAttribute('aria-rowindex'));
      const name = rows()[0].querySelector('.string-name').textContent;
      scroller.scrollTop = scroller.scrollHeight;
      scroller.dispatchEvent(new Event('scroll'));
      const lastShown = rows().at(-1).getAttribute('aria-rowindex');
      for (const d of document.querySelectorAll('#blocks details')) {
        d.open = true;
        d.dispatchEvent(new Event('toggle'));
      }
      return { ms: performance.now() - started, first, name, lastShown, made: rows().length,
               rowCount: scroller.querySelector('table').getAttribute('aria-rowcount'),
               pageHeight: document.documentElement.scrollHeight };
    });
    console.log('a block of 2000 long names opened, and all ten, in ' + opened.ms.toFixed(0) + ' ms');
    assert.ok(opened.ms < 500, 'took ' + opened.ms + ' ms');
    assert.equal(opened.rowCount, '2001');
    assert.deepEqual(opened.first, [...Array(24).keys()].map((i) => String(i + 2)));
    assert.equal(opened.lastShown, '2001');
    assert.ok(opened.made <= 40, opened.made + ' rows made');
    assert.match(opened.name, /^"[^"]{60}\.\.\." \(1,900 bytes\)$/);
    assert.ok(opened.pageHeight < 20000, 'the page is ' + opened.pageHeight + ' pixels tall');
    await context.close();
  });

  test('ten full tables (380 MB) merge in a WebAssembly heap of at most 160 MiB', { skip: !process.env.MAKE_DATABASES }, async () => {
    const data = benchmarkData();
    const files = [...Array(10).keys()].map((i) => join(data, 'order-' + i + '.sdb'));
    const { context, page } = await openPage();
    await page.setInputFiles('#picker', files);
    await waitForMerge(page);
    const heap = await page.evaluate(() => state.heap);
    console.log('ten full tables merged in a heap of ' + (heap / 1048576).toFixed(1) + ' MiB');
    assert.ok(heap > 0 && heap <= 160 * 1048576, 'heap of ' + heap + ' bytes');
    assert.deepEqual((await saveMerged(page)).bytes, sdbtoolMerge(files));
    await context.close();
  });
});
