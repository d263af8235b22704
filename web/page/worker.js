// The page's worker: holds the dropped files in the WebAssembly core and
// answers each new load order with the checks and the merge, so that the
// page never waits on them. createTessivar comes from the core's module,
// which stands before this text in the same script.
'use strict';

let core = null;
const ready = createTessivar().then((module) => {
  core = module;
});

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

function withString(text, use) {
  const size = core.lengthBytesUTF8(text) + 1;
  const pointer = allocate(size);
  core.stringToUTF8(text, pointer, size);
  try {
    return use(pointer);
  } finally {
    core._free(pointer);
  }
}

async function handle(message) {
  await ready;
  switch (message.type) {
    case 'add': {
      const bytes = new Uint8Array(message.buffer);
      const pointer = allocate(bytes.length);
      try {
        core.HEAPU8.set(bytes, pointer);
        withString(message.name, (name) => core._tessivar_add_file(name, pointer, bytes.length));
      } finally {
        core._free(pointer);
      }
      break;
    }
    case 'remove':
      withString(message.name, (name) => core._tessivar_remove_file(name));
      break;
    case 'analyze': {
      if (message.id < latestQuestion) break;  // a newer order is waiting: this one is no longer wanted
      postMessage({ type: 'progress', id: message.id, text: 'Checking and merging ' + message.order.length + ' files…' });
      const list = encodedList(message.order);
      const pointer = allocate(list.length);
      let answer;
      try {
        core.HEAPU8.set(list, pointer);
        answer = core.UTF8ToString(core._tessivar_analyze(pointer, list.length));
      } finally {
        core._free(pointer);
      }
      const data = core._tessivar_merged_data();
      const merged = core.HEAPU8.slice(data, data + core._tessivar_merged_size()).buffer;
      postMessage({ type: 'result', id: message.id, answer: JSON.parse(answer), merged }, [merged]);
      break;
    }
  }
}

// One message at a time, in the order they came; a question that a newer
// one has replaced before its turn is dropped.
let queue = Promise.resolve();
let latestQuestion = 0;
onmessage = (event) => {
  if (event.data && event.data.type === 'analyze') latestQuestion = Math.max(latestQuestion, event.data.id);
  queue = queue.then(() => handle(event.data)).catch((error) => {
    postMessage({ type: 'error', id: event.data && event.data.id, text: String(error && error.message ? error.message : error) });
  });
};
