// The page's way into the core, for the worker. The dropped files stay in
// the worker's own memory (Module.files, a Map of name to Uint8Array), out
// of the WebAssembly heap: the core reads each one in chunks when its turn
// comes, and the merge is handed out in chunks to Module.output as it is
// written. The heap then holds the merge's tables and little else, however
// many files there are.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/env.h"
#include "web/page_answer.h"

// clang-format off
EM_JS(double, tessivar_js_file_size, (const char* name), {
  const dropped = Module['files'].get(UTF8ToString(name));
  return dropped === undefined ? -1 : dropped.file.size;
});

// The bytes read, straight from the file dropped, which the worker holds as
// a File with its first and last bytes as they were when dropped: -1 where
// the file has gone from the list, -2 where it changed on disk since (the
// browser refuses to read it, or those bytes differ).
// Each read of the browser's asks another process for the bytes: the
// file is read 32 MiB at a time (fewer, larger asks read faster), the core's smaller
// reads served from that.
EM_JS(double, tessivar_js_read, (const char* name, double offset, uint8_t* buffer, std::size_t capacity), {
  const dropped = Module['files'].get(UTF8ToString(name));
  if (dropped === undefined) return -1;
  let ahead = Module['readAhead'];
  // What was read ahead serves the read, or holds the file's end.
  const covers = ahead && ahead.dropped === dropped && offset >= ahead.offset &&
                 (offset + capacity <= ahead.offset + ahead.bytes.length || ahead.bytes.length < ahead.asked);
  if (!covers) {
    let bytes;
    const asked = Math.max(capacity, 32 << 20);
    try {
      bytes = new Uint8Array(new FileReaderSync().readAsArrayBuffer(dropped.file.slice(offset, offset + asked)));
    } catch (error) {
      Module['readAhead'] = null;
      return -2;
    }
    const same = (kept, at) => {
      const from = Math.max(offset, at), to = Math.min(offset + bytes.length, at + kept.length);
      for (let i = from; i < to; i++) if (bytes[i - offset] !== kept[i - at]) return false;
      return true;
    };
    if (!same(dropped.head, 0) || !same(dropped.tail, dropped.file.size - dropped.tail.length)) {
      Module['readAhead'] = null;
      return -2;
    }
    ahead = Module['readAhead'] = { dropped, offset, bytes, asked };
  }
  const part = ahead.bytes.subarray(offset - ahead.offset, offset - ahead.offset + capacity);
  HEAPU8.set(part, buffer);
  return part.length;
});

// A name's code points as the browser's TextDecoder reads them in `label`
// (windows-1252, shift_jis, ...), up to `capacity`; a byte that begins no
// character there stands as 0x80000000 + its value. The whole name is tried
// first, then character by character where it does not decode whole.
//
// sdbtool reads gbk and shift_jis as the system's CP936 and CP932, and the
// browser as GB18030 and as Shift_JIS with 0x80 alone: what only the
// browser reads (measured code by code against iconv) is taken as bytes
// that do not decode, so that both show the same text for the same bytes.
// That is GB18030's four-byte sequences, its private-use mappings and these
// two-byte codes of its own, and in shift_jis the byte 0x80.
EM_JS(std::size_t, tessivar_js_decode, (const char* label, const uint8_t* bytes, std::size_t size, uint32_t* points, std::size_t capacity), {
  const name = UTF8ToString(label);
  const decoders = Module['decoders'] || (Module['decoders'] = new Map());
  if (!decoders.has(name)) decoders.set(name, new TextDecoder(name, { fatal: true, ignoreBOM: true }));
  const decoder = decoders.get(name);
  const input = HEAPU8.slice(bytes, bytes + size);
  const gbk = decoder.encoding === 'gbk' || decoder.encoding === 'gb18030';
  const onlyGb18030 = [[0xa2e3, 0xa2e3], [0xa3a0, 0xa3a0], [0xa6d9, 0xa6df], [0xa6ec, 0xa6ed], [0xa6f3, 0xa6f3],
                       [0xa8bc, 0xa8bc], [0xa8bf, 0xa8bf], [0xa989, 0xa995], [0xfe50, 0xfe50], [0xfe54, 0xfe6b],
                       [0xfe6d, 0xfe75], [0xfe77, 0xfe7e], [0xfe80, 0xfe90], [0xfe92, 0xfea0]];
  const inSet = (code) => onlyGb18030.some(([low, high]) => code >= low && code <= high);
  // Whether a character read from `part` is one the system's code page reads too.
  const shared = (part, point) => {
    if (gbk) {
      if (part.length > 2 || (point >= 0xe000 && point <= 0xf8ff)) return false;
      return part.length !== 2 || !inSet((part[0] << 8) | part[1]);
    }
    return decoder.encoding !== 'shift_jis' || point !== 0x80;
  };
  const out = [];
  const decoded = (part) => {
    try {
      return decoder.decode(part);
    } catch (error) {
      return null;
    }
  };
  // The whole name, where it holds nothing only the browser reads: a
  // GB18030 four-byte sequence has a digit after a lead byte.
  const careful = gbk ? input.some((b, i) => b >= 0x81 && i + 1 < size && input[i + 1] >= 0x30 && input[i + 1] <= 0x39)
                      : false;
  const whole = careful ? null : decoded(input);
  const read = whole === null ? null : [...whole].map((c) => c.codePointAt(0));
  // Any pair of bytes of GB18030's own, wherever it stands, sends the name
  // the careful way.
  const ownPair = gbk && input.some((b, i) => i + 1 < size && inSet((b << 8) | input[i + 1]));
  if (read !== null && !ownPair && read.every((p) => (gbk ? !(p >= 0xe000 && p <= 0xf8ff) : shared([], p)))) {
    out.push(...read);
  } else {
    for (let at = 0; at < size;) {
      let taken = 0;
      for (let length = 1; length <= (gbk ? 2 : 4) && at + length <= size && !taken; length++) {
        const part = input.subarray(at, at + length);
        const text = decoded(part);
        if (text !== null && [...text].length === 1 && shared(part, text.codePointAt(0))) {
          out.push(text.codePointAt(0));
          taken = length;
        }
      }
      if (!taken) {
        out.push(0x80000000 + input[at]);
        taken = 1;
      }
      at += taken;
    }
  }
  const count = Math.min(out.length, capacity);
  for (let i = 0; i < count; i++) HEAPU32[(points >> 2) + i] = out[i];
  return count;
});

EM_JS(void, tessivar_js_output_begin, (), {
  Module['output'] = [];
});

EM_JS(void, tessivar_js_output_write, (const uint8_t* data, std::size_t size), {
  Module['output'].push(HEAPU8.slice(data, data + size));
});
// clang-format on

namespace {

// Why a file of the list cannot be read: it was taken off the list, or
// the browser refuses to read it since it changed on disk.
constexpr const char* kRemoved = "it is no longer in the list";
constexpr const char* kChanged = "it changed on disk after it was dropped; drop it again";

// A dropped file, read from the worker's memory.
class DroppedFile final : public tessivar::ByteSource {
 public:
  explicit DroppedFile(std::string name) : name_(std::move(name)) {}

  tessivar::Status read(uint8_t* buf, std::size_t capacity, std::size_t& got) override {
    const double read = tessivar_js_read(name_.c_str(), static_cast<double>(offset_), buf, capacity);
    got = read > 0 ? static_cast<std::size_t>(read) : 0;
    offset_ += got;
    if (read < 0) return tessivar::Status::failure(read < -1 ? kChanged : kRemoved);
    return tessivar::Status();
  }

 private:
  std::string name_;
  std::size_t offset_ = 0;
};

// The merge, handed to the worker chunk by chunk; Module.output holds the
// whole of it once committed, and a failed merge leaves nothing there.
class MergeOutput final : public tessivar::OutputFile {
 public:
  tessivar::Status write(const uint8_t* data, std::size_t size) override {
    tessivar_js_output_write(data, size);
    return {};
  }
  tessivar::Status commit() override {
    committed_ = true;
    return {};
  }
  ~MergeOutput() override {
    if (!committed_) tessivar_js_output_begin();
  }

 private:
  bool committed_ = false;
};

// Names read by the browser, in the code page the user chose.
class BrowserDecoder final : public tessivar::NameDecoder {
 public:
  explicit BrowserDecoder(std::string label) : label_(std::move(label)) {}
  std::vector<uint32_t> decode(std::string_view bytes) const override {
    // A byte gives at most one code point in the code pages offered; room
    // for more costs nothing.
    std::vector<uint32_t> points(bytes.size() * 2 + 4);
    points.resize(tessivar_js_decode(label_.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                     points.data(), points.size()));
    return points;
  }

 private:
  std::string label_;
};

std::vector<std::string> orderOf(const uint8_t* list, std::size_t size) {
  std::vector<std::string> order;
  for (std::size_t at = 0; at + 4 <= size;) {
    const std::size_t length = list[at] | (list[at + 1] << 8) | (list[at + 2] << 16) |
                               (static_cast<std::size_t>(list[at + 3]) << 24);
    at += 4;
    if (length > size - at) break;
    order.emplace_back(reinterpret_cast<const char*>(list + at), length);
    at += length;
  }
  return order;
}

class WorkerFiles final : public tessivar::Env {
 public:
  tessivar::Status openInput(const std::string& path, std::unique_ptr<tessivar::ByteSource>& input) override {
    if (tessivar_js_file_size(path.c_str()) < 0) return tessivar::Status::failure(kRemoved);
    input = std::make_unique<DroppedFile>(path);
    return {};
  }
  tessivar::Status createOutput(const std::string& path, std::unique_ptr<tessivar::OutputFile>& output) override {
    if (path != tessivar::web::kMergedPath && path != tessivar::web::kDeltaPath)
      return tessivar::Status::failure("the page saves only the merge or a mod");
    tessivar_js_output_begin();
    output = std::make_unique<MergeOutput>();
    return {};
  }
  // Each file of the list is one of its own, known by its name there.
  tessivar::Status identify(const std::string& path, tessivar::FileIdentity& identity) override {
    if (tessivar_js_file_size(path.c_str()) < 0) return tessivar::Status::failure(kRemoved);
    identity = tessivar::FileIdentity{0, std::hash<std::string>()(path)};
    return {};
  }
};

std::string answer;  // the last one, for the page to read

}  // namespace

extern "C" {

// Answers the load order: `size` bytes holding each name as a 4-byte
// little-endian length and that many bytes of UTF-8, in load order. A list,
// not text to split: any character may stand in a file's name. Names are
// read in `encoding` (a TextDecoder label), or shown as bytes where it is
// empty. Gives back the JSON answer; the merge, if there is one, is in
// Module.output.
EMSCRIPTEN_KEEPALIVE const char* tessivar_analyze(const uint8_t* list, std::size_t size, const char* encoding) {
  const std::vector<std::string> order = orderOf(list, size);
  tessivar_js_output_begin();
  WorkerFiles files;
  const BrowserDecoder decoder(encoding);
  answer = tessivar::web::answerLoadOrder(files, files, order, *encoding ? &decoder : nullptr);
  return answer.c_str();
}

// The mod that turns the list's first file into its second, shown by the
// list's third and fourth names, as JSON (page_answer.h); the mod, if there
// is one, is in Module.output.
EMSCRIPTEN_KEEPALIVE const char* tessivar_delta(const uint8_t* list, std::size_t size, const char* encoding) {
  const std::vector<std::string> names = orderOf(list, size);
  tessivar_js_output_begin();
  WorkerFiles files;
  const BrowserDecoder decoder(encoding);
  answer = names.size() == 4 ? tessivar::web::answerDelta(files, files, {names[0], names[1], names[2], names[3]},
                                                          *encoding ? &decoder : nullptr)
                             : std::string("{\"delta\":null,\"fault\":null}");
  return answer.c_str();
}

// Every version of the name (`name_size` bytes) in a block along the load
// order, as JSON (page_answer.h).
EMSCRIPTEN_KEEPALIVE const char* tessivar_versions(const uint8_t* list, std::size_t size, int32_t block,
                                                   const uint8_t* name, std::size_t name_size, const char* encoding) {
  WorkerFiles files;
  const BrowserDecoder decoder(encoding);
  answer = tessivar::web::versionsOf(files, orderOf(list, size), block,
                                     std::string_view(reinterpret_cast<const char*>(name), name_size),
                                     *encoding ? &decoder : nullptr);
  return answer.c_str();
}

}  // extern "C"
