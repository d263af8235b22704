// The page's worker: holds the dropped files in the WebAssembly core and
// answers each new load order with the checks and the merge, so that the
// page never waits on them. createTessivar comes from the core's module,
// which stands before this text in the same script.
'use strict';

let core = null;
const ready = createTessivar().then((module) => {
  core = module;
});

function withString(text, use) {
  const size = core.lengthBytesUTF8(text) + 1;
  const pointer = core._malloc(size);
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
      const pointer = core._malloc(Math.max(bytes.length, 1));
      core.HEAPU8.set(bytes, pointer);
      withString(message.name, (name) => core._tessivar_add_file(name, pointer, bytes.length));
      core._free(pointer);
      break;
    }
    case 'remove':
      withString(message.name, (name) => core._tessivar_remove_file(name));
      break;
    case 'analyze': {
      postMessage({ type: 'progress', id: message.id, text: 'Checking and merging ' + message.order.length + ' files…' });
      const answer = withString(message.order.join('\n'), (lines) => core.UTF8ToString(core._tessivar_analyze(lines)));
      const data = core._tessivar_merged_data();
      const merged = core.HEAPU8.slice(data, data + core._tessivar_merged_size()).buffer;
      postMessage({ type: 'result', id: message.id, answer: JSON.parse(answer), merged }, [merged]);
      break;
    }
  }
}

// One message at a time, in the order they came.
let queue = Promise.resolve();
onmessage = (event) => {
  queue = queue.then(() => handle(event.data)).catch((error) => {
    postMessage({ type: 'error', text: String(error && error.message ? error.message : error) });
  });
};
