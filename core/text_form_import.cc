// The text form read back into a database, through nlohmann-json's SAX
// interface: no document tree, only the database's own bytes are held.
#include <nlohmann/json.hpp>

#include <array>
#include <iterator>
#include <vector>

#include "core/buffered_writer.h"
#include "core/coding.h"
#include "core/escaped_text.h"
#include "core/text_form.h"

namespace tessivar {

namespace {

// The text, read a byte at a time, with the line and column of the byte
// read last.
struct TextCursor {
  // The first byte is read at once, so current is valid before the parser first dereferences the
  // iterator.
  explicit TextCursor(ByteSource& source) : in(source) { current = in.next(); }
  void advance() {
    // After a newline the column goes back to 0, so the next byte read counts as column 1.
    if (current == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
    current = in.next();
  }
  ByteReader in;
  int current;
  int64_t line = 1, column = 0;
};

// The cursor as the iterator nlohmann-json reads from.
class CursorIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;
  // A null cursor is the end iterator handed to the parser.
  explicit CursorIterator(TextCursor* cursor = nullptr) : cursor_(cursor) {}
  char operator*() const { return static_cast<char>(cursor_->current); }
  CursorIterator& operator++() {
    cursor_->advance();
    return *this;
  }
  CursorIterator operator++(int) {
    CursorIterator before = *this;
    cursor_->advance();
    return before;
  }
  // Only end-ness is compared. Every iterator that is not at the end equals every other one, which
  // is all the parser's begin-versus-end check needs.
  bool operator==(const CursorIterator& other) const { return atEnd() == other.atEnd(); }
  bool operator!=(const CursorIterator& other) const { return !(*this == other); }

 private:
  bool atEnd() const { return cursor_ == nullptr || cursor_->current == kEndOfFile; }
  TextCursor* cursor_;
};

// The database's bytes as they are made, in pieces: held once, never
// copied to grow.
class PieceStore {
 public:
  // Bytes fill the last piece of 1 MiB, and a new piece is started only when it is full. Bytes
  // already stored never move; only the vector of piece pointers grows.
  void put(const uint8_t* data, std::size_t n) {
    while (n != 0) {
      if (pieces_.empty() || used_ == kPiece) {
        pieces_.emplace_back(new uint8_t[kPiece]);
        used_ = 0;
      }
      const std::size_t take = std::min(n, kPiece - used_);
      std::memcpy(pieces_.back().get() + used_, data, take);
      used_ += take;
      data += take;
      n -= take;
      size_ += take;
    }
  }
  // Writes bytes [from, from + n) out.
  void writeTo(BufferedWriter& out, std::size_t from, std::size_t n) const {
    while (n != 0) {
      // The store's offset is split into a piece and a position inside it. For example, from =
      // 1048580 gives piece 1 at 4. Each run ends at most at the end of its piece.
      const std::size_t piece = from / kPiece, at = from % kPiece;
      const std::size_t take = std::min(n, kPiece - at);
      out.put(pieces_[piece].get() + at, take);
      from += take;
      n -= take;
    }
  }
  std::size_t size() const { return size_; }

 private:
  static constexpr std::size_t kPiece = 1 << 20;
  std::vector<std::unique_ptr<uint8_t[]>> pieces_;
  std::size_t used_ = 0;
  std::size_t size_ = 0;
};

// One block header of the text as it is built. Its strings lie in the store from `from` on for
// `bytes` bytes.
struct BlockMade {
  int32_t block = -1;
  std::size_t from = 0;      // its strings in the store
  int64_t bytes = 0;
  int64_t lastString = 0;    // the length of its last string
  int32_t strings = 0;
  std::optional<std::array<uint8_t, 4>> field;  // the size field given
};

// Whether a size field counted down over items of these lengths reads
// exactly all of them: the first that reaches it is the last.
bool readsAll(int32_t size, int64_t total, int64_t last, bool any) {
  // With no items, only a size of zero or below ends at once. Otherwise the size must lie beyond
  // the total of all items but the last, and within the full total. For strings of 10, 20 and 30,
  // sizes 31 to 60 read all three, while 30 would stop after the second.
  if (!any) return size <= 0;
  return total - last < size && size <= total;
}

// Checks the text as nlohmann-json reports it and builds the database's bytes in store_ and its
// block list in blocks_. Nothing is written until write() is called after a parse with no error.
class Reader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  Reader(TextCursor& cursor, DecoderOpener openDecoder) : cursor_(cursor), openDecoder_(openDecoder) {}

  // Where each part of the document is: the context stack's top.
  enum class In { kNothing, kTop, kBlocks, kBlock, kStrings, kString };

  bool null() override { return scalar("null", {}); }
  bool boolean(bool) override { return scalar("a true or false", {}); }
  bool number_integer(number_integer_t n) override { return number(n); }
  bool number_unsigned(number_unsigned_t n) override {
    // Values above 1000 are clamped to 1000 before the signed cast. 1000 still fails both the
    // version check and the Block_ID range check.
    return number(n > 1000 ? int64_t{1000} : static_cast<int64_t>(n));
  }
  bool number_float(number_float_t, const string_t&) override { return scalar("a fraction", {}); }
  bool string(string_t& text) override { return scalar("", &text); }
  bool binary(binary_t&) override { return fail("binary data has no place here"); }

  // The context decides what an object opens: the document, a block in the list of blocks, or a
  // string in the list of strings.
  bool start_object(std::size_t) override {
    const In at = top();
    if (at == In::kNothing) return enter(In::kTop);
    if (at == In::kBlocks) {
      block_ = BlockMade();
      // A block's strings start wherever the store ends when its object opens.
      block_.from = store_.size();
      sawStrings_ = false;
      return enter(In::kBlock);
    }
    if (at == In::kStrings) {
      string_ = StringGiven();
      return enter(In::kString);
    }
    return fail(where() + " takes no object");
  }
  bool end_object() override {
    const In at = top();
    // The context is popped before the end handlers run, so their errors describe the enclosing
    // part.
    stack_.pop_back();
    if (at == In::kString) return endString();
    if (at == In::kBlock) return endBlock();
    if (at == In::kTop) return endDocument();
    return true;
  }
  bool start_array(std::size_t) override {
    const In at = top();
    if (at == In::kTop && key_ == "blocks") {
      // Strings are decoded as their objects close, which needs the decoder that "encoding" opens.
      if (!decoderOpened_) return fail("\"encoding\" must come before \"blocks\"");
      return enter(In::kBlocks);
    }
    if (at == In::kBlock && key_ == "strings") {
      // A second "strings" would reset nothing and would add its strings to the same block, so it
      // is refused.
      if (sawStrings_) return fail("a block has one \"strings\"");
      sawStrings_ = true;
      return enter(In::kStrings);
    }
    return fail(where() + " takes no array");
  }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool key(string_t& name) override {
    key_ = name;
    // Indexed by the In value, so the rows must keep the enum's order: kNothing, kTop, kBlocks,
    // kBlock, kStrings, kString. Rows for lists are empty, since lists hold no keys.
    static const std::array<std::vector<std::string_view>, 6> known = {{
        {},
        {"format", "version", "encoding", "blocks", "database_size", "trailing_bytes"},
        {},
        {"block", "strings", "size"},
        {},
        {"form", "size", "lead", "name", "rest"},
    }};
    const auto& keys = known[static_cast<std::size_t>(top())];
    if (std::find(keys.begin(), keys.end(), std::string_view(name)) == keys.end())
      return fail(where() + " has no field \"" + name + "\"");
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    // "[json.exception.parse_error.101] parse error at line 1, column 5: syntax error ..."
    std::string what = e.what();
    // Everything up to the ": " after "column " is dropped, leaving only the parser's reason. The
    // position comes from the cursor instead.
    if (const std::size_t column = what.find("column "); column != std::string::npos)
      if (const std::size_t colon = what.find(": ", column); colon != std::string::npos) what = what.substr(colon + 2);
    error_ = ImportError{cursor_.line, std::max<int64_t>(cursor_.column, 1), what, {}};
    return false;
  }

  std::optional<ImportError> error() const { return error_; }
  // Writes the database once the whole text is read.
  Status write(OutputFile& file) const;
  TextFormCounts counts;

 private:
  struct StringGiven {
    std::optional<std::string> form, size, lead, name, rest;
  };

  In top() const { return stack_.empty() ? In::kNothing : stack_.back(); }
  bool enter(In in) {
    stack_.push_back(in);
    return true;
  }
  std::string where() const {
    switch (top()) {
      case In::kNothing: return "the document";
      case In::kTop: return "\"" + key_ + "\"";
      case In::kBlocks: return "the list of blocks";
      case In::kBlock: return "a block";
      case In::kStrings: return "the list of strings";
      case In::kString: return "a string";
    }
    return "";
  }
  bool fail(std::string what) {
    // Only the first error is kept; any later failure just returns false.
    if (!error_) error_ = ImportError{cursor_.line, std::max<int64_t>(cursor_.column, 1), std::move(what), {}};
    return false;
  }

  bool number(int64_t n) {
    // Only "version" and "block" take numbers; every other number goes to scalar() and is refused
    // there.
    if (top() == In::kTop && key_ == "version") {
      sawVersion_ = true;
      if (n != kTextFormVersion)
        return fail("this is version " + std::to_string(n) + " of the text form; this sdbtool reads version " +
                    std::to_string(kTextFormVersion));
      return true;
    }
    if (top() == In::kBlock && key_ == "block") {
      if (n < 0 || n >= kBlockCount) return fail("a Block_ID is 0 to 9, not " + std::to_string(n));
      block_.block = static_cast<int32_t>(n);
      return true;
    }
    return scalar("a number", {});
  }

  // A value that is not an object or an array: text where text belongs.
  bool scalar(std::string_view kind, std::string* text) {
    // A null text means the value was not a string, and every field that reaches here takes only
    // text.
    const In at = top();
    if (at == In::kNothing) return fail("the text form is one JSON object");
    if (text == nullptr) return fail("\"" + key_ + "\" cannot be " + std::string(kind));
    if (at == In::kString) {
      // key() has already refused unknown keys in a string, so any key left over is "rest". A
      // repeated key replaces the value given earlier.
      std::optional<std::string>* slot = key_ == "form" ? &string_.form
                                         : key_ == "size" ? &string_.size
                                         : key_ == "lead" ? &string_.lead
                                         : key_ == "name" ? &string_.name
                                                          : &string_.rest;
      *slot = std::move(*text);
      return true;
    }
    if (at == In::kBlock && key_ == "size") return sizeField(*text, block_.field);
    if (at == In::kTop) {
      if (key_ == "format") {
        sawFormat_ = true;
        if (*text != kTextFormName) return fail("\"format\" is \"" + std::string(kTextFormName) + "\", not \"" + *text + "\"");
        return true;
      }
      if (key_ == "encoding") {
        // decoder_ may stay null for kNoEncoding; decoderOpened_ records that the encoding was
        // given, not that a decoder exists.
        if (!openDecoder_(*text, decoder_)) return fail("unknown encoding '" + *text + "'");
        decoderOpened_ = true;
        return true;
      }
      if (key_ == "database_size") return sizeField(*text, databaseField_);
      if (key_ == "trailing_bytes") {
        // An empty hex string yields no bytes but is still kept. endDocument() then counts zero
        // trailing bytes, and write() appends nothing.
        trailing_ = bytesOfHex(*text);
        if (!trailing_) return fail("\"trailing_bytes\" is hex, two digits a byte");
        return true;
      }
    }
    return fail("\"" + key_ + "\" cannot be text");
  }

  bool sizeField(const std::string& text, std::optional<std::array<uint8_t, 4>>& field) {
    std::optional<std::vector<uint8_t>> bytes = bytesOfHex(text);
    // Four bytes are required, written as 8 hex digits; anything else, including bad hex, is
    // refused.
    if (!bytes || bytes->size() != 4) return fail("a block or database size field is 8 hex digits, not '" + text + "'");
    field = std::array<uint8_t, 4>{(*bytes)[0], (*bytes)[1], (*bytes)[2], (*bytes)[3]};
    return true;
  }

  bool endString();
  bool endBlock();
  bool endDocument() {
    // Checked only when the top object closes, so the three fields may come anywhere in it,
    // provided "encoding" comes before "blocks".
    if (!sawFormat_ || !sawVersion_ || !decoderOpened_)
      return fail("the text form names its \"format\", \"version\" and \"encoding\"");
    counts.trailingBytes = trailing_ ? static_cast<int64_t>(trailing_->size()) : 0;
    return true;
  }

  TextCursor& cursor_;
  DecoderOpener openDecoder_;
  std::unique_ptr<NameDecoder> decoder_;
  bool decoderOpened_ = false;
  bool sawFormat_ = false, sawVersion_ = false;
  std::vector<In> stack_;
  std::string key_;
  std::optional<ImportError> error_;

  StringGiven string_;
  BlockMade block_;
  bool sawStrings_ = false;
  std::vector<BlockMade> blocks_;
  std::array<int32_t, kBlockCount> strings_{};  // by Block_ID, over all its headers
  PieceStore store_;
  std::optional<std::array<uint8_t, 4>> databaseField_;
  std::optional<std::vector<uint8_t>> trailing_;
};

bool Reader::endString() {
  // "form", "size" and "rest" may be left out; a missing rest counts as empty.
  if (!string_.lead || !string_.name) return fail("a string needs its \"lead\" and its \"name\"");
  std::optional<std::vector<uint8_t>> lead = bytesOfHex(*string_.lead);
  if (!lead || lead->size() != 2) return fail("\"lead\" is the two lead bytes in hex, not '" + *string_.lead + "'");
  std::string error;
  std::optional<std::string> name = textAsBytes(*string_.name, decoder_.get(), error);
  if (!name) return fail("\"name\": " + error);
  // A zero byte inside the name would end it early on reading, and the rest would start in the
  // wrong place.
  if (name->find('\0') != std::string::npos) return fail("\"name\" holds a 0 byte, which would end it");
  std::optional<std::string> rest = textAsBytes(string_.rest.value_or(""), decoder_.get(), error);
  if (!rest) return fail("\"rest\": " + error);
  if (string_.form && *string_.form != "short" && *string_.form != "long")
    return fail("\"form\" is short or long, not '" + *string_.form + "'");

  // The payload is the 2 lead bytes, the name, its zero byte and the rest. For example, "Fireball"
  // with rest "Burns\0" gives 2 + 8 + 1 + 6 = 17.
  const int64_t n = 2 + static_cast<int64_t>(name->size()) + 1 + static_cast<int64_t>(rest->size());
  const bool shortForm = n <= 127;  // the one form that reads back
  // The whole string is its head plus its payload, and it must fit within one table slot.
  const int64_t length = (shortForm ? kShortPayloadPos : kLongPayloadPos) + n;
  if (length > kSlotSize)
    return fail("the string takes " + std::to_string(length) + " bytes, more than the " + std::to_string(kSlotSize) +
                " a slot holds");
  uint8_t head[kStringHeadSize] = {kStringId};
  std::size_t headSize;
  if (shortForm) {
    // The size byte holds twice the payload, so 17 is stored as 34.
    head[1] = static_cast<uint8_t>(2 * n);
    head[2] = (*lead)[0];
    head[3] = (*lead)[1];
    head[4] = name->empty() ? 0 : static_cast<uint8_t>((*name)[0]);
    // isShortForm judges the form from the lead bytes and the name's first byte. A string that
    // would read back as long is refused rather than written wrong.
    if (!isShortForm(head[2], head[3], head[4]))
      return fail("with an empty name and lead bytes " + *string_.lead +
                  " the string would read back in the long form; lead bytes 00.. or ..02 keep it short");
    headSize = kShortPayloadPos;
  } else {
    encodeSize(static_cast<int32_t>(n), head + 1);
    headSize = kLongPayloadPos;
  }
  // A size field given stands where it still reads this very string.
  if (string_.size && string_.form == std::optional<std::string>(shortForm ? "short" : "long")) {
    std::optional<std::vector<uint8_t>> given = bytesOfHex(*string_.size);
    if (!given || given->size() != (shortForm ? 1u : 4u))
      return fail("\"size\" is the string's size field in hex: 2 digits in the short form, 8 in the long");
    const int32_t size =
        shortForm ? decodeShortForm((*given)[0]) : decodeLongForm((*given)[0], (*given)[1], (*given)[2], (*given)[3]);
    // The given field replaces the computed one only if it decodes to this payload size. In the
    // long form, its last three bytes must also not make isShortForm true, so the string still
    // reads back as written.
    if (size == n && (shortForm || isShortForm((*given)[1], (*given)[2], (*given)[3]) == false))
      std::copy(given->begin(), given->end(), head + 1);
  }
  // Written in file order: head, lead bytes, name, the name's zero byte, rest.
  store_.put(head, headSize);
  store_.put(lead->data(), 2);
  store_.put(reinterpret_cast<const uint8_t*>(name->data()), name->size());
  const uint8_t nul = 0;
  store_.put(&nul, 1);
  store_.put(reinterpret_cast<const uint8_t*>(rest->data()), rest->size());
  block_.bytes += length;
  // lastString is kept for readsAll(), which needs the last string's length.
  block_.lastString = length;
  ++block_.strings;
  ++counts.strings;
  return true;
}

bool Reader::endBlock() {
  if (block_.block < 0) return fail("a block needs its \"block\": its Block_ID");
  // Counted per Block_ID over all its headers, matching the slot limit the export's and the
  // loaders' checks apply.
  int32_t& held = strings_[static_cast<std::size_t>(block_.block)];
  held += block_.strings;
  if (held > kSlotsPerBlock)
    return fail("block " + std::to_string(block_.block) + " would hold " + std::to_string(held) + " strings, more than " +
                std::to_string(kSlotsPerBlock));
  blocks_.push_back(block_);
  ++counts.blocks;
  return true;
}

Status Reader::write(OutputFile& file) const {
  BufferedWriter out(file);
  int64_t total = 0, last = 0;
  for (const BlockMade& b : blocks_) {
    // Each block adds its header to the database's size; last keeps the final block's total for
    // readsAll().
    last = kBlockHeaderSize + b.bytes;
    total += last;
  }
  uint8_t field[4];
  encodeSize(static_cast<int32_t>(total), field);
  // The given database size is kept only if a count-down over the blocks still reads exactly all
  // of them; otherwise the computed size stands.
  if (databaseField_ &&
      readsAll(decodeLongForm((*databaseField_)[0], (*databaseField_)[1], (*databaseField_)[2], (*databaseField_)[3]),
               total, last, !blocks_.empty()))
    std::copy(databaseField_->begin(), databaseField_->end(), field);
  // Written in order: format byte, database size, each block's ID, size field and strings, then
  // the end information and any trailing bytes.
  out.put(kFormatByte);
  out.put(field, 4);
  for (const BlockMade& b : blocks_) {
    encodeSize(static_cast<int32_t>(b.bytes), field);
    // A block's given field is checked in the same way, against its strings, with the last
    // string's length.
    if (b.field && readsAll(decodeLongForm((*b.field)[0], (*b.field)[1], (*b.field)[2], (*b.field)[3]), b.bytes,
                            b.lastString, b.strings != 0))
      std::copy(b.field->begin(), b.field->end(), field);
    out.put(static_cast<uint8_t>(b.block));
    out.put(field, 4);
    store_.writeTo(out, b.from, static_cast<std::size_t>(b.bytes));
  }
  out.put(kEndInformation, kEndInformationSize);
  if (trailing_) out.put(trailing_->data(), trailing_->size());
  out.flush();
  // commit() is not reached if any buffered write failed.
  if (!out.status().ok()) return out.status();
  return file.commit();
}

}  // namespace

std::optional<ImportError> importDatabase(Env& env, const std::string& text, const std::string& db,
                                          DecoderOpener openDecoder, TextFormCounts& counts) {
  counts = TextFormCounts();
  std::unique_ptr<ByteSource> source;
  if (Status opened = env.openInput(text, source); !opened.ok()) {
    Fault f{Fault::Kind::kCannotOpen, text};
    f.reason = opened.reason();
    return ImportError{0, 0, {}, f};
  }
  TextCursor cursor(*source);
  Reader reader(cursor, openDecoder);
  const bool parsed = nlohmann::json::sax_parse(CursorIterator(&cursor), CursorIterator(), &reader);
  // A read failure is checked before the parse result, so it is reported as a fault of the file
  // rather than as whatever the parser made of the text it got.
  if (cursor.in.failed()) {
    Fault f{Fault::Kind::kCannotRead, text};
    f.reason = cursor.in.status().reason();
    return ImportError{0, 0, {}, f};
  }
  if (!parsed || reader.error()) return reader.error();
  counts = reader.counts;
  // The database is created only after the whole text parsed without error, so a text with an
  // error writes nothing.
  std::unique_ptr<OutputFile> file;
  if (Status created = env.createOutput(db, file); !created.ok()) {
    Fault f{Fault::Kind::kCannotCreate, db};
    f.reason = created.reason();
    return ImportError{0, 0, {}, f};
  }
  if (Status written = reader.write(*file); !written.ok()) {
    Fault f{Fault::Kind::kCannotWrite, db};
    f.reason = written.reason();
    return ImportError{0, 0, {}, f};
  }
  return std::nullopt;
}

}  // namespace tessivar
