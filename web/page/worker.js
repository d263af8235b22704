// The page's worker: holds the dropped files and answers each new load
// order with the checks and the merge, so that the page never waits on
// them. The files stay here, outside the WebAssembly heap; the core reads
// each in chunks when its turn comes. createTessivar comes from the core's
// module, which stands before this text in the same script.
'use strict';

// name -> {file, head, tail}: the File, read in slices when the core asks,
// and its first and last bytes when dropped, to tell a file changed since.
const files = new Map();
let core = null;
let ready = null;

// The merge cannot run in this browser at all.
class CannotRun extends Error {}

// The module compiles its embedded WebAssembly at once, from its own bytes:
// it never fetches them, which the policy's connect-src 'none' would refuse.
// After a failure it is made afresh, since a module that aborted (out of
// memory, say) cannot be called again; the files, kept here, stay.
function startCore() {
  core = null;
  // Without WebAssembly the module cannot even start: the page says so.
  if (typeof WebAssembly !== 'object') {
    ready = Promise.reject(new CannotRun());
    ready.catch(() => {});
    return;
  }
  ready = createTessivar().ready.then((module) => {
    core = module;
    core.files = files;
    core.output = [];
  }, () => {
    throw new CannotRun();
  });
}


// A test may hold the next answer back until it lets it go, to change the
// list while the worker is busy.
let held = null;
let letGo = null;
startCore();


// Memory in the module's heap, or an error: a null pointer must never be
// written through.
function allocate(size) {
  const pointer = core._malloc(Math.max(size, 1));
  if (!pointer) throw new Error('not enough memory for ' + size.toLocaleString('en') + ' bytes');
  return pointer;
}

// The load order as the core takes it: each name's UTF-8 bytes after their
// 4-byte length.
function encodedList(names) {
  const parts = names.map((name) => new TextEncoder().encode(name));
  const bytes = new Uint8Array(parts.reduce((n, p) => n + 4 + p.length, 0));
  const view = new DataView(bytes.buffer);
  let at = 0;
  for (const part of parts) {
    view.setUint32(at, part.length, true);
    bytes.set(part, at + 4);
    at += 4 + part.length;
  }
  return bytes;
}

// Calls the core with byte arrays copied into its heap for the call.
function withBytes(arrays, use) {
  const pointers = [];
  try {
    for (const bytes of arrays) {
      const pointer = allocate(bytes.length);
      pointers.push(pointer);
      core.HEAPU8.set(bytes, pointer);
    }
    return use(...pointers);
  } finally {
    for (const pointer of pointers) core._free(pointer);
  }
}

// Asks the core about files by their names, names read in `encoding` (a
// TextDecoder label, or none): its JSON answer, and what it wrote, in the
// chunks it was written in, joined only when saved.
function askCore(question, names, encoding) {
  const list = encodedList(names);
  const label = new TextEncoder().encode((encoding || '') + '\0');
  const answer = JSON.parse(withBytes([list, label], (namesAt, labelAt) =>
    core.UTF8ToString(question(namesAt, list.length, labelAt))));
  const made = core.output.map((chunk) => chunk.buffer);
  core.output = [];
  return { answer, made };
}

async function handle(message) {
  await ready;
  if (held && (message.type === 'analyze' || message.type === 'analyzeMods')) await held;
  if (message.type === 'test-throw') throw message.value;
  switch (message.type) {
    case 'add':
      files.set(message.name, { file: message.file, head: new Uint8Array(message.head), tail: new Uint8Array(message.tail) });
      break;
    case 'remove':
      files.delete(message.name);
      core.readAhead = null;
      break;
    case 'analyze': {
      if (message.id < latestQuestion) break;  // a newer order is waiting: this one is no longer wanted
      postMessage({ type: 'progress', id: message.id, text: 'Checking and merging ' + message.order.length + ' files…' });
      const { answer, made } = askCore(core._tessivar_analyze, message.order, message.encoding);
      // The heap's size goes with the answer: it never shrinks, so it is the
      // most any merge so far has needed.
      postMessage({ type: 'result', id: message.id, answer, merged: made, heap: core.HEAPU8.length }, made);
      break;
    }
    case 'analyzeMods': {
      if (message.id < latestQuestion) break;
      const results = [];
      const transfer = [];
      for (const database of message.databases) {
        postMessage({ type: 'progress', id: message.id, text: 'Checking and merging ' + database.path + '…' });
        const { answer, made } = askCore(core._tessivar_analyze, database.order, message.encoding);
        // A database one mod holds goes out as it is, once a merge would take it.
        const merged = database.order.length === 1 && answer.files[0].ok
          ? [new FileReaderSync().readAsArrayBuffer(files.get(database.order[0]).file)] : made;
        results.push({ path: database.path, answer, merged });
        transfer.push(...merged);
      }
      postMessage({ type: 'result', id: message.id, mods: results, heap: core.HEAPU8.length }, transfer);
      break;
    }
    case 'delta': {
      const names = [message.original, message.modified, message.originalShown, message.modifiedShown];
      const { answer, made } = askCore(core._tessivar_delta, names, message.encoding);
      postMessage({ type: 'delta', id: message.id, answer, mod: made }, made);
      break;
    }
    case 'versions': {
      const list = encodedList(message.order);
      const name = Uint8Array.from(message.name_hex.match(/../g) || [], (h) => parseInt(h, 16));
      const label = new TextEncoder().encode((message.encoding || '') + '\0');
      const answer = withBytes([list, name, label], (order, namePointer, labelAt) =>
        core.UTF8ToString(core._tessivar_versions(order, list.length, message.block, namePointer, name.length, labelAt)));
      postMessage({ type: 'versions', key: message.key, answer: JSON.parse(answer) });
      break;
    }
  }
}

// One message at a time, in the order they came; a question that a newer
// one has replaced before its turn is dropped.
let queue = Promise.resolve();
let latestQuestion = 0;
onmessage = (event) => {
  if (event.data && event.data.type === 'test-hold') {
    held = new Promise((release) => { letGo = release; });
    return;
  }
  if (event.data && event.data.type === 'test-release') {
    held = null;
    if (letGo) letGo();
    return;
  }
  if (event.data && (event.data.type === 'analyze' || event.data.type === 'analyzeMods')) latestQuestion = Math.max(latestQuestion, event.data.id);
  queue = queue.then(() => handle(event.data)).catch((error) => {
    const question = event.data && event.data.type;
    const id = event.data && event.data.id;
    if (error instanceof CannotRun) {
      postMessage({ type: 'fatal', question, id });
      return;
    }
    startCore();
    // A C++ exception reaches here as a number: in this code only a
    // failed allocation throws one.
    const memory = typeof error === 'number' || (error && /memory/i.test(String(error.message)));
    postMessage({ type: 'error', question, id, memory, text: memory ? '' : String(error && error.message ? error.message : error) });
  });
};
