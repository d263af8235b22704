// The page's figures for tools/bench.py: how long the full-table case takes
// in headless Chromium from choosing the files to the merge shown (the
// median of RUNS), and, in each engine, thirty full tables (the ten of the
// load-order case, three times over) merged: the time, the WebAssembly
// heap, and the memory of the page's process (the largest of the
// browser's, by proportional set size), then again once the files are
// removed.
//
//   node bench.mjs PAGE DATA_DIR [RUNS]
// prints one JSON object.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { Engine, enginesToTest } from './browsers.mjs';

const [page, data, runsText] = process.argv.slice(2);
const runs = Number(runsText || 5);
const url = pathToFileURL(page).href;

async function merged(tab, files) {
  const started = Date.now();
  await tab.setFiles('#picker', files);
  await tab.waitFor(() => !document.getElementById('save').disabled, undefined, 120000);
  await tab.waitForSelector('#blocks details');
  return (Date.now() - started) / 1000;
}

// The proportional set size of each process below `pid`, itself included.
function processSizes(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  const sizes = [];
  for (const stack = [pid]; stack.length;) {
    const p = stack.pop();
    try {
      const rollup = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      sizes.push(Number(/^Pss:\s+(\d+) kB/m.exec(rollup)[1]) * 1024);
    } catch {
      // gone meanwhile
    }
    stack.push(...(children.get(p) || []));
  }
  return sizes;
}

async function thirty(engineName) {
  const engine = new Engine(engineName);
  try {
    const tab = await engine.open(url);
    const pid = (await engine.browser('light')).process().pid;
    const orders = [0, 1, 2].flatMap(() => [...Array(10).keys()].map((i) => join(data, 'order-' + i + '.sdb')));
    const seconds = await merged(tab, orders);
    const heap = await tab.evaluate(() => state.heap);
    const sizes = processSizes(pid);
    await tab.evaluate(() => {
      for (const file of state.files) worker.postMessage({ type: 'remove', name: file.name });
      state.files = [];
      changed();
    });
    await new Promise((settle) => setTimeout(settle, 3000));
    const after = processSizes(pid);
    await tab.close();
    return { files: orders.length, seconds, heap_bytes: heap, page_process_bytes: Math.max(...sizes),
             browser_bytes: sizes.reduce((a, b) => a + b, 0), page_process_bytes_removed: Math.max(...after) };
  } finally {
    await engine.close();
  }
}

const chromium = new Engine('chromium');
try {
  const seconds = [];
  for (let i = 0; i < runs; i++) {
    const tab = await chromium.open(url);
    seconds.push(await merged(tab, [join(data, 'full-back.sdb'), join(data, 'full-fore.sdb')]));
    await tab.close();
  }
  seconds.sort((a, b) => a - b);
  const engines = {};
  for (const name of enginesToTest()) engines[name] = await thirty(name);
  console.log(JSON.stringify({ full_seconds: seconds, full_median: seconds[seconds.length >> 1], thirty: engines }));
} finally {
  await chromium.close();
}
