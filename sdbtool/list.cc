// sdbtool list: what a database holds, streamed as it is read.
#include <algorithm>

#include "core/database_reader.h"
#include "core/messages.h"
#include "sdbtool/commands.h"

namespace tessivar::sdbtool {

using namespace std::literals;

namespace {

// Base of both listing forms. readDatabase drives the visitor callbacks, and listCommand then
// calls finish exactly once, with the fault if there was one and the exit code.
class Lister : public DatabaseVisitor {
 public:
  explicit Lister(Command& c) : c_(c) {}
  virtual void finish(const std::optional<Fault>& fault, int code) = 0;

 protected:
  // With no --block given, every block is shown.
  bool shown(int32_t block) const { return !c_.block || *c_.block == block; }
  bool shown(const StringRecord& s) const {
    // The name filter is a substring match against the string's name.
    return shown(s.block) && (!c_.name || s.name.find(*c_.name) != std::string_view::npos);
  }

  Command& c_;
  // Counts every string of the current block, shown or not, and is reset in blockHeader. So the
  // count given at a block's end covers the whole block.
  int32_t strings_ = 0;  // in the block being read
};

class TextLister final : public Lister {
 public:
  using Lister::Lister;

  void databaseSize(int32_t size) override {
    c_.print("file header: database size field " + std::to_string(size) + " bytes\n");
  }
  void blockHeader(int32_t block, int32_t size, int64_t offset) override {
    strings_ = 0;
    if (!shown(block)) return;
    c_.print("block " + std::to_string(block) + " at offset " + std::to_string(offset) + ": size field " +
             std::to_string(size) + " bytes\n");
  }
  // A line a string: tens of thousands of them go out in large pieces.
  bool body(const StringRecord& s) override {
    ++strings_;
    if (!shown(s)) return true;
    // Prints the buffered lines once they reach 64 KiB, so large blocks go out in a few big
    // writes.
    if (lines_.size() >= (64 << 10)) flush();
    // The stack buffer holds the fixed text plus a name of up to kShownNameLength characters.
    // Longer names, and names needing a decoder, go to lines_ through appendQuotedName instead.
    char line[128 + kShownNameLength];
    char* p = line;
    auto put = [&](std::string_view text) { p = std::copy(text.begin(), text.end(), p); };
    put("  string "sv);
    p = writeNumber(p, s.index);
    put(" at offset "sv);
    p = writeNumber(p, s.offset);
    put(": size "sv);
    p = writeNumber(p, s.layout.size);
    put(s.layout.shortForm ? ", short form, name "sv : ", long form, name "sv);
    // Copies the name directly between quotes only when there is no decoder, the name is short
    // enough, and shownAsIs accepts it.
    if (c_.decoder == nullptr && s.name.size() <= kShownNameLength && shownAsIs(s.name)) {
      *p++ = '"';
      put(s.name);
      *p++ = '"';
      lines_.append(line, static_cast<std::size_t>(p - line));
    } else {
      lines_.append(line, static_cast<std::size_t>(p - line));
      appendQuotedName(lines_, s.name, c_.decoder);
    }
    if (s.cut) lines_ += ", cut: the file ends inside it"sv;
    lines_ += '\n';
    return true;
  }
  void blockEnd(int32_t block, int32_t, int64_t bytes) override {
    // Flushes even for hidden blocks, so each block summary follows that block's own string lines.
    flush();
    if (!shown(block)) return;
    c_.print("block " + std::to_string(block) + ": " + counted(strings_, "string") + ", " + counted(bytes, "byte") +
             "\n");
  }
  void endInformation(int64_t offset, int32_t, int64_t bytes) override {
    // Buffered lines go out before the end-information line.
    flush();
    c_.print("end information at offset " + std::to_string(offset) + "; the blocks take " + std::to_string(bytes) +
             " bytes\n");
  }
  void trailingBytes(int64_t offset, int64_t count) override {
    c_.print(counted(count, "byte") + " after the end information, at offset " + std::to_string(offset) + "\n");
  }
  // Prints whatever is still buffered, including lines read before a fault.
  void finish(const std::optional<Fault>&, int) override { flush(); }

 private:
  void flush() {
    c_.print(lines_);
    lines_.clear();
  }
  std::string lines_;  // string lines not yet printed
};

class JsonLister final : public Lister {
 public:
  // Opens the document at construction, so only finish closes it.
  explicit JsonLister(Command& c) : Lister(c), json_(c.out) {
    json_.beginObject();
    writePathFields(json_, c.files[0]);
  }

  void databaseSize(int32_t size) override {
    // Opens the blocks array, and inBlocks_ records it for finish.
    json_.key("database_size_field").value(size).key("blocks").beginArray();
    inBlocks_ = true;
  }
  void blockHeader(int32_t block, int32_t size, int64_t offset) override {
    strings_ = 0;
    // Records whether this block's object was opened, so blockEnd and finish close only what was
    // opened.
    inBlock_ = shown(block);
    if (!inBlock_) return;
    json_.beginObject().key("block").value(block).key("offset").value(offset).key("size_field").value(size);
    json_.key("strings").beginArray();
  }
  bool body(const StringRecord& s) override {
    ++strings_;
    if (!shown(s)) return true;
    json_.beginObject().key("index").value(s.index).key("offset").value(s.offset).key("size").value(s.layout.size);
    json_.key("form").value(s.layout.shortForm ? "short" : "long");
    c_.writeName(json_, s.name);
    json_.key("cut").value(s.cut).endObject();
    return true;
  }
  void blockEnd(int32_t, int32_t, int64_t bytes) override {
    if (!inBlock_) return;
    json_.endArray().key("string_count").value(strings_).key("bytes").value(bytes).endObject();
    inBlock_ = false;
  }
  void endInformation(int64_t offset, int32_t, int64_t bytes) override {
    // Closes the blocks array.
    json_.endArray().key("blocks_bytes").value(bytes).key("end_information_offset").value(offset);
    inBlocks_ = false;
  }
  void trailingBytes(int64_t offset, int64_t count) override {
    trailing_ = true;
    json_.key("trailing").beginObject().key("offset").value(offset).key("bytes").value(count).endObject();
  }
  void finish(const std::optional<Fault>& fault, int code) override {
    // A fault part way: the arrays still open close, so that the document
    // stays whole.
    if (inBlock_) json_.endArray().endObject();
    if (inBlocks_) json_.endArray();
    // The trailing key is always present, and null when there were no trailing bytes.
    if (!trailing_) json_.key("trailing").null();
    json_.key("fault");
    if (fault)
      writeFault(json_, *fault);
    else
      json_.null();
    json_.key("exit_code").value(code).endObject().finish();
  }

 private:
  JsonWriter json_;
  bool inBlocks_ = false;
  bool inBlock_ = false;
  bool trailing_ = false;
};

}  // namespace

int listCommand(Command& c) {
  TextLister text(c);
  std::optional<JsonLister> json;
  // The JSON lister is built only for --json, and the optional keeps it alive until finish.
  Lister& lister = c.json ? static_cast<Lister&>(json.emplace(c)) : text;
  const std::optional<Fault> fault = readDatabase(c.env, c.files[0], lister);
  const int code = fault ? exitCodeOf(*fault) : kOk;
  lister.finish(fault, code);
  // Complains only after finish, so a JSON document is already complete.
  if (fault) c.complain(*fault);
  return code;
}

}  // namespace tessivar::sdbtool
