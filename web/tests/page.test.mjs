// Tests tessivar.html in Chromium and in Firefox, opened from disk as a user
// would open it: drop databases, read what the page shows, save the merge
// and compare its bytes with what the command-line tools write.
//
// Set by the build: TESSIVAR_PAGE (the page), TESSIVAR_BINARY, SDBTOOL_BINARY,
// MAKE_DATABASES, EXAMPLES (the example databases' folder); optionally
// CHROMIUM and FIREFOX (the browsers), ENGINES (default "chromium,firefox")
// and SCREENSHOT (where to put one, from Chromium).
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync, rmSync, statSync } from 'node:fs';
import { unzipSync } from 'fflate';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { Engine, enginesToTest } from './browsers.mjs';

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

const work = mkdtempSync(join(tmpdir(), 'tessivar-page-'));
after(() => rmSync(work, { recursive: true, force: true }));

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
async function drop(tab, paths) {
  const files = paths.map((p) => ({ name: p.split('/').pop(), bytes: [...readFileSync(p)] }));
  await tab.evaluate((files) => {
    const transfer = new DataTransfer();
    for (const f of files) transfer.items.add(new File([new Uint8Array(f.bytes)], f.name));
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, files);
}

// Drags one file of the list onto another, as the mouse would.
async function dragFile(tab, from, to) {
  await tab.evaluate(([from, to]) => {
    const items = document.querySelectorAll('#files li.file');
    const transfer = new DataTransfer();
    const fire = (target, type) => target.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    fire(items[from], 'dragstart');
    fire(items[to], 'dragover');
    fire(items[to], 'drop');
  }, [from, to]);
}

async function waitForMerge(tab) {
  await tab.waitFor(() => !document.getElementById('save').disabled);
}

async function saveMerged(tab, name) {
  if (name !== undefined) await tab.fill('#save-name', name);
  return tab.save();
}

const back = join(EXAMPLES, 'background.sdb');
const fore = join(EXAMPLES, 'foreground.sdb');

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

for (const engineName of enginesToTest()) {
  describe('the page in ' + engineName, () => {
    const engine = new Engine(engineName);
    after(() => engine.close());

    const openPage = (options) => engine.open(pageUrl, options);
    // Closes the page; nothing may have reached its console.
    async function done(tab, expected = []) {
      assert.deepEqual(tab.console, expected);
      await tab.close();
    }

    // The page with three databases merged: the examples, and a third of their
    // names whose background versions win.
    async function openWithThree(thirdName) {
      const third = join(work, thirdName);
      execFileSync(TESSIVAR, [fore, back, third]);
      const tab = await openPage();
      await tab.setFiles('#picker', [back, fore, third]);
      await waitForMerge(tab);
      return { tab, third };
    }

    test('merges the dropped examples, shows where each string came from, and saves what tessivar writes', async () => {
      const tab = await openPage();
      await drop(tab, [back, fore]);
      await waitForMerge(tab);

      const statuses = await tab.texts('#files .status');
      assert.deepEqual(statuses, ['ok, 3 blocks, 6 strings', 'ok, 2 blocks, 3 strings']);
      assert.match(await tab.text('#summary'),
        /background\.sdb 3, foreground\.sdb 3\. 6 strings in 3 blocks, 2 conflicts, 0 identical duplicates and 1 string without a name dropped; the result is 739 bytes\./);
      const blocks = await tab.page.$$eval('#blocks details', (ds) => ds.map((d) => d.dataset.block));
      assert.deepEqual(blocks, ['0', '2', '5']);
      const rows = await tab.page.$$eval('#blocks details[data-block="0"] tbody tr', (rows) =>
        rows.map((r) => [...r.cells].map((c) => c.textContent.trim())));
      assert.deepEqual(rows, [
        ['0', '"Fireball"', 'foreground.sdb', 'won over background.sdb'],
        ['1', '"Frost Nova"', 'foreground.sdb', ''],
        ['2', '"Lightning"', 'background.sdb', ''],
        ['3', '"Meteor"', 'background.sdb', ''],
      ]);

      await tab.check('#only-conflicts', true);
      const conflictRows = await tab.count('#blocks tbody tr');
      assert.equal(conflictRows, 2);
      await tab.check('#only-conflicts', false);

      const saved = await saveMerged(tab);
      assert.equal(saved.name, 'merged.sdb');  // never an input's name unless edited
      assert.deepEqual(saved.bytes, tessivar(back, fore));
      assert.equal(await tab.text('#save-note'), 'Your browser was asked to save merged.sdb: 739 bytes.');
      // The version, from the build, in the footer and its title.
      const version = execFileSync(SDBTOOL, ['--version']).toString().match(/ (\d+\.\d+(\.\d+)?)$/m)[1];
      assert.equal(await tab.text('footer'), 'Tessivar ' + version + '. Free software under the MIT License.');
      assert.equal(await tab.attribute('footer', 'title'), 'Tessivar ' + version);


      // Forms and the base address cannot send anything anywhere.
      const policy = await tab.attribute('meta[http-equiv="Content-Security-Policy"]', 'content');
      assert.match(policy, /form-action 'none'/);
      assert.match(policy, /base-uri 'none'/);
      // Nothing but the page itself was ever asked for.
      assert.deepEqual(tab.requests.filter((url) => url !== pageUrl && !url.startsWith('blob:') && !url.startsWith('data:')), []);
      await done(tab);
    });

    test('makes the mod sdbtool delta makes, and says what it cannot say', async () => {
      const tab = await openPage();
      // The background as the original, the foreground as the modder's copy:
      // two changes, one addition, three names the copy lacks.
      await tab.setFiles('#mod-original', [back]);
      await tab.setFiles('#mod-modified', [fore]);
      await tab.waitFor(() => !document.getElementById('mod-save').disabled);
      assert.equal(await tab.text('#mod-summary'),
        'The mod holds 3 strings that foreground.sdb adds to or changes in background.sdb (326 bytes).');
      assert.deepEqual(await tab.texts('#mod-blocks li'),
        ['Block 0: 1 added, 1 changed, 0 unchanged', 'Block 2: 0 added, 1 changed, 0 unchanged']);
      const out = join(work, 'sdbtool-mod.sdb');
      // Exit status 1: there are names a delta cannot say.
      const run = spawnSync(SDBTOOL, ['delta', '--json', '-o', out, 'background.sdb', 'foreground.sdb'], { cwd: EXAMPLES });
      assert.equal(run.status, 1);
      const report = JSON.parse(run.stdout.toString());
      assert.deepEqual(await tab.texts('#mod-cannot-list li'), report.cannot_say.map((u) => u.message));
      // Dropped files are the load order's: these went to the mod alone.
      assert.equal(await tab.count('#files li.file'), 0);
      await tab.fill('#mod-save-name', 'my mod.sdb');
      const saved = await tab.save('#mod-save');
      assert.equal(saved.name, 'my mod.sdb');
      assert.deepEqual(saved.bytes, readFileSync(out));
      assert.equal(await tab.text('#mod-note'), 'Your browser was asked to save my mod.sdb: 326 bytes.');
      await done(tab);
    });

    test('merges mod folders database by database, and saves all as one zip of what sdbtool merge writes', async () => {
      // Three mods: names in any letter case, subfolders, a database one mod holds.
      const root = mkdtempSync(join(work, 'mods-'));
      const layout = {
        Pelbrook: { 'spells.sdb': back, 'Data/items.sdb': fore, 'readme.txt': null },
        Dunmarsh: { 'SPELLS.SDB': fore, 'data/Items.sdb': back, 'lore.sdb': back },
        Third: { 'Spells.sdb': back },
      };
      const mods = [];
      for (const [mod, files] of Object.entries(layout)) {
        const entry = { name: mod, files: [] };
        for (const [path, from] of Object.entries(files)) {
          const bytes = from ? readFileSync(from) : Buffer.from('not a database');
          mkdirSync(dirname(join(root, mod, path)), { recursive: true });
          writeFileSync(join(root, mod, path), bytes);
          entry.files.push({ path, bytes: [...bytes] });
        }
        mods.push(entry);
      }
      const outdir = join(root, 'out');
      execFileSync(SDBTOOL, ['merge', '-o', outdir, ...Object.keys(layout).map((m) => join(root, m))], { stdio: 'ignore' });

      const tab = await openPage();
      // The folders as the browser hands dropped ones over: entries, read in batches.
      await tab.evaluate((mods) => {
        const file = (name, bytes) => ({ isFile: true, isDirectory: false, name, file: (ok) => ok(new File([new Uint8Array(bytes)], name)) });
        const folder = (name, children) => ({
          isFile: false, isDirectory: true, name,
          createReader: () => { let batches = [children.slice(0, 1), children.slice(1), []]; return { readEntries: (ok) => ok(batches.shift()) }; },
        });
        const tree = (files, name) => {
          const here = new Map();
          for (const f of files) {
            const [first, ...rest] = f.path.split('/');
            if (!here.has(first)) here.set(first, []);
            if (rest.length) here.get(first).push({ path: rest.join('/'), bytes: f.bytes });
            else here.set(first, f.bytes);
          }
          return folder(name, [...here].map(([n, v]) => (Array.isArray(v) && v.length && typeof v[0] === 'object' ? tree(v, n) : file(n, v))));
        };
        dropped(mods.map((m) => tree(m.files, m.name)), []);
      }, mods);
      await tab.waitFor(() => !document.getElementById('save-all').disabled);
      assert.deepEqual(await tab.texts('#files .name'), ['Pelbrook', 'Dunmarsh', 'Third']);
      assert.equal(await tab.text('#mods-summary'), '3 databases from 3 mods: 2 merged, 1 copied.');
      const saved = await tab.save('#save-all');
      assert.equal(saved.name, 'merged.zip');
      const unpacked = Object.fromEntries(Object.entries(unzipSync(new Uint8Array(saved.bytes))).map(([p, b]) => [p, Buffer.from(b)]));
      const expected = {};
      const walk = (dir, below) => {
        for (const name of readdirSync(dir)) {
          const path = join(dir, name);
          if (statSync(path).isDirectory()) walk(path, below + name + '/');
          else expected[below + name] = readFileSync(path);
        }
      };
      walk(outdir, '');
      assert.deepEqual(unpacked, expected);
      // One database at a time, as a load order: its strings and its save.
      await tab.select('#database', 'spells.sdb');
      await tab.waitFor(() => document.getElementById('summary').textContent.startsWith('Strings from each file'));
      assert.deepEqual((await saveMerged(tab)).bytes, readFileSync(join(outdir, 'spells.sdb')));
      await done(tab);
    });

    test('an answer for a list emptied meanwhile is not shown, and nothing can be saved', async () => {
      const tab = await openPage();
      await drop(tab, [back, fore]);
      await waitForMerge(tab);
      const answers = await tab.evaluate(() => state.results);
      // The worker holds its next answer until the list is empty.
      await tab.evaluate(() => {
        worker.postMessage({ type: 'test-hold' });
        moveFile(1, 0);
        removeFile(0);
        removeFile(0);
        worker.postMessage({ type: 'test-release' });
      });
      await tab.waitFor((n) => state.results > n, answers);
      await new Promise((settle) => setTimeout(settle, 100));  // what the page does with it
      assert.equal(await tab.evaluate(() => document.getElementById('save').disabled), true);
      assert.equal(await tab.hidden('#result'), true);
      assert.equal(await tab.text('#summary'), 'Add two or more databases, or mod folders, to merge them.');
      assert.equal(await tab.count('#files li.file'), 0);
      await done(tab);
    });

    test('every failure of the worker is said in words: one that cannot start, and one out of memory', async () => {
      const tab = await openPage();
      await drop(tab, [back, fore]);
      await waitForMerge(tab);
      // The core throws a C++ exception, which reaches the worker as a number.
      await tab.evaluate(() => worker.postMessage({ type: 'test-throw', value: 5251920, id: ++state.asked }));
      await tab.waitFor(() => document.getElementById('summary').textContent.startsWith('Something went wrong'));
      assert.equal(await tab.text('#summary'), 'Something went wrong: the browser gave the merge no more memory; the load order is ' +
        '2 files, 884 bytes in all. Remove a file or change the order to try again.');
      // A worker that cannot start: as without WebAssembly.
      await tab.evaluate(() => worker.dispatchEvent(new Event('error', { cancelable: true })));
      assert.equal(await tab.text('#summary'), 'This browser cannot run the merge: WebAssembly is turned off or not supported.');
      assert.equal(await tab.hidden('#progress'), true);
      await done(tab);
    });

    test('a save is named as the browser will name it, and the note says what was asked', async () => {
      const tab = await openPage();
      await drop(tab, [back, fore]);
      await waitForMerge(tab);
      for (const [typed, kept] of [['../../evil.sdb', '___.._evil.sdb'], ['a\u202egpj.sdb', 'a_gpj.sdb'],
        ['n'.repeat(300) + '.sdb', 'n'.repeat(116) + '.sdb'], ['  ', 'merged.sdb']]) {
        await tab.evaluate((typed) => { document.getElementById('save-name').value = typed; }, typed);
        const saved = await tab.save();
        assert.equal(saved.name, kept);
        assert.deepEqual(saved.bytes, tessivar(back, fore));
        assert.equal(await tab.text('#save-note'), 'Your browser was asked to save ' + kept + ': 739 bytes.');
        assert.equal(await tab.value('#save-name'), kept);
      }
      await done(tab);
    });

    test('long names fit: cut with their whole in a title, and no page wider than the window', async () => {
      const dir = mkdtempSync(join(work, 'long-'));
      const long = join(dir, 'Pelbrook' + 'x'.repeat(188) + '.sdb');
      writeFileSync(long, readFileSync(fore));
      for (const width of [360, 640]) {  // a phone, and a window of 1280 at 200% zoom
        const tab = await openPage({ viewport: { width, height: 800 } });
        await drop(tab, [back, long]);
        await waitForMerge(tab);
        const name = await tab.page.$$eval('#files .name', (n) => [n[1].textContent, n[1].title]);
        assert.equal(name[0], 'Pelbrook' + 'x'.repeat(52) + '…');
        assert.equal(name[1], long.split('/').pop());
        assert.ok(await tab.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), 'the page scrolls sideways at ' + width);
        await done(tab);
      }
    });

    test('the live region says what changed in one sentence, and a conflict opened takes the focus', async () => {
      const tab = await openPage();
      await drop(tab, [back, fore]);
      await waitForMerge(tab);
      assert.equal(await tab.text('#merge-status'), 'Merged 2 files: 2 conflicts');
      assert.equal(await tab.attribute('#summary', 'aria-live'), null);
      assert.equal(await tab.attribute('#summary', 'role'), null);
      await tab.click('#blocks .versions-button');
      await tab.waitFor(() => document.activeElement.classList.contains('versions'));
      assert.equal(await tab.evaluate(() => document.activeElement.querySelector('h3').textContent), 'Versions of "Fireball"');
      await done(tab);
    });

    test('a file changed on disk after it was dropped is named as changed, and is not merged', async () => {
      const dir = mkdtempSync(join(work, 'changed-'));
      const a = join(dir, 'a.sdb'), b = join(dir, 'b.sdb');
      writeFileSync(a, readFileSync(back));
      writeFileSync(b, readFileSync(fore));
      const tab = await openPage();
      await tab.setFiles('#picker', [a, b]);
      await waitForMerge(tab);
      writeFileSync(b, readFileSync(back));  // another database, of another size
      await tab.evaluate(() => moveFile(1, 0));
      await tab.waitFor(() => document.querySelectorAll('#files .status.fault').length === 1);
      assert.deepEqual(await tab.texts('#files .status'),
        ['Can\'t read file b.sdb! (offset 0) (it changed on disk after it was dropped; drop it again)', 'ok, 3 blocks, 6 strings']);
      assert.equal(await tab.evaluate(() => document.getElementById('save').disabled), true);
      await done(tab);
    });

    test('only the page\'s own script runs, and nothing in the page or its worker can eval', async () => {
      const tab = await openPage();
      // Only the page's own script runs: no other inline script. Scripts the
      // page loads itself (as it loads its worker) cannot eval, in the page or
      // in a worker.
      assert.equal(await tab.evaluate(() => {
        const script = document.createElement('script');
        script.textContent = 'window.injected = true';
        document.body.append(script);
        return window.injected === true;
      }), false);
      const evalProbe = 'try { eval("1"); self.probed = "ran"; } catch (error) { self.probed = error.name; }';
      assert.deepEqual(await tab.evaluate(async (probe) => {
        const url = URL.createObjectURL(new Blob([probe + ' if (self.postMessage && !self.document) postMessage(self.probed);'],
          { type: 'text/javascript' }));
        const inPage = await new Promise((settle) => {
          const script = Object.assign(document.createElement('script'), { src: url, onload: () => settle(window.probed) });
          document.body.append(script);
        });
        const inWorker = await new Promise((settle) => { new Worker(url).onmessage = (event) => settle(event.data); });
        return [inPage, inWorker];
      }, evalProbe), ['EvalError', 'EvalError']);

      // Each refusal is reported, and nothing else.
      assert.ok(tab.console.length >= 1);
      for (const line of tab.console) assert.match(line, /Content.Security.Policy/);
      await done(tab, tab.console);
    });

    test('three files in load order save what sdbtool merge writes; the order can be changed by keyboard', async () => {
      const { tab, third } = await openWithThree('third.sdb');
      let saved = await saveMerged(tab, 'load order.sdb');
      assert.equal(saved.name, 'load order.sdb');
      assert.deepEqual(saved.bytes, sdbtoolMerge([back, fore, third]));

      // Alt+Up on the last file moves it before the second.
      await tab.focus('#files li.file', 2);
      await tab.press('ArrowUp', { alt: true });
      await tab.waitFor(() => document.querySelectorAll('#files .status.ok').length === 3 &&
        !document.getElementById('save').disabled);
      const names = await tab.texts('#files .name');
      assert.deepEqual(names, ['background.sdb', 'third.sdb', 'foreground.sdb']);
      saved = await saveMerged(tab);
      assert.deepEqual(saved.bytes, sdbtoolMerge([back, third, fore]));

      // Dragging the first onto the last puts it last.
      await dragFile(tab, 0, 2);
      await tab.waitFor(() => document.querySelector('#files .name').textContent === 'third.sdb' &&
        !document.getElementById('save').disabled);
      assert.deepEqual(await tab.texts('#files .name'), ['third.sdb', 'foreground.sdb', 'background.sdb']);
      saved = await saveMerged(tab);
      assert.deepEqual(saved.bytes, sdbtoolMerge([third, fore, back]));

      // Removing one by its button leaves two.
      await tab.click('button[aria-label="Remove third.sdb"]');
      await waitForMerge(tab);
      saved = await saveMerged(tab);
      assert.deepEqual(saved.bytes, tessivar(fore, back));
      await done(tab);
    });

    test('a file name with a line break is one file of the load order', async () => {
      const dir = mkdtempSync(join(work, 'names-'));
      const x = join(dir, 'x.sdb'), y = join(dir, 'y.sdb'), both = join(dir, 'x.sdb\ny.sdb');
      writeFileSync(x, readFileSync(back));
      writeFileSync(y, readFileSync(fore));
      execFileSync(TESSIVAR, [fore, back, both]);  // a third database of its own
      const tab = await openPage();
      await drop(tab, [x, y, both]);
      await waitForMerge(tab);
      assert.equal(await tab.count('#files li.file'), 3);
      const saved = await saveMerged(tab);
      assert.deepEqual(saved.bytes, sdbtoolMerge([x, y, both]));
      await done(tab);
    });

    test('what cannot be read is left out and named; the rest is added', async () => {
      const tab = await openPage();
      const bytes = [...readFileSync(back)];
      await tab.evaluate((bytes) => addFiles([
        { name: 'a folder', slice: () => ({ arrayBuffer: () => Promise.reject(new DOMException('cannot read', 'NotReadableError')) }) },
        new File([new Uint8Array(bytes)], 'background.sdb'),
      ]), bytes);
      await tab.waitFor(() => document.querySelectorAll('#files .status.ok').length === 1);
      assert.deepEqual(await tab.texts('#files .name'), ['background.sdb']);
      assert.match(await tab.text('#read-note'), /^Could not read "a folder" \(a folder, or a file that cannot be opened\); it was left out\.$/);
      assert.equal(await tab.hidden('#progress'), true);
      await done(tab);
    });

    test('a failure in the worker is shown, and the page goes on', async () => {
      const tab = await openPage();
      await drop(tab, [back, fore]);
      await waitForMerge(tab);
      // A question that fails inside the core, halfway through: its names
      // cannot be read in a code page the browser does not know. The core is
      // made afresh after it.
      await tab.evaluate(() => worker.postMessage({ type: 'analyze', id: ++state.asked, order: state.files.map((f) => f.name),
                                                    encoding: 'no-such-code-page' }));
      await tab.waitFor(() => document.getElementById('summary').textContent.startsWith('Something went wrong'));
      assert.equal(await tab.hidden('#progress'), true);
      assert.deepEqual(await tab.texts('#files .status'), ['not checked', 'not checked']);
      await tab.click('button[aria-label="Remove foreground.sdb"]');
      await tab.waitFor(() => document.querySelectorAll('#files .status.ok').length === 1);
      await drop(tab, [fore]);
      await waitForMerge(tab);
      assert.deepEqual((await saveMerged(tab)).bytes, tessivar(back, fore));
      await done(tab);
    });

    test('quick reorders merge once more, not once each, and the last merge stays in view meanwhile', async () => {
      const { tab, third } = await openWithThree('third-quick.sdb');
      const before = await tab.evaluate(() => state.results);
      const rowsBefore = await tab.count('#blocks tbody tr');
      // Right after the moves: the old merge still shown, out of date, and not
      // to be saved.
      const meanwhile = await tab.evaluate(() => {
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
      await waitForMerge(tab);
      assert.equal(await tab.evaluate(() => document.getElementById('result').classList.contains('stale')), false);
      // The first was being merged as the others came; the two between were dropped.
      assert.ok(await tab.evaluate(() => state.results) - before <= 2);
      const order = await tab.texts('#files .name');
      assert.deepEqual(order, ['third-quick.sdb', 'background.sdb', 'foreground.sdb']);
      const saved = await saveMerged(tab);
      assert.deepEqual(saved.bytes, sdbtoolMerge([third, back, fore]));
      await done(tab);
    });

    test('the keyboard focus stays on a moved file, and goes on after a removal', async () => {
      const { tab } = await openWithThree('third-focus.sdb');
      const focusedName = () => tab.evaluate(() => document.activeElement.closest('li.file')?.querySelector('.name').textContent);
      await tab.focus('#files li.file', 2);
      for (const expected of [['background.sdb', 'third-focus.sdb', 'foreground.sdb'],
                              ['third-focus.sdb', 'background.sdb', 'foreground.sdb']]) {
        await tab.press('ArrowUp', { alt: true });
        await waitForMerge(tab);
        assert.deepEqual(await tab.texts('#files .name'), expected);
        assert.equal(await focusedName(), 'third-focus.sdb');
      }
      await tab.press('Delete');
      await waitForMerge(tab);
      assert.equal(await focusedName(), 'background.sdb');
      await done(tab);
    });

    test('names that would mislead are shown escaped; an empty file is called empty', async () => {
      const dir = mkdtempSync(join(work, 'shown-'));
      const reversed = join(dir, '\u202egpj.sdb'), empty = join(dir, 'empty.sdb');
      writeFileSync(reversed, readFileSync(fore));
      writeFileSync(empty, '');
      const tab = await openPage();
      await drop(tab, [back, reversed, empty]);
      await tab.waitFor(() => document.querySelectorAll('#files .status.fault').length === 1);
      assert.deepEqual(await tab.texts('#files .name'), ['background.sdb', '\\u202egpj.sdb', 'empty.sdb']);
      assert.deepEqual(await tab.texts('#files .position'), ['1.', '2.', '3.']);
      assert.equal((await tab.texts('#files .status'))[2], 'empty: it holds no database');
      await tab.click('button[aria-label="Remove empty.sdb"]');
      await waitForMerge(tab);
      // With no conflict to show, the filter says so.
      assert.equal(await tab.attribute('#files li.file:nth-child(2) button[title="Remove"]', 'aria-label'),
        'Remove \\u202egpj.sdb');
      await tab.click('#files li.file:nth-child(2) button[title="Remove"]');
      await drop(tab, [fore]);
      await waitForMerge(tab);
      await tab.click('button[aria-label="Remove foreground.sdb"]');
      await tab.waitFor(() => document.getElementById('save-note').textContent === 'Add another database to merge.');
      assert.equal(await tab.evaluate(() => document.getElementById('save-note').classList.contains('fault')), false);
      await done(tab);
    });

    // A conflict's versions, as the page shows them: each one's caption, text
    // and its marks, and its bytes and those marked.
    const versionsShown = (tab, block) => tab.page.$$eval('#blocks details[data-block="' + block + '"] .versions figure',
      (figures) => figures.map((f) => ({
        caption: f.querySelector('figcaption').textContent,
        text: f.querySelector('.version-text').textContent,
        deleted: [...f.querySelectorAll('.version-text del')].map((d) => d.textContent),
        inserted: [...f.querySelectorAll('.version-text ins')].map((d) => d.textContent),
        hex: f.querySelector('pre').textContent.split('\n').filter(Boolean).flatMap((line) => line.slice(6, 30).trim().split(/\s+/)),
        marked: [...f.querySelectorAll('pre mark')].map((m) => m.textContent).filter((t) => t.length === 2),
      })));

    test('a conflict opens to show the winning and the losing versions side by side, aligned as sdbtool aligns them', async () => {
      const tab = await openPage();
      await drop(tab, [back, fore]);
      await waitForMerge(tab);
      await tab.click('#blocks details[data-block="0"] .versions-button');
      await tab.waitForSelector('#blocks details[data-block="0"] .versions figure');
      const shown = await versionsShown(tab, 0);
      // What sdbtool says of the same versions: their bytes, and the runs
      // that turn the losing one into the winning one.
      const [losing, winning] = JSON.parse(execFileSync(SDBTOOL, ['find', '--versions', '--json', 'Fireball', back, fore])).found;
      const hex = (bytesHex) => bytesHex.match(/../g);
      const touched = (bytes, side) => hex(bytes).filter((h, i) => losing.changes.runs.some((r) => r.kind !== 'equal' &&
        i >= r[side + 'offset'] && i < r[side + 'offset'] + r[side + 'length']));
      assert.deepEqual(shown, [
        { caption: ' foreground.sdb wins: ' + hex(winning.bytes_hex).length + ' bytes',
          text: '"Dunmarsh: burns everything in a small circle."', deleted: [], inserted: [],
          hex: hex(winning.bytes_hex), marked: touched(winning.bytes_hex, 'winner_') },
        { caption: ' background.sdb loses: ' + hex(losing.bytes_hex).length + ' bytes, ' + losing.differs + ' bytes differ',
          text: '"Pelbrook: an older, weaker fireballDunmarsh: burns everything in a small circle."',
          deleted: ['Pelbrook: an older, weaker fireball'], inserted: ['Dunmarsh: burns everything in a small circle'],
          hex: hex(losing.bytes_hex), marked: touched(losing.bytes_hex, '') },
      ]);
      // The README's picture: the examples merged, a conflict's versions open.
      if (process.env.SCREENSHOT && engineName === 'chromium') await tab.page.screenshot({ path: process.env.SCREENSHOT, fullPage: true });
      await done(tab);
    });

    test('a version that changed one word has that word marked and no other, in its text and in its bytes', async () => {
      const dir = mkdtempSync(join(work, 'one-word-'));
      const bytes = readFileSync(fore);
      bytes.set(Buffer.from('large'), bytes.indexOf(Buffer.from('small')));
      const changed = join(dir, 'changed.sdb');
      writeFileSync(changed, bytes);
      const tab = await openPage();
      await drop(tab, [changed, fore]);
      await waitForMerge(tab);
      await tab.click('#blocks details[data-block="0"] .versions-button');
      await tab.waitForSelector('#blocks details[data-block="0"] .versions figure');
      const hex = (text) => [...Buffer.from(text)].map((b) => b.toString(16).padStart(2, '0'));
      const shown = (await versionsShown(tab, 0)).map(({ text, deleted, inserted, marked }) => ({ text, deleted, inserted, marked }));
      assert.deepEqual(shown, [
        { text: '"Dunmarsh: burns everything in a small circle."', deleted: [], inserted: [], marked: hex('small') },
        { text: '"Dunmarsh: burns everything in a largesmall circle."', deleted: ['large'], inserted: ['small'],
          marked: hex('large') },
      ]);
      // What the marks mean is said in words, and they differ by more than colour.
      assert.match(await tab.evaluate(() => document.querySelector('.versions .legend').textContent),
        /struck through is what it has and the winning version lacks, and underlined is what the winning version has in its place/);
      const lines = await tab.evaluate(() => ['del', 'ins'].map((tag) =>
        getComputedStyle(document.querySelector('.version-text ' + tag)).textDecorationLine));
      assert.deepEqual(lines, ['line-through', 'underline']);
      await done(tab);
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
      const tab = await openPage();
      await drop(tab, [coded, fore]);
      await waitForMerge(tab);
      const names = () => tab.page.$$eval('#blocks details[data-block="0"] tbody tr:not(.spacer) td.string-name', (cells) =>
        cells.map((c) => c.textContent).slice(2));
      const choose = async (label) => {
        const before = await tab.evaluate(() => state.results);
        await tab.select('#encoding', label);
        await tab.waitFor((n) => state.results > n && !document.getElementById('save').disabled, before);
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
      assert.deepEqual((await saveMerged(tab)).bytes, tessivar(coded, fore));
      await tab.reload();
      assert.equal(await tab.value('#encoding'), 'windows-1251');
      await drop(tab, [coded, fore]);
      await waitForMerge(tab);
      seen.remembered = await names();
      assert.deepEqual(seen, { ...expected, remembered: expected['windows-1251'] });
      await done(tab);
    });

    test('gbk and shift_jis names read as sdbtool reads them, where the browser reads more', async () => {
      // Names whose bytes GB18030 and CP936, or Shift_JIS and CP932, read
      // differently, beside some both read alike; the last file holds them
      // all, so every one stands in the merge, in file order.
      const names = [
        [0xa8, 0xbf], [0xfe, 0x50], [0xa6, 0xd9, 0x41], [0xa1, 0x40], [0xaa, 0xa1], [0x81, 0x30, 0x81, 0x30],
        [0x80], [0xa8, 0xa2], [0xc4, 0xe3, 0xba, 0xc3], [0x82, 0xa0], [0xf0, 0x40], [0x80, 0x41], [0xb1],
      ];
      const string = (name) => {
        const payload = Buffer.from([0, 0, ...name, 0]);
        return Buffer.from([0x01, payload.length * 2, ...payload]);
      };
      const long = (n) => Buffer.from([(n * 2 + 1) & 0xff, ((n * 2 + 1) >> 8) & 0xff, 0, 0]);
      const strings = Buffer.concat(names.map(string));
      const block = Buffer.concat([Buffer.from([0]), long(strings.length), strings]);
      const db = Buffer.concat([Buffer.from([0x01]), long(block.length), block,
                                Buffer.from([0, 0, 2, 0x0c, 2, 8, 1, 0, 0, 0])]);
      const dir = mkdtempSync(join(work, 'dbcs-'));
      const coded = join(dir, 'coded.sdb');
      writeFileSync(coded, db);
      const tab = await openPage();
      await drop(tab, [fore, coded]);
      await waitForMerge(tab);
      const shown = () => tab.page.$$eval('#blocks details[data-block="0"] tbody tr:not(.spacer) td.string-name',
        (cells, count) => cells.map((c) => c.textContent).slice(0, count), names.length);
      for (const [label, encoding] of [['gbk', 'cp936'], ['shift_jis', 'cp932']]) {
        const before = await tab.evaluate(() => state.results);
        await tab.select('#encoding', label);
        await tab.waitFor((n) => state.results > n && !document.getElementById('save').disabled, before);
        const listing = execFileSync(SDBTOOL, ['list', '--encoding', encoding, coded], { encoding: 'utf8' });
        const expected = listing.split('\n').filter((l) => l.startsWith('  string ')).map((l) => l.slice(l.indexOf('name ') + 5));
        assert.deepEqual(await shown(), expected, label);
      }
      await done(tab);
    });

    test('a broken file shows its fault and where it is, and nothing can be saved', async () => {
      const broken = join(work, 'broken.sdb');
      writeFileSync(broken, readFileSync(fore).subarray(0, 100));
      const tab = await openPage();
      await drop(tab, [back, broken]);
      await tab.waitFor(() => document.querySelector('#files .status.fault'));
      assert.equal(await tab.text('#files .status.fault'),
        'Block_ID out of range in file broken.sdb! (offset 266); the file ends at offset 100, inside string 1 of block 0, which needs 198 bytes');
      assert.equal(await tab.evaluate(() => document.querySelector('#save').disabled), true);
      assert.match(await tab.text('#save-note'), /Nothing can be saved while broken\.sdb is broken: Block_ID out of range in file broken\.sdb! \(offset 266\)/);
      await done(tab);
    });

    test('axe-core finds no accessibility violation, in the light scheme and the dark', async () => {
      const axe = readFileSync(join(dirname(fileURLToPath(import.meta.url)), 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');
      for (const colorScheme of ['light', 'dark']) {
        const tab = await openPage({ colorScheme });
        assert.equal(await tab.evaluate(() => matchMedia('(prefers-color-scheme: dark)').matches), colorScheme === 'dark');
        await drop(tab, [back, fore]);
        await waitForMerge(tab);
        await tab.evaluate(axe);  // as the tester's own code: the page's policy allows no other inline script
        const violations = await tab.evaluate(async () => (await axe.run()).violations.map((v) => v.id + ': ' + v.nodes.length));
        assert.deepEqual(violations, [], colorScheme);
        await done(tab);
      }
    });

    test('reads well at a phone\'s width', async () => {
      const tab = await openPage({ viewport: { width: 360, height: 740 } });
      await drop(tab, [back, fore]);
      await waitForMerge(tab);
      const overflow = await tab.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      assert.ok(overflow <= 0, 'the page is wider than the screen by ' + overflow + ' pixels');
      await done(tab);
    });

    test('merges and shows the full table (57 MB in) in under 2 seconds', { skip: !process.env.MAKE_DATABASES }, async () => {
      const data = benchmarkData();
      const tab = await openPage();
      const files = [join(data, 'full-back.sdb'), join(data, 'full-fore.sdb')];
      const started = Date.now();
      await tab.setFiles('#picker', files);
      await waitForMerge(tab);
      await tab.waitForSelector('#blocks details');
      const took = Date.now() - started;
      console.log('full table merged and shown in ' + took + ' ms');
      assert.ok(took < 2000, 'took ' + took + ' ms');
      const saved = await saveMerged(tab);
      assert.deepEqual(saved.bytes, tessivar(files[0], files[1]));
      await done(tab);
    });

    test('a block of 2000 strings with 1,900-byte names opens at once: only the rows in view are made, names cut with their length', { skip: !process.env.MAKE_DATABASES }, async () => {
      const data = benchmarkData();
      const names = [join(data, 'names-back.sdb'), join(data, 'names-fore.sdb')];
      const tab = await openPage();
      await tab.setFiles('#picker', names);
      await waitForMerge(tab);
      const opened = await tab.evaluate(() => {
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
      // Long names are hashed and compared in the page as in the tool.
      assert.deepEqual((await saveMerged(tab)).bytes, tessivar(names[0], names[1]));
      await done(tab);
    });

    test('ten full tables (380 MB) merge in a WebAssembly heap of at most 160 MiB', { skip: !process.env.MAKE_DATABASES }, async () => {
      const data = benchmarkData();
      const files = [...Array(10).keys()].map((i) => join(data, 'order-' + i + '.sdb'));
      const tab = await openPage();
      await tab.setFiles('#picker', files);
      await waitForMerge(tab);
      const heap = await tab.evaluate(() => state.heap);
      console.log('ten full tables merged in a heap of ' + (heap / 1048576).toFixed(1) + ' MiB');
      assert.ok(heap > 0 && heap <= 160 * 1048576, 'heap of ' + heap + ' bytes');
      assert.deepEqual((await saveMerged(tab)).bytes, sdbtoolMerge(files));
      await done(tab);
    });
  });
}
