// The text form, written as the database is read.
#include <array>
#include <cstring>

#include "core/buffered_writer.h"
#include "core/coding.h"
#include "core/database_reader.h"
#include "core/escaped_text.h"
#include "core/json_writer.h"
#include "core/messages.h"
#include "core/text_form.h"

namespace tessivar {

namespace {

// The bytes in hex, as the text form keeps them.
std::string hex(const uint8_t* bytes, std::size_t n) { return hexOf({reinterpret_cast<const char*>(bytes), n}); }

class Exporter final : public DatabaseVisitor {
 public:
  Exporter(BufferedWriter& out, const NameDecoder* decoder, TextFormCounts& counts)
      : out_(out), decoder_(decoder), counts_(counts) {}

  bool followsStringStarts() const override { return false; }
  // field_ holds the raw bytes of the size field read last. databaseSize() and blockHeader() copy
  // it as their own field, so each relies on sizeField() having come just before it. That lets a
  // field that differs from the computed size be written back byte for byte.
  void sizeField(const uint8_t* bytes) override { std::memcpy(field_, bytes, 4); }
  void databaseSize(int32_t) override { std::memcpy(databaseField_, field_, 4); }

  void blockHeader(int32_t block, int32_t, int64_t) override {
    std::memcpy(blockField_, field_, 4);
    // The first block follows the opening bracket of "blocks" directly; every later block is
    // preceded by a comma.
    out_.put(counts_.blocks == 0 ? "\n" : ",\n");
    out_.put("    {\"block\": " + std::to_string(block) + ", \"strings\": [");
    ++counts_.blocks;
    firstString_ = true;
  }

  // As the foreground of a merge: a block holds at most its slots.
  bool head(const StringRecord& s) override { return blockHasRoom(inBlock_[static_cast<std::size_t>(s.block)]); }

  bool body(const StringRecord& s) override {
    // Counted per Block_ID over all its headers, so a Block_ID met again shares the slot limit, as
    // it does in the foreground loader.
    ++inBlock_[static_cast<std::size_t>(s.block)];
    ++counts_.strings;
    const uint8_t* b = s.bytes;
    const StringLayout& l = s.layout;
    std::string line = firstString_ ? "\n      {\"form\": " : ",\n      {\"form\": ";
    firstString_ = false;
    line += l.shortForm ? "\"short\"" : "\"long\"";
    // The short form's one size byte holds twice the size: a payload of 17 bytes is stored as 34.
    // The long form's four bytes are checked by isWrittenSizeField. Only a field other than the
    // computed one gets a "size" entry.
    const bool computed = l.shortForm ? b[1] == 2 * l.size : isWrittenSizeField(b + 1, l.size);
    if (!computed) line += ", \"size\": \"" + hex(b + 1, l.shortForm ? 1 : 4) + "\"";
    const int32_t payload = l.shortForm ? kShortPayloadPos : kLongPayloadPos;
    line += ", \"lead\": \"" + hex(b + payload, 2) + "\", \"name\": ";
    line += jsonQuoted(bytesAsText(s.name, decoder_));
    // The name's terminating zero byte belongs to neither "name" nor "rest", and the importer puts
    // it back. For example, with namePos 5 and the name "Fire", rest starts at 5 + 4 + 1 = 10 and
    // runs to the string's length.
    const std::size_t restPos = static_cast<std::size_t>(l.namePos) + s.name.size() + 1;
    const std::string_view rest(reinterpret_cast<const char*>(b) + restPos, static_cast<std::size_t>(l.length) - restPos);
    line += ", \"rest\": " + jsonQuoted(bytesAsText(rest, decoder_)) + "}";
    out_.put(line);
    return true;
  }

  void blockEnd(int32_t, int32_t, int64_t bytes) override {
    out_.put(firstString_ ? "]" : "\n    ]");
    // The block's field is compared with the bytes its strings actually took, and it is kept as
    // hex only where the two differ.
    if (!isWrittenSizeField(blockField_, bytes)) out_.put(", \"size\": \"" + hex(blockField_, 4) + "\"");
    out_.put("}");
  }

  void endInformation(int64_t, int32_t, int64_t bytes) override {
    // With no block, "]" closes the list right after its "[", giving an empty "blocks".
    out_.put(counts_.blocks == 0 ? "]" : "\n  ]");
    if (!isWrittenSizeField(databaseField_, bytes)) out_.put(",\n  \"database_size\": \"" + hex(databaseField_, 4) + "\"");
  }

  // Only the position and count are noted here, because the JSON of the blocks is still open.
  // writeTrailingBytes reads the bytes again after the whole pass.
  void trailingBytes(int64_t offset, int64_t count) override {
    trailingOffset_ = offset;
    counts_.trailingBytes = count;
  }
  int64_t trailingOffset() const { return trailingOffset_; }

 private:
  BufferedWriter& out_;
  const NameDecoder* decoder_;
  TextFormCounts& counts_;
  uint8_t field_[4] = {};
  uint8_t databaseField_[4] = {};
  uint8_t blockField_[4] = {};
  std::array<int32_t, kBlockCount> inBlock_{};
  bool firstString_ = true;
  int64_t trailingOffset_ = 0;
};

// The bytes after the end information, read again, as hex.
Status writeTrailingBytes(Env& env, const std::string& db, int64_t offset, int64_t count, BufferedWriter& out) {
  std::unique_ptr<ByteSource> source;
  if (Status opened = env.openInput(db, source); !opened.ok()) return opened;
  ByteReader in(*source);
  uint8_t piece[4096];
  // The file is read again from its start, and the bytes before the trailing ones are skipped in
  // pieces of at most 4096 bytes.
  for (int64_t skip = offset; skip > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<int64_t>(skip, sizeof piece));
    in.readInto(piece, n);
    skip -= static_cast<int64_t>(n);
  }
  out.put(",\n  \"trailing_bytes\": \"");
  // A count that is not a multiple of 4096 ends with a shorter last piece: 5000 bytes are read as
  // 4096 and then 904.
  for (int64_t left = count; left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<int64_t>(left, sizeof piece));
    in.readInto(piece, n);
    out.put(hex(piece, n));
    left -= static_cast<int64_t>(n);
  }
  out.put("\"");
  // The file changed under us: fewer bytes than the first reading found.
  if (in.failed()) return in.status();
  if (in.pastEnd()) return Status::failure("the file became shorter while it was read");
  return Status();
}

}  // namespace

std::optional<Fault> exportDatabase(Env& env, const std::string& db, const NameDecoder* decoder,
                                    std::string_view encoding, const std::string& out, TextFormCounts& counts) {
  // Reset first, so the counts only describe this run; the Exporter fills them as the reader goes.
  counts = TextFormCounts();
  std::unique_ptr<OutputFile> file;
  if (Status created = env.createOutput(out, file); !created.ok()) {
    Fault f{Fault::Kind::kCannotCreate, out};
    f.reason = created.reason();
    return f;
  }
  BufferedWriter writer(*file);
  // The "blocks" array is left open; the Exporter's callbacks fill it and endInformation() closes
  // it.
  writer.put("{\n  \"format\": " + jsonQuoted(kTextFormName) + ",\n  \"version\": " + std::to_string(kTextFormVersion) +
             ",\n  \"encoding\": " + jsonQuoted(encoding) + ",\n  \"blocks\": [");
  Exporter exporter(writer, decoder, counts);
  // A fault returns before commit(), so the output is never committed.
  if (std::optional<Fault> fault = readDatabase(env, db, exporter)) return fault;
  if (counts.trailingBytes != 0) {
    if (Status read = writeTrailingBytes(env, db, exporter.trailingOffset(), counts.trailingBytes, writer); !read.ok()) {
      Fault f{Fault::Kind::kCannotRead, db};
      f.reason = read.reason();
      return f;
    }
  }
  writer.put("\n}\n");
  writer.flush();
  Status written = writer.status();
  // commit() is only reached when every buffered byte was written without error.
  if (written.ok()) written = file->commit();
  if (!written.ok()) {
    Fault f{Fault::Kind::kCannotWrite, out};
    f.reason = written.reason();
    return f;
  }
  return std::nullopt;
}

}  // namespace tessivar
