// The page's figures for tools/bench.py, in headless Chromium: how long the
// full-table case takes from choosing the files to the merge shown (the
// median of RUNS), and the WebAssembly heap after merging thirty full
// tables (the ten of the load-order case, three times over).
//
//   node bench.mjs PAGE DATA_DIR [RUNS]
// prints one JSON object.
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { Engine } from './browsers.mjs';

const [page, data, runsText] = process.argv.slice(2);
const runs = Number(runsText || 5);
const engine = new Engine('chromium');
const url = pathToFileURL(page).href;

async function merged(tab, files) {
  const started = Date.now();
  await tab.setFiles('#picker', files);
  await tab.waitFor(() => !document.getElementById('save').disabled, undefined, 120000);
  await tab.waitForSelector('#blocks details');
  return (Date.now() - started) / 1000;
}

try {
  const seconds = [];
  for (let i = 0; i < runs; i++) {
    const tab = await engine.open(url);
    seconds.push(await merged(tab, [join(data, 'full-back.sdb'), join(data, 'full-fore.sdb')]));
    await tab.close();
  }
  seconds.sort((a, b) => a - b);
  const tab = await engine.open(url);
  const orders = [0, 1, 2].flatMap(() => [...Array(10).keys()].map((i) => join(data, 'order-' + i + '.sdb')));
  const thirtySeconds = await merged(tab, orders);
  const heap = await tab.evaluate(() => state.heap);
  await tab.close();
  console.log(JSON.stringify({ full_seconds: seconds, full_median: seconds[seconds.length >> 1],
                               thirty_files: orders.length, thirty_seconds: thirtySeconds, thirty_heap_bytes: heap }));
} finally {
  await engine.close();
}
