// The page: the files in load order, what the core says of them, and the
// merged database to save. All work happens in the worker.
'use strict';

const COLORS = ['#1f77b4', '#d62728', '#2ca02c', '#9467bd', '#ff7f0e', '#17becf', '#8c564b', '#e377c2'];
const ROWS_AT_ONCE = 2000;  // with more strings than this in all, blocks start closed
const ROWS_IN_VIEW = 16;    // a block's rows show in a window this many rows tall
const SHOWN_BYTES = 4096;   // of a version's bytes, at most these show
const ENCODINGS = [['', 'Bytes (\\xNN beyond ASCII)'], ['windows-1252', 'Western (windows-1252)'],
  ['windows-1250', 'Central European (windows-1250)'], ['windows-1251', 'Cyrillic (windows-1251)'],
  ['shift_jis', 'Japanese (shift_jis)'], ['gbk', 'Chinese (gbk)'], ['utf-8', 'UTF-8']];
const ENCODING_KEY = 'tessivar.encoding';

const $ = (id) => document.getElementById(id);
const worker = new Worker(URL.createObjectURL(new Blob([$('worker-source').textContent], { type: 'text/javascript' })));

const state = {
  files: [],        // {name, color} in load order, the last winning
  answer: null,     // the core's last answer
  merged: null,     // its merged bytes: {parts, size}
  asked: 0,         // the id of the last question
  failed: false,    // the worker could not answer it
  results: 0,       // answers the worker gave, the outdated ones included
  heap: 0,          // the worker's WebAssembly heap after its last answer, in bytes
  inFlight: false,  // a question is with the worker
  pending: false,   // the order changed while it was: ask again once it answers
  saveNameEdited: false,
  nextColor: 0,
  encoding: '',     // names are read in it (a TextDecoder label), '' for bytes
  versions: 0,      // the id of the last question about a conflict's versions
  mods: false,      // the files are mod folders: {name, color, size, databases: [{path, key, worker}]}
  databases: [],    // mods: every database of the list, {path, key, order, holders}, as last asked
  modResults: null, // mods: what the worker made of each database, {path, holders, view, merged, ok}
  database: '',     // mods: the key of the database in view
  holders: null,    // mods: the mod (state.files index) of each input of the view
  order: null,      // mods: the worker's names of the view's inputs
  reports: null,    // what each entry of the list shows: {ok, line, warnings}
};

// The code page names are read in, as the user last chose it. Storage may be
// refused to a page opened from disk; the choice then lasts the visit.
function rememberedEncoding() {
  try {
    const saved = localStorage.getItem(ENCODING_KEY);
    return ENCODINGS.some(([label]) => label === saved) ? saved : '';
  } catch (error) {
    return '';
  }
}

function chooseEncoding(label) {
  state.encoding = label;
  try {
    localStorage.setItem(ENCODING_KEY, label);
  } catch (error) {
    // kept for this visit only
  }
  if (state.files.length) changed();
  if (mod.original && mod.modified) askDelta();
}

// A file name as it may be shown: control characters and the marks that
// turn text right to left (which can make "gpj.sdb" read "bds.jpg") show as
// \uNNNN, as the core shows names.
function shown(name) {
  return name.replace(/[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g,
    (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));
}

function announce(text) {
  $('announcer').textContent = text;
}

function busy(text) {
  $('progress').hidden = !text;
  $('progress-text').textContent = text || '';
}

// A path as databases are known by it: ASCII letters in lower case, as
// Windows mods spell names as they like.
function databaseKey(path) {
  return path.replace(/[A-Z]/g, (c) => c.toLowerCase());
}

// The mod folders dropped or chosen: [{name, files: [{path, file}]}], each
// path below its folder with / between its parts. Their databases (files
// named *.sdb in any case, anywhere below) are read and added as mods, in
// their order; one mod holding two spellings of a name keeps the first.
async function addMods(folders) {
  if (state.files.length && !state.mods) {
    $('read-note').textContent = 'The list holds database files; remove them to add mod folders, or drop files.';
    return;
  }
  busy('Reading ' + folders.length + (folders.length === 1 ? ' mod folder…' : ' mod folders…'));
  const skipped = [];
  for (const folder of folders) {
    const parts = (path) => path.split('/');
    const files = folder.files.filter((f) => /\.sdb$/i.test(f.path))
      .sort((a, b) => { const x = parts(a.path), y = parts(b.path); for (let i = 0; i < Math.min(x.length, y.length); i++) if (x[i] !== y[i]) return x[i] < y[i] ? -1 : 1; return x.length - y.length; });
    const name = uniqueName(folder.name);
    const databases = [];
    const seen = new Set();
    let size = 0;
    for (const { path, file } of files) {
      const key = databaseKey(path);
      if (seen.has(key)) continue;
      const readable = await droppedFile(file);
      if (!readable) {
        skipped.push(folder.name + '/' + path);
        continue;
      }
      seen.add(key);
      const stored = name + '/' + path;  // no dropped file's name holds a '/'
      size += file.size;
      worker.postMessage({ type: 'add', name: stored, ...readable }, [readable.head, readable.tail]);
      databases.push({ path, key, worker: stored });
    }
    state.files.push({ name, size, color: COLORS[state.nextColor++ % COLORS.length], databases });
    state.mods = true;
  }
  $('read-note').textContent = skipped.length
    ? 'Could not read ' + skipped.map((n) => '"' + shown(n) + '"').join(', ') + '; ' + (skipped.length === 1 ? 'it was' : 'they were') + ' left out.'
    : '';
  announce(folders.length + (folders.length === 1 ? ' mod folder added' : ' mod folders added'));
  changed();
}

// A dropped folder's files, through the entries the browser gives: each
// with its path below the folder.
function filesBelow(directory) {
  return new Promise((done, fail) => {
    const found = [];
    const walk = (entry, below) => new Promise((settle, refuse) => {
      if (entry.isFile) {
        entry.file((file) => { found.push({ path: below + entry.name, file }); settle(); }, refuse);
        return;
      }
      const reader = entry.createReader();
      const children = [];
      // readEntries gives the entries in batches, until an empty one.
      const more = () => reader.readEntries((batch) => {
        if (batch.length === 0) {
          Promise.all(children.map((child) => walk(child, below + entry.name + '/'))).then(settle, refuse);
          return;
        }
        children.push(...batch);
        more();
      }, refuse);
      more();
    });
    const reader = directory.createReader();
    const top = [];
    const more = () => reader.readEntries((batch) => {
      if (batch.length === 0) {
        Promise.all(top.map((child) => walk(child, ''))).then(() => done(found), fail);
        return;
      }
      top.push(...batch);
      more();
    }, fail);
    more();
  });
}

// What was dropped: mod folders, or files; not both.
async function dropped(entries, files) {
  const folders = entries.filter((e) => e && e.isDirectory);
  if (folders.length === 0) {
    addFiles(files);
    return;
  }
  if (folders.length !== entries.length) {
    $('read-note').textContent = 'Drop database files or mod folders, not both at once: a load order is all of one kind.';
    return;
  }
  try {
    addMods(await Promise.all(folders.map(async (folder) => ({ name: folder.name, files: await filesBelow(folder) }))));
  } catch (error) {
    $('read-note').textContent = 'Could not read the folders dropped: ' + (error && error.message ? error.message : error) + '.';
  }
}

const KEPT_BYTES = 65536;  // of each end of a file, kept to tell it changed on disk

// A dropped file as the worker holds it: the File, read when its turn
// comes, and its first and last bytes now. null when it cannot be read (a
// folder, or a file that went away or may not be read).
async function droppedFile(file) {
  try {
    const head = await file.slice(0, KEPT_BYTES).arrayBuffer();
    const tail = await file.slice(Math.max(0, file.size - KEPT_BYTES)).arrayBuffer();
    return { file, head, tail };
  } catch (error) {
    return null;
  }
}

function uniqueName(name) {
  const taken = new Set(state.files.map((f) => f.name));
  if (!taken.has(name)) return name;
  for (let n = 2; ; n++) {
    const candidate = name + ' (' + n + ')';
    if (!taken.has(candidate)) return candidate;
  }
}

async function addFiles(fileList) {
  const files = Array.from(fileList);
  if (files.length === 0) return;
  if (state.mods) {
    $('read-note').textContent = 'The list holds mod folders; remove them to add database files, or drop folders.';
    return;
  }
  busy('Reading ' + files.length + (files.length === 1 ? ' file…' : ' files…'));
  const skipped = [];
  let added = 0;
  // The files stay where they are: the worker reads each when its turn
  // comes. A folder, or a file that went away or may not be read, is left
  // out and said so (its first byte tells), and the rest are added in their
  // order.
  const readable = await Promise.all(files.map(droppedFile));
  for (const [i, file] of files.entries()) {
    if (!readable[i]) {
      skipped.push(file.name);
      continue;
    }
    const name = uniqueName(file.name);
    worker.postMessage({ type: 'add', name, ...readable[i] }, [readable[i].head, readable[i].tail]);
    state.files.push({ name, size: file.size, color: COLORS[state.nextColor++ % COLORS.length] });
    added += 1;
  }
  $('read-note').textContent = skipped.length
    ? 'Could not read ' + skipped.map((n) => '"' + shown(n) + '"').join(', ') + ' (a folder, or a file that cannot be opened); ' +
      (skipped.length === 1 ? 'it was' : 'they were') + ' left out.'
    : '';
  announce(added + (added === 1 ? ' file added' : ' files added'));
  if (added === 0) {
    busy('');
    return;
  }
  changed();
}

function removeFile(index) {
  const [file] = state.files.splice(index, 1);
  if (file.databases) for (const d of file.databases) worker.postMessage({ type: 'remove', name: d.worker });
  else worker.postMessage({ type: 'remove', name: file.name });
  if (state.files.length === 0) state.mods = false;
  announce(shown(file.name) + ' removed');
  // The focus goes on to the next file, or to the one before the last.
  const next = state.files[Math.min(index, state.files.length - 1)];
  changed(next ? next.name : undefined);
}

function moveFile(from, to) {
  if (to < 0 || to >= state.files.length || to === from) return;
  const [file] = state.files.splice(from, 1);
  state.files.splice(to, 0, file);
  announce(shown(file.name) + ' moved to position ' + (to + 1) + ' of ' + state.files.length);
  changed(file.name);
}

// The order changed: show it at once, and ask the worker about it.
function changed(focusName) {
  state.failed = false;
  const onScreen = !$('result').hidden;  // a merge, current or already out of date
  state.answer = null;
  state.merged = null;
  state.modResults = null;
  state.reports = null;
  $('save-all').disabled = true;
  // Never an input's name: saving must not invite replacing the base game's
  // file.
  if (!state.saveNameEdited) $('save-name').value = 'merged.sdb';
  renderFiles(focusName);
  // The last merge stays in view, marked out of date, until the new one
  // arrives; nothing can be saved from it.
  if (onScreen && state.files.length >= 2) {
    $('save').disabled = true;
    $('result').classList.add('stale');
    $('summary').textContent = 'Out of date: merging the new order… ' + $('summary').textContent.replace(/^Out of date: merging the new order… /, '');
  } else {
    renderResult();
  }
  if (state.files.length === 0) {
    // Whatever the worker is answering now is for a list that is gone.
    state.asked += 1;
    state.pending = false;
    busy('');
    return;
  }
  busy(state.files.length === 1 ? 'Checking…' : 'Checking and merging…');
  ask();
}

// One question with the worker at a time: orders that come and go while it
// works are never merged; the last one is asked once it answers.
function ask() {
  if (state.inFlight) {
    state.pending = true;
    return;
  }
  state.inFlight = true;
  state.pending = false;
  if (!state.mods) {
    worker.postMessage({ type: 'analyze', id: ++state.asked, order: state.files.map((f) => f.name), encoding: state.encoding });
    return;
  }
  // Every database of the mod list, with the mods that hold it in load
  // order, spelled as the first of them spells it.
  const byKey = new Map();
  state.files.forEach((mod, index) => {
    for (const d of mod.databases) {
      if (!byKey.has(d.key)) byKey.set(d.key, { path: d.path, key: d.key, order: [], holders: [] });
      byKey.get(d.key).order.push(d.worker);
      byKey.get(d.key).holders.push(index);
    }
  });
  state.databases = [...byKey.values()].sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : 0));
  worker.postMessage({ type: 'analyzeMods', id: ++state.asked, databases: state.databases.map(({ path, order }) => ({ path, order })),
                       encoding: state.encoding });
}

function answered() {
  state.inFlight = false;
  if (!state.pending) return false;
  if (state.files.length === 0) {
    state.pending = false;
    return false;
  }
  ask();
  return true;
}

const CANNOT_RUN = 'This browser cannot run the merge: WebAssembly is turned off or not supported.';

// The worker failed the question: no answer, nothing to save, the files
// not checked, and why in the summary.
function showFailure(text) {
  busy('');
  state.answer = null;
  state.merged = null;
  state.reports = null;
  state.modResults = null;
  state.failed = true;
  renderFiles();
  renderResult();
  $('summary').textContent = text;
}

// The worker cannot start, or its module cannot: nothing can be merged here.
function cannotRun() {
  state.inFlight = false;
  state.pending = false;
  showFailure(CANNOT_RUN);
  $('mod-summary').textContent = CANNOT_RUN;
}
worker.onerror = (event) => {
  event.preventDefault();
  cannotRun();
};

// What a failure of the worker is, in words.
function failureText(message) {
  if (!message.memory) return message.text;
  const bytes = state.files.reduce((n, f) => n + f.size, 0);
  return 'the browser gave the merge no more memory; the load order is ' + counted(state.files.length, 'file') + ', ' +
    counted(bytes, 'byte') + ' in all';
}

worker.onmessage = (event) => {
  const message = event.data;
  if (message.type === 'fatal') {
    cannotRun();
    return;
  }
  if (message.type === 'delta' || (message.type === 'error' && message.question === 'delta')) {
    showDelta(message);
    return;
  }
  if (message.type === 'versions') {
    showVersions(message.key, message.answer);
    return;
  }
  if (message.type === 'error') {
    if (message.id !== undefined && answered()) return;  // a newer question is on its way
    // The page goes on: the files stay, and the next change asks again.
    showFailure('Something went wrong: ' + failureText(message) + '. Remove a file or change the order to try again.');
    return;
  }
  if (message.type === 'result') {
    state.results += 1;
    state.heap = message.heap;
    if (answered()) return;  // the order changed meanwhile: the newer question is on its way
  }
  if (message.id !== state.asked) return;  // an older question
  if (message.type === 'progress') {
    busy(message.text);
    return;
  }
  state.failed = false;
  busy('');
  if (message.mods) {
    modsAnswered(message.mods);
    return;
  }
  const parts = message.merged;
  state.merged = { parts, size: parts.reduce((n, part) => n + part.byteLength, 0) };
  state.holders = null;
  state.answer = viewOf(message.answer, state.merged);
  state.reports = state.answer.files;
  renderFiles();
  renderResult();
};

// The worker's answer for every database of the mod list: each mod's state
// in the list, and the database in view.
function modsAnswered(answers) {
  state.modResults = answers.map((a, i) => {
    const holders = state.databases[i].holders;
    const merged = { parts: a.merged, size: a.merged.reduce((n, part) => n + part.byteLength, 0) };
    return { path: a.path, key: state.databases[i].key, holders, order: state.databases[i].order, answer: a.answer, merged,
             ok: a.answer.files.every((f) => f.ok) && !a.answer.merge_error };
  });
  state.reports = state.files.map((mod, index) => {
    const faults = [];
    for (const r of state.modResults) {
      const k = r.holders.indexOf(index);
      if (k >= 0 && !r.answer.files[k].ok) faults.push(r.path + ': ' + r.answer.files[k].line);
    }
    const line = faults.length ? faults[0] : 'ok, ' + counted(mod.databases.length, 'database');
    return { ok: faults.length === 0, line, warnings: faults.slice(1) };
  });
  const all = state.modResults.every((r) => r.ok);
  const merged = state.modResults.filter((r) => r.holders.length > 1).length;
  $('mods-summary').textContent = counted(state.modResults.length, 'database') + ' from ' + counted(state.files.length, 'mod') +
    ': ' + merged + ' merged, ' + (state.modResults.length - merged) + ' copied' +
    (all ? '.' : '; nothing can be saved while a database is broken or cannot be merged.');
  $('save-all').disabled = !all || state.modResults.length === 0;
  const select = $('database');
  select.replaceChildren(...state.modResults.map((r) => element('option', { value: r.key },
    shown(r.path) + (r.holders.length > 1 ? ' (merged from ' + r.holders.length + ' mods)' : ' (copied from ' + fileName(r.holders[0]) + ')') +
    (r.ok ? '' : ': broken'))));
  if (!state.modResults.some((r) => r.key === state.database)) state.database = state.modResults.length ? state.modResults[0].key : '';
  select.value = state.database;
  showDatabase();
}

// The database chosen of the mod list, in the view of a load order.
function showDatabase() {
  const result = state.modResults && state.modResults.find((r) => r.key === state.database);
  state.holders = result ? result.holders : null;
  state.order = result ? result.order : null;
  state.merged = result && result.ok ? result.merged : null;
  state.answer = result ? viewOf(result.answer, result.merged) : null;
  if (result && !state.saveNameEdited) $('save-name').value = result.path.split('/').pop();
  renderFiles();
  renderResult();
  // A database one mod holds is saved as it is: the mod's own file.
  if (result && result.ok && result.holders.length === 1) {
    $('save').disabled = false;
    $('summary').textContent = shown(result.path) + ' is held by ' + fileName(result.holders[0]) + ' alone: saved as it is, ' +
      counted(result.merged.size, 'byte') + '.';
  }
}

// Every database of the mod list in one zip, at its path below the mods.
function saveAll() {
  if (!state.modResults || !state.modResults.every((r) => r.ok)) return;
  const entries = {};
  for (const r of state.modResults) {
    const bytes = new Uint8Array(r.merged.size);
    let at = 0;
    for (const part of r.merged.parts) {
      bytes.set(new Uint8Array(part), at);
      at += part.byteLength;
    }
    entries[r.path] = [bytes, { level: 0 }];
  }
  const zip = fflate.zipSync(entries, { mtime: new Date(1980, 0, 1) });
  download({ parts: [zip], size: zip.length }, 'merged.zip', 'save-note');
}

// The core's answer as the page shows it: each row with where its string
// came from and whom it won over, and the strings from each file.
// With mod folders, an input of the database in view is a mod of the list.
function holderOf(input) {
  return state.holders ? state.holders[input] : input;
}

function viewOf(answer, merged) {
  const files = answer.files.map((f) => ({ ...f, warnings: f.warnings.map((w) => w.message) }));
  const merge = answer.merge;
  if (!merge) return { files, merge: null, merge_error: answer.merge_error };
  const wonOver = new Map(merge.conflicts.map((c) => [c.block + ':' + c.slot, c.dropped.map(holderOf)]));
  const perFile = state.files.map(() => 0);
  const blocks = merge.blocks.map((block) => ({
    block: block.block,
    strings: block.sources.map((s) => {
      perFile[holderOf(s.input)] += 1;
      return { from: holderOf(s.input), name: s.name_shown, name_hex: s.name_hex, won_over: wonOver.get(block.block + ':' + s.slot) };
    }),
  }));
  return {
    files, merge_error: null,
    merge: { blocks, per_file: perFile, conflicts: merge.conflicts.length, identical_duplicates: merge.identical_duplicates,
             nameless_dropped: merge.nameless_dropped, bytes: merged.size },
  };
}

function counted(count, noun) {
  return count.toLocaleString('en') + ' ' + noun + (count === 1 ? '' : 's');
}

function element(tag, props, ...children) {
  const node = document.createElement(tag);
  Object.assign(node, props || {});
  for (const child of children) node.append(child);
  return node;
}

function swatch(file) {
  const chip = element('span', { className: 'swatch' });
  chip.style.background = file.color;
  chip.setAttribute('aria-hidden', 'true');
  return chip;
}

function renderFiles(focusName) {
  const list = $('files');
  // Rebuilt, the list keeps the keyboard focus on the file that had it.
  if (focusName === undefined && list.contains(document.activeElement)) {
    const focused = document.activeElement.closest('li.file');
    if (focused) focusName = state.files[Number(focused.dataset.index)]?.name;
  }
  list.replaceChildren();
  state.files.forEach((file, index) => {
    const report = state.reports && state.reports[index];
    const item = element('li', { className: 'file', tabIndex: 0, draggable: true });
    item.dataset.index = index;
    // An empty file is no database at all, not one of a wrong format.
    const line = report && file.size === 0 ? (state.mods ? 'no database below it' : 'empty: it holds no database') : report && report.line;
    item.setAttribute('aria-label', (index + 1) + ' of ' + state.files.length + ': ' + shown(file.name) +
      (report ? ', ' + line : ''));
    const status = element('span', { className: 'status' }, report ? line : state.failed ? 'not checked' : 'checking…');
    if (report) status.classList.add(report.ok ? 'ok' : 'fault');
    const buttons = element('span', { className: 'buttons' },
      element('button', { type: 'button', textContent: '↑', title: 'Earlier', disabled: index === 0, onclick: () => moveFile(index, index - 1) }),
      element('button', { type: 'button', textContent: '↓', title: 'Later', disabled: index === state.files.length - 1, onclick: () => moveFile(index, index + 1) }),
      element('button', { type: 'button', textContent: '✕', title: 'Remove', onclick: () => removeFile(index) }));
    const [up, down, remove] = buttons.children;
    up.setAttribute('aria-label', 'Move ' + shown(file.name) + ' earlier');
    down.setAttribute('aria-label', 'Move ' + shown(file.name) + ' later');
    remove.setAttribute('aria-label', 'Remove ' + shown(file.name));
    const position = element('span', { className: 'position' }, (index + 1) + '.');
    position.setAttribute('aria-hidden', 'true');  // the label says it
    item.append(position, swatch(file), element('span', { className: 'name', title: shown(file.name) }, cut(shown(file.name))), status,
      buttons);
    if (report && report.warnings.length) {
      const warnings = element('ul', { className: 'warnings' });
      for (const w of report.warnings) warnings.append(element('li', {}, 'warning: ' + w));
      item.append(warnings);
    }
    item.addEventListener('keydown', (event) => {
      if (event.target !== item) return;
      if (event.altKey && event.key === 'ArrowUp') moveFile(index, index - 1);
      else if (event.altKey && event.key === 'ArrowDown') moveFile(index, index + 1);
      else if (event.key === 'Delete') removeFile(index);
      else return;
      event.preventDefault();
    });
    item.addEventListener('dragstart', (event) => {
      event.dataTransfer.setData('application/x-tessivar-index', String(index));
      event.dataTransfer.effectAllowed = 'move';
    });
    item.addEventListener('dragover', (event) => {
      if (event.dataTransfer.types.includes('application/x-tessivar-index')) event.preventDefault();
    });
    item.addEventListener('drop', (event) => {
      const from = event.dataTransfer.getData('application/x-tessivar-index');
      if (from === '') return;
      event.preventDefault();
      event.stopPropagation();
      moveFile(Number(from), index);
    });
    list.append(item);
    if (file.name === focusName) item.focus();
  });
  $('order-help').hidden = state.files.length < 2;
}

const SHOWN_NAME = 60;  // characters of a file's name shown, as of a string's

// A name cut after SHOWN_NAME characters; the whole of it goes in a title.
function cut(name) {
  const characters = [...name];
  return characters.length <= SHOWN_NAME ? name : characters.slice(0, SHOWN_NAME).join('') + '…';
}

function fileName(index) {
  return cut(shown(state.files[index].name));
}

// The height of one row of strings, in pixels: rows are one line each, so
// that only those in view need to exist.
function rowHeight() {
  return Math.ceil(2.25 * parseFloat(getComputedStyle(document.documentElement).fontSize));
}

function stringRow(string, block, height) {
  const from = element('td', {}, swatch(state.files[string.from]), ' ' + fileName(string.from));
  const note = element('td');
  if (string.won_over) {
    const button = element('button', { type: 'button', className: 'versions-button',
      textContent: 'won over ' + string.won_over.map(fileName).join(', ') });
    button.setAttribute('aria-label', 'Compare the versions of ' + string.name + ': won over ' +
      string.won_over.map(fileName).join(', '));
    button.onclick = () => askVersions(block, string);
    note.append(button);
  }
  const name = element('td', { className: 'string-name', title: string.name }, string.name);
  const row = element('tr', {}, element('td', {}, String(string.slot)), name, from, note);
  row.style.height = height + 'px';
  row.setAttribute('aria-rowindex', string.row + 2);  // the header is row 1
  if (string.won_over) row.className = 'conflict';
  return row;
}

// A block's strings in a window of ROWS_IN_VIEW rows: only the rows in view
// (and a few either side) are made, however many the block has.
function blockRows(block) {
  const onlyConflicts = $('only-conflicts').checked;
  const rows = [];
  block.strings.forEach((string, slot) => {
    if (!onlyConflicts || string.won_over) rows.push({ ...string, slot, row: rows.length });
  });
  const height = rowHeight();
  const tbody = element('tbody');
  const table = element('table', {},
    element('thead', {}, element('tr', {}, element('th', { scope: 'col' }, 'Slot'), element('th', { scope: 'col' }, 'Name'),
      element('th', { scope: 'col' }, 'From'), element('th', { scope: 'col' }, 'Conflict'))), tbody);
  table.setAttribute('aria-rowcount', rows.length + 1);
  const scroller = element('div', { className: 'rows', tabIndex: 0 }, table);
  scroller.setAttribute('role', 'region');
  scroller.setAttribute('aria-label', 'Strings of block ' + block.block);
  scroller.style.maxHeight = (ROWS_IN_VIEW + 1) * height + 'px';
  const spacer = (rowsHigh) => {
    const filler = element('tr', { className: 'spacer' }, element('td', { colSpan: 4 }));
    filler.style.height = rowsHigh * height + 'px';
    filler.setAttribute('aria-hidden', 'true');
    return filler;
  };
  let drawn = -1;
  const draw = () => {
    const first = Math.max(0, Math.floor(scroller.scrollTop / height) - 4);
    if (first === drawn) return;
    drawn = first;
    const last = Math.min(rows.length, first + ROWS_IN_VIEW + 8);
    const made = [];
    if (first > 0) made.push(spacer(first));
    for (let i = first; i < last; i++) made.push(stringRow(rows[i], block, height));
    if (last < rows.length) made.push(spacer(rows.length - last));
    tbody.replaceChildren(...made);
  };
  scroller.addEventListener('scroll', draw, { passive: true });
  draw();
  return scroller;
}

// A conflict's versions, asked of the worker: it reads them from the files.
function askVersions(block, string) {
  if ($('result').classList.contains('stale')) return;  // the files may have changed
  const key = ++state.versions;
  const panel = document.querySelector('details[data-block="' + block.block + '"] .versions');
  panel.hidden = false;
  panel.dataset.key = key;
  panel.replaceChildren(element('h3', {}, 'Versions of ' + string.name), element('p', {}, 'Reading them…'));
  panel.setAttribute('aria-label', 'Versions of ' + string.name);
  panel.tabIndex = -1;
  panel.focus();
  worker.postMessage({ type: 'versions', key, order: state.order || state.files.map((f) => f.name), block: block.block,
                       name_hex: string.name_hex, encoding: state.encoding });
}

function bytesOf(hex) {
  return Uint8Array.from(hex.match(/../g) || [], (h) => parseInt(h, 16));
}

// One version as a hex dump, 8 bytes a line with their text; the bytes a
// change touches (the offsets in `touched`) are marked.
function dump(bytes, touched) {
  const pre = element('pre', { className: 'dump' });
  const shown = Math.min(bytes.length, SHOWN_BYTES);
  for (let line = 0; line < shown; line += 8) {
    pre.append(line.toString(16).padStart(4, '0') + '  ');
    const text = [];
    for (let i = line; i < line + 8; i++) {
      if (i >= shown) {
        pre.append('   ');
        continue;
      }
      const hex = bytes[i].toString(16).padStart(2, '0');
      const char = bytes[i] >= 0x20 && bytes[i] < 0x7f ? String.fromCharCode(bytes[i]) : '.';
      const differs = touched.has(i);
      pre.append(differs ? element('mark', {}, hex) : hex, ' ');
      text.push(differs ? element('mark', {}, char) : char);
    }
    pre.append(' ', ...text, '\n');
  }
  return pre;
}

function showVersions(key, answer) {
  const panel = document.querySelector('.versions[data-key="' + key + '"]');
  if (!panel) return;  // the view has changed since
  if (answer.fault) {
    panel.replaceChildren(panel.firstElementChild, element('p', { className: 'fault' }, 'The versions cannot be read: ' + answer.fault.message));
    return;
  }
  // Which versions stand is the merge's own answer. Those first, then the
  // ones dropped, latest first.
  const ordered = answer.versions.slice().sort((a, b) => b.stands - a.stands || b.input - a.input || a.string - b.string);
  const winner = ordered[0] && ordered[0].stands && !ordered[0].changes ? ordered[0] : null;
  const dropped = ordered.find((v) => v.changes);
  const copies = (input) => answer.versions.filter((v) => v.input === input).length;
  const mod = (version) => holderOf(version.input);
  const columns = ordered.map((version) => {
    const bytes = bytesOf(version.bytes_hex);
    const role = version.stands ? 'wins' : 'loses';
    const which = copies(version.input) > 1 ? ' (string ' + version.string + ')' : '';
    const cut = bytes.length > SHOWN_BYTES ? ', the first ' + counted(SHOWN_BYTES, 'byte') + ' shown' : '';
    const differs = version.differs === null ? '' : ', ' + counted(version.differs, 'byte') +
      (version.differs === 1 ? ' differs' : ' differ');
    // The bytes a change touches: a dropped version's own, and the winner's
    // against the first version dropped.
    const changes = version.changes || (version === winner && dropped ? dropped.changes : null);
    const touched = new Set();
    for (const run of changes ? changes.runs : []) {
      if (run.kind === 'equal') continue;
      const [at, length] = version.changes ? [run.offset, run.length] : [run.winner_offset, run.winner_length];
      for (let i = at; i < at + length; i++) touched.add(i);
    }
    const whole = version.changes && version.changes.marked_whole
      ? element('p', { className: 'help' }, 'Too different to align: marked whole between what both have at the start and the end.') : '';
    return element('figure', { className: 'version ' + role },
      element('figcaption', {}, swatch(state.files[mod(version)]), ' ' + fileName(mod(version)) + which + ' ' + role +
        ': ' + counted(version.size, 'byte') + differs + cut),
      versionText(version), whole, dump(bytes, touched));
  });
  const legend = element('p', { className: 'help legend' }, 'In a version that lost, ', element('del', {}, 'struck through'),
    ' is what it has and the winning version lacks, and ', element('ins', {}, 'underlined'),
    ' is what the winning version has in its place, aligned as diff aligns lines. The bytes a change touches are marked below.');
  panel.replaceChildren(panel.firstElementChild, legend, element('div', { className: 'sides' }, ...columns));
}

// A version's text after its name, with what changed against the winner
// struck through (its own) and underlined (the winner's in its place).
function versionText(version) {
  const text = element('p', { className: 'version-text' }, '"');
  for (const run of version.text) {
    if (run.kind === 'equal') {
      text.append(run.text);
      continue;
    }
    if (run.text) text.append(element('del', {}, run.text));
    if (run.winner_text) text.append(element('ins', {}, run.winner_text));
  }
  text.append('"');
  return text;
}

function renderResult() {
  const answer = state.answer;
  $('mods-summary').hidden = !state.mods || !state.modResults;
  $('database-choice').hidden = !state.mods || !state.modResults;
  $('result').classList.remove('stale');
  const blocks = $('blocks');
  blocks.replaceChildren();
  const broken = answer ? answer.files.findIndex((f) => !f.ok) : -1;
  const brokenName = broken < 0 ? '' : fileName(holderOf(broken)) + (state.mods ? "'s " + shown(state.database) : '');
  const merge = answer && answer.merge;
  $('save').disabled = !merge;
  $('result').hidden = !merge;
  if (!answer) {
    $('merge-status').textContent = '';
    $('summary').textContent = state.files.length < 2 ? 'Add two or more databases, or mod folders, to merge them.' : '';
    $('save-note').textContent = '';
    return;
  }
  const note = (text, fault) => {
    $('save-note').textContent = text;
    $('save-note').classList.toggle('fault', fault);
  };
  if (broken >= 0) {
    note('Nothing can be saved while ' + brokenName + ' is broken: ' + answer.files[broken].line + '.', true);
  } else if (answer.merge_error) {
    note('These files cannot be merged: ' + answer.merge_error, true);
  } else if (!merge && !state.mods) {
    note('Add another database to merge.', false);
  } else {
    note('', false);
  }
  if (!merge) {
    $('summary').textContent = broken >= 0 ? brokenName + ' is broken.' : '';
    $('merge-status').textContent = broken >= 0 ? brokenName + ' is broken' : answer.merge_error ? 'The files cannot be merged' :
      'Checked ' + counted(answer.files.length, 'file');
    return;
  }
  const total = merge.per_file.reduce((a, b) => a + b, 0);
  $('merge-status').textContent = 'Merged ' + counted(state.files.length, state.mods ? 'mod' : 'file') + ': ' +
    counted(merge.conflicts, 'conflict') + (state.mods ? ', in ' + cut(shown(state.database)) : '');
  $('summary').textContent = 'Strings from each file: ' +
    state.files.map((f, i) => shown(f.name) + ' ' + merge.per_file[i].toLocaleString('en')).join(', ') + '. ' +
    counted(total, 'string') + ' in ' + counted(merge.blocks.length, 'block') + ', ' +
    counted(merge.conflicts, 'conflict') + ', ' + counted(merge.identical_duplicates, 'identical duplicate') +
    ' and ' + counted(merge.nameless_dropped, 'string') + ' without a name dropped' +
    '; the result is ' + counted(merge.bytes, 'byte') + '.';
  if ($('only-conflicts').checked && merge.conflicts === 0) {
    blocks.append(element('p', { className: 'empty' }, 'No conflicts: every name stands in one version only.'));
    return;
  }
  const large = total > ROWS_AT_ONCE;
  for (const block of merge.blocks) {
    const conflicts = block.strings.filter((s) => s.won_over).length;
    if ($('only-conflicts').checked && conflicts === 0) continue;
    const versions = element('div', { className: 'versions', hidden: true });
    versions.setAttribute('role', 'region');
    const details = element('details', { className: 'block', open: !large },
      element('summary', {}, 'Block ' + block.block + ': ' + counted(block.strings.length, 'string') + ', ' + counted(conflicts, 'conflict')));
    details.dataset.block = block.block;
    // The rows are made when the block is first opened.
    const fill = () => {
      if (details.open && details.childElementCount === 1) details.append(blockRows(block), versions);
    };
    details.addEventListener('toggle', fill);
    fill();
    blocks.append(details);
  }
}

const SAVED_NAME = 120;  // characters a name to save keeps, its extension among them

// A name the browser keeps as it is: no folder, no character a file
// system refuses, no control or direction mark, no leading dot, and short
// enough for every system; what is cut keeps the extension.
function savableName(typed, fallback) {
  let name = typed.trim().replace(/[\u0000-\u001f\u007f-\u009f\u061c\u200b-\u200f\u202a-\u202e\u2066-\u2069\ufeff/\\:*?"<>|]/g, '_');
  name = name.replace(/^[.\s]+/, (lead) => '_'.repeat(lead.length)).replace(/[.\s]+$/, '');
  const characters = [...name];
  if (characters.length > SAVED_NAME) {
    const dot = name.lastIndexOf('.');
    const extension = dot > 0 && name.length - dot <= 10 ? [...name.slice(dot)] : [];
    name = characters.slice(0, SAVED_NAME - extension.length).join('') + extension.join('');
  }
  return name === '' ? fallback : name;
}

// The name typed in the field `id` as it will be saved, shown there.
function nameTyped(id, fallback) {
  const name = savableName($(id).value, fallback);
  $(id).value = name;
  return name;
}

// Downloads what the worker made ({parts, size}) under `name`, and says so
// in the note `noteId`: as asked of the browser, which never says whether
// it saved.
function download(made, name, noteId) {
  const url = URL.createObjectURL(new Blob(made.parts, { type: 'application/octet-stream' }));
  const link = element('a', { href: url, download: name });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
  $(noteId).textContent = 'Your browser was asked to save ' + name + ': ' + counted(made.size, 'byte') + '.';
  $(noteId).classList.remove('fault');
  announce('Your browser was asked to save ' + name);
}

function save(event) {
  event.preventDefault();
  if (state.merged) download(state.merged, nameTyped('save-name', 'merged.sdb'), 'save-note');
}

// --- Making a mod: the original and the modified database, and the delta.

// Where the worker keeps the two: no dropped file's name holds a '/'.
const MOD_KEYS = { original: '/mod/original', modified: '/mod/modified' };
const mod = {
  original: null,  // the file names, as chosen
  modified: null,
  asked: 0,        // the id of the last question
  made: null,      // the mod's bytes: {parts, size}
};

async function chooseModFile(which, fileList) {
  const file = fileList && fileList[0];
  if (!file) return;
  const readable = await droppedFile(file);
  if (!readable) {
    $('mod-note').textContent = 'Could not read "' + shown(file.name) + '" (a folder, or a file that cannot be opened).';
    $('mod-note').classList.add('fault');
    return;
  }
  worker.postMessage({ type: 'add', name: MOD_KEYS[which], ...readable }, [readable.head, readable.tail]);
  mod[which] = file.name;
  $('mod-' + which + '-name').textContent = shown(file.name);
  announce(shown(file.name) + ' is the ' + which + ' database');
  askDelta();
}

function askDelta() {
  mod.made = null;
  $('mod-save').disabled = true;
  $('mod-blocks').replaceChildren();
  $('mod-cannot-list').replaceChildren();
  $('mod-cannot').hidden = true;
  $('mod-note').textContent = '';
  $('mod-note').classList.remove('fault');
  if (!mod.original || !mod.modified) {
    $('mod-summary').textContent = 'Give the ' + (mod.original ? 'modified' : 'original') + ' database too.';
    return;
  }
  $('mod-summary').textContent = 'Making the mod…';
  worker.postMessage({ type: 'delta', id: ++mod.asked, original: MOD_KEYS.original, modified: MOD_KEYS.modified,
                       originalShown: mod.original, modifiedShown: mod.modified, encoding: state.encoding });
}

function showDelta(message) {
  if (message.id !== mod.asked) return;  // an older question
  if (message.type === 'error') {
    $('mod-summary').textContent = 'Something went wrong: ' + failureText(message) + '. Choose a file again to try again.';
    return;
  }
  const { delta, fault_line: faultLine } = message.answer;
  if (!delta) {
    $('mod-summary').textContent = 'No mod can be made: ' + faultLine;
    return;
  }
  mod.made = { parts: message.mod, size: message.mod.reduce((n, part) => n + part.byteLength, 0) };
  $('mod-summary').textContent = 'The mod holds ' + delta.line + ' (' + counted(mod.made.size, 'byte') + ').';
  $('mod-blocks').replaceChildren(...delta.block_lines.map((line) => element('li', {}, line[0].toUpperCase() + line.slice(1))));
  $('mod-cannot-list').replaceChildren(...delta.cannot_say.map((u) => element('li', {}, u.message)));
  $('mod-cannot').hidden = delta.cannot_say.length === 0;
  $('mod-save').disabled = false;
}

function saveMod(event) {
  event.preventDefault();
  if (mod.made) download(mod.made, nameTyped('mod-save-name', 'mod.sdb'), 'mod-note');
}

for (const which of ['original', 'modified']) {
  const input = $('mod-' + which);
  input.addEventListener('change', () => {
    chooseModFile(which, input.files);
    input.value = '';
  });
  const zone = $('mod-' + which + '-drop');
  zone.addEventListener('dragover', (event) => {
    if (!event.dataTransfer.types.includes('Files')) return;
    event.preventDefault();
    event.stopPropagation();
    zone.classList.add('dragging');
  });
  zone.addEventListener('dragleave', () => zone.classList.remove('dragging'));
  // A file dropped here is this database, not one of the load order.
  zone.addEventListener('drop', (event) => {
    if (!event.dataTransfer.files.length) return;
    event.preventDefault();
    event.stopPropagation();
    zone.classList.remove('dragging');
    chooseModFile(which, event.dataTransfer.files);
  });
}
$('mod-form').addEventListener('submit', saveMod);

$('folder-picker').addEventListener('change', (event) => {
  // One folder chosen: its files carry their paths below its parent.
  const byMod = new Map();
  for (const file of event.target.files) {
    const [mod, ...rest] = file.webkitRelativePath.split('/');
    if (!byMod.has(mod)) byMod.set(mod, []);
    byMod.get(mod).push({ path: rest.join('/'), file });
  }
  if (byMod.size) addMods([...byMod].map(([name, files]) => ({ name, files })));
  event.target.value = '';
});
$('database').addEventListener('change', (event) => {
  state.database = event.target.value;
  showDatabase();
});
$('save-all').addEventListener('click', saveAll);
$('picker').addEventListener('change', (event) => {
  addFiles(event.target.files);
  event.target.value = '';
});
document.addEventListener('dragover', (event) => {
  if (event.dataTransfer.types.includes('Files')) {
    event.preventDefault();
    $('drop').classList.add('dragging');
  }
});
document.addEventListener('dragleave', (event) => {
  if (event.target === document.documentElement || event.target === $('drop')) $('drop').classList.remove('dragging');
});
document.addEventListener('drop', (event) => {
  if (!event.dataTransfer.files.length) return;
  event.preventDefault();
  $('drop').classList.remove('dragging');
  // Entries are to be had only while the event lasts.
  const entries = Array.from(event.dataTransfer.items || [], (item) => (item.webkitGetAsEntry ? item.webkitGetAsEntry() : null));
  dropped(entries, Array.from(event.dataTransfer.files));
});
$('only-conflicts').addEventListener('change', renderResult);
for (const [label, text] of ENCODINGS) $('encoding').append(element('option', { value: label }, text));
state.encoding = rememberedEncoding();
$('encoding').value = state.encoding;
$('encoding').addEventListener('change', (event) => chooseEncoding(event.target.value));
$('save-name').addEventListener('input', () => { state.saveNameEdited = true; });
$('save-form').addEventListener('submit', save);
changed();
