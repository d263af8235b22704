#include "core/database_reader.h"

#include <algorithm>
#include <memory>

namespace tessivar {

namespace {

class DatabaseReader {
 public:
  DatabaseReader(const std::string& path, DatabaseVisitor& visitor) : path_(path), visitor_(visitor) {}

  std::optional<Fault> read(Env& env);

 private:
  std::optional<Fault> readString(int32_t block, int32_t index, int32_t& consumed);
  // Finds the name of a string read whole and hands the string on.
  std::optional<Fault> deliverWhole(StringRecord& string) {
    std::optional<std::string_view> name = nameInString(string.bytes, string.layout);
    if (!name) return fault(Fault::Kind::kUnterminatedName, string.offset, string.block, string.index);
    string.name = *name;
    if (!visitor_.body(string)) return fault(Fault::Kind::kTooManyStrings, string.offset, string.block, string.index);
    return std::nullopt;
  }
  // Kept apart, so that the common case stays small.
  __attribute__((noinline)) std::optional<Fault> readStringSlowly(int32_t block, int32_t index, int64_t offset,
                                                                  int32_t& consumed);

  int32_t readSizeField() {
    int b0 = in_->next(), b1 = in_->next(), b2 = in_->next(), b3 = in_->next();
    const uint8_t bytes[4] = {static_cast<uint8_t>(b0), static_cast<uint8_t>(b1), static_cast<uint8_t>(b2),
                              static_cast<uint8_t>(b3)};
    visitor_.sizeField(bytes);
    return decodeLongForm(b0, b1, b2, b3);
  }

  // A fault of the file. When the file could not be read, that is the
  // fault, whatever the missing bytes then looked like.
  Fault fault(Fault::Kind kind, int64_t offset, int32_t block = -1, int32_t string = -1) {
    // Where the reading failed: what came before it was read.
    if (readFailed()) {
      Fault f{Fault::Kind::kCannotRead, path_, -1, -1, in_ ? in_->inputSize() : readEnd_};
      f.reason = in_ ? in_->status().reason() : readFailure_;
      return f;
    }
    Fault f{kind, path_, block, string, offset};
    f.cut = cut_;
    return f;
  }

  // Notes the first item the file ends inside, once its bytes are read.
  void noteCut(Fault::Cut::Item item, int64_t needs, int32_t block = -1, int32_t string = -1) {
    if (cut_ || !in_->pastEnd()) return;
    cut_ = Fault::Cut{in_->inputSize(), item, block, string, needs};
  }

  bool readFailed() const { return readFailed_ || (in_ && in_->failed()); }

  void close() {
    readFailed_ = readFailed();
    if (in_) readFailure_ = in_->status().reason();
    readEnd_ = in_ ? in_->inputSize() : 0;
    in_.reset();
    source_.reset();
  }

  const std::string& path_;
  DatabaseVisitor& visitor_;
  std::unique_ptr<ByteSource> source_;
  std::unique_ptr<ByteReader> in_;
  bool readFailed_ = false;
  std::string readFailure_;  // once closed: why the reading failed
  int64_t readEnd_ = 0;  // once closed: the bytes read
  std::optional<Fault::Cut> cut_;
  bool followsStringStarts_ = true;
  // For a string with nowhere else to go: room for the longest string that
  // fits a slot, and the five bytes every string takes before its size is
  // known.
  uint8_t string_[kSlotSize];
};

std::optional<Fault> DatabaseReader::read(Env& env) {
  if (Status opened = env.openInput(path_, source_); !opened.ok()) {
    Fault f{Fault::Kind::kCannotOpen, path_};
    f.reason = opened.reason();
    return f;
  }
  in_ = std::make_unique<ByteReader>(*source_);
  followsStringStarts_ = visitor_.followsStringStarts();

  if (in_->next() != kFormatByte) return fault(Fault::Kind::kWrongFormat, 0);
  visitor_.formatByteRead();

  // The counters may end below 0: a string is always read whole, and each
  // loop tests its counter only at its top.
  const int32_t databaseSize = readSizeField();
  noteCut(Fault::Cut::Item::kFileHeader, kFileHeaderSize);
  int32_t databaseLeft = databaseSize;
  const int64_t blocksStart = in_->offset();
  visitor_.databaseSize(databaseSize);
  while (databaseLeft > 0) {
    visitor_.blockStarting();
    const int64_t blockOffset = in_->offset();
    int block = in_->next();
    // No block to name: its Block_ID is what is wrong.
    if (!isBlockId(block)) return fault(Fault::Kind::kBlockIdOutOfRange, blockOffset);
    const int32_t blockSize = readSizeField();
    noteCut(Fault::Cut::Item::kBlockHeader, kBlockHeaderSize, block);
    int32_t blockLeft = blockSize;
    databaseLeft -= kBlockHeaderSize;
    visitor_.blockHeader(block, blockSize, blockOffset);

    for (int32_t index = 0; blockLeft > 0; ++index) {
      int32_t consumed = 0;
      if (std::optional<Fault> f = readString(block, index, consumed)) return f;
      blockLeft -= consumed;
      databaseLeft -= consumed;
    }
    visitor_.blockEnd(block, blockSize, in_->offset() - blockOffset - kBlockHeaderSize);
  }

  const int64_t endOffset = in_->offset();
  visitor_.endInformation(endOffset, databaseSize, endOffset - blocksStart);
  bool badEnd = false;
  for (uint8_t expected : kEndInformation) badEnd |= in_->next() != expected;
  noteCut(Fault::Cut::Item::kEndInformation, kEndInformationSize);
  if (badEnd) {
    close();
    return fault(Fault::Kind::kBadEndInformation, endOffset);
  }
  const int64_t trailing = in_->skipToEnd();
  close();
  if (readFailed()) return fault(Fault::Kind::kCannotRead, endOffset);  // read past the end information
  if (trailing != 0) visitor_.trailingBytes(endOffset + static_cast<int64_t>(kEndInformationSize), trailing);
  return std::nullopt;
}

std::optional<Fault> DatabaseReader::readString(int32_t block, int32_t index, int32_t& consumed) {
  if (followsStringStarts_) visitor_.stringStarting();
  const int64_t offset = in_->offset();

  // Most strings lie whole in the chunk at hand: the visitor sees them
  // there, and copies only those it keeps.
  const std::size_t atHand = in_->leftInChunk();
  if (const uint8_t* whole = in_->chunkAtHand(); atHand >= kStringHeadSize && whole[0] == kStringId) {
    const StringLayout layout = layoutOf(whole);
    if (layout.length >= kStringHeadSize && layout.length <= kSlotSize && static_cast<std::size_t>(layout.length) <= atHand) {
      StringRecord string{block, index, offset, layout, whole, {}};
      if (!visitor_.head(string)) return fault(Fault::Kind::kTooManyStrings, offset, block, index);
      in_->skip(static_cast<std::size_t>(layout.length));
      consumed = layout.length;
      return deliverWhole(string);
    }
  }
  return readStringSlowly(block, index, offset, consumed);
}

// A string across chunks, at the end of the file or broken: byte by byte.
std::optional<Fault> DatabaseReader::readStringSlowly(int32_t block, int32_t index, int64_t offset, int32_t& consumed) {
  if (in_->next() != kStringId) return fault(Fault::Kind::kBadStringId, offset, block, index);
  // Read straight to where the visitor keeps the string, when it has room;
  // keeping it there then needs no copy.
  uint8_t* bytes = visitor_.stringSpace(block);
  if (bytes == nullptr) bytes = string_;
  bytes[0] = kStringId;
  in_->readInto(bytes + 1, kStringHeadSize - 1);
  noteCut(Fault::Cut::Item::kString, kStringHeadSize, block, index);  // its size is not known

  StringRecord string{block, index, offset, layoutOf(bytes), bytes, {}};
  if (string.layout.length > kSlotSize) return fault(Fault::Kind::kStringTooLong, offset, block, index);
  if (!visitor_.head(string)) return fault(Fault::Kind::kTooManyStrings, offset, block, index);

  // A short-form string of size below 3 has taken five bytes all the same;
  // its name position lies past its end, so it is refused just below.
  consumed = std::max(string.layout.length, kStringHeadSize);
  in_->readInto(bytes + kStringHeadSize, static_cast<std::size_t>(consumed - kStringHeadSize));
  noteCut(Fault::Cut::Item::kString, consumed, block, index);
  string.cut = cut_ && cut_->item == Fault::Cut::Item::kString && cut_->block == block && cut_->string == index;

  // A name that does not end inside its string can be neither compared nor
  // written back whole.
  return deliverWhole(string);
}

}  // namespace

std::optional<Fault> readDatabase(Env& env, const std::string& path, DatabaseVisitor& visitor) {
  DatabaseReader reader(path, visitor);
  return reader.read(env);
}

}  // namespace tessivar
