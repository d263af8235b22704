// The page's way into the core, for the worker. The dropped files stay in
// the worker's own memory (Module.files, a Map of name to Uint8Array), out
// of the WebAssembly heap: the core reads each one in chunks when its turn
// comes, and the merge is handed out in chunks to Module.output as it is
// written. The heap then holds the merge's tables and little else, however
// many files there are.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/env.h"
#include "web/page_answer.h"

// clang-format off
EM_JS(double, tessivar_js_file_size, (const char* name), {
  const file = Module['files'].get(UTF8ToString(name));
  return file === undefined ? -1 : file.length;
});

EM_JS(std::size_t, tessivar_js_read, (const char* name, double offset, uint8_t* buffer, std::size_t capacity), {
  const file = Module['files'].get(UTF8ToString(name));
  if (file === undefined) return 0;
  const part = file.subarray(offset, offset + capacity);
  HEAPU8.set(part, buffer);
  return part.length;
});

EM_JS(void, tessivar_js_output_begin, (), {
  Module['output'] = [];
});

EM_JS(void, tessivar_js_output_write, (const uint8_t* data, std::size_t size), {
  Module['output'].push(HEAPU8.slice(data, data + size));
});
// clang-format on

namespace {

// A dropped file, read from the worker's memory.
class DroppedFile final : public tessivar::ByteSource {
 public:
  explicit DroppedFile(std::string name) : name_(std::move(name)) {}

  std::ptrdiff_t read(uint8_t* buf, std::size_t capacity) override {
    const std::size_t got = tessivar_js_read(name_.c_str(), static_cast<double>(offset_), buf, capacity);
    offset_ += got;
    return static_cast<std::ptrdiff_t>(got);
  }

 private:
  std::string name_;
  std::size_t offset_ = 0;
};

// The merge, handed to the worker chunk by chunk; Module.output holds the
// whole of it once committed, and a failed merge leaves nothing there.
class MergeOutput final : public tessivar::OutputFile {
 public:
  bool write(const uint8_t* data, std::size_t size) override {
    tessivar_js_output_write(data, size);
    return true;
  }
  bool commit() override {
    committed_ = true;
    return true;
  }
  ~MergeOutput() override {
    if (!committed_) tessivar_js_output_begin();
  }

 private:
  bool committed_ = false;
};

class WorkerFiles final : public tessivar::Env {
 public:
  std::unique_ptr<tessivar::ByteSource> openInput(const std::string& path) override {
    if (tessivar_js_file_size(path.c_str()) < 0) return nullptr;
    return std::make_unique<DroppedFile>(path);
  }
  std::unique_ptr<tessivar::OutputFile> createOutput(const std::string& path) override {
    if (path != tessivar::web::kMergedPath) return nullptr;
    tessivar_js_output_begin();
    return std::make_unique<MergeOutput>();
  }
};

std::string answer;  // the last one, for the page to read

}  // namespace

extern "C" {

// Answers the load order: `size` bytes holding each name as a 4-byte
// little-endian length and that many bytes of UTF-8, in load order. A list,
// not text to split: any character may stand in a file's name. Gives back
// the JSON answer; the merge, if there is one, is in Module.output.
EMSCRIPTEN_KEEPALIVE const char* tessivar_analyze(const uint8_t* list, std::size_t size) {
  std::vector<std::string> order;
  for (std::size_t at = 0; at + 4 <= size;) {
    const std::size_t length = list[at] | (list[at + 1] << 8) | (list[at + 2] << 16) |
                               (static_cast<std::size_t>(list[at + 3]) << 24);
    at += 4;
    if (length > size - at) break;
    order.emplace_back(reinterpret_cast<const char*>(list + at), length);
    at += length;
  }
  tessivar_js_output_begin();
  WorkerFiles files;
  answer = tessivar::web::answerLoadOrder(files, files, order);
  return answer.c_str();
}

}  // extern "C"
