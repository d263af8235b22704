#include "merge/database_reader.h"

#include <algorithm>
#include <memory>

namespace tessivar {

namespace {

class DatabaseReader {
 public:
  DatabaseReader(Run& run, const std::string& path, StringHandler& handler)
      : run_(run), out_(run.out), path_(path), handler_(handler) {}

  int32_t read();

 private:
  int32_t readString(int32_t block, int32_t index, int32_t& consumed);

  int32_t readSizeField() {
    int b0 = in_->next(), b1 = in_->next(), b2 = in_->next(), b3 = in_->next();
    return decodeLongForm(b0, b1, b2, b3);
  }

  // Prints a failure. When the file could not be read, that is the failure,
  // whatever the missing bytes then looked like.
  int32_t fail(int32_t code, std::string_view pattern, std::initializer_list<Console::Arg> args) {
    if (readFailed()) {
      out_.fail("Can't read file %s!\nExit code: 002", {path_});
      return 2;
    }
    out_.fail(pattern, args);
    return code;
  }

  int32_t tooManyStrings(int32_t block) {
    return fail(4, "Too many strings in block %d of file %s!\nExit code: 004\n", {block, path_});
  }

  bool readFailed() const { return readFailed_ || (in_ && in_->failed()); }

  void close() {
    readFailed_ = readFailed();
    in_.reset();
    source_.reset();
  }

  Run& run_;
  Console& out_;
  const std::string& path_;
  StringHandler& handler_;
  std::unique_ptr<ByteSource> source_;
  std::unique_ptr<ByteReader> in_;
  bool readFailed_ = false;
  // For a string whose block is full: room for the longest string that fits
  // a slot, and the five bytes every string takes before its size is known.
  uint8_t string_[kSlotSize];
};

int32_t DatabaseReader::read() {
  out_.progress("Reading file %s...", {path_});
  source_ = run_.env.openInput(path_);
  if (!source_) {
    out_.fail("Can't open file %s!\nExit code: 002", {path_});
    return 2;
  }
  in_ = std::make_unique<ByteReader>(*source_);

  if (in_->next() != kFormatByte) return fail(3, "Wrong format of file %s!\nExit code: 003", {path_});
  out_.progress("OK\n");

  // The counters may end below 0: a string is always read whole, and each
  // loop tests its counter only at its top.
  int32_t databaseLeft = readSizeField();
  out_.progress("DataBase size is %d bytes.\n", {databaseLeft});
  while (databaseLeft > 0) {
    out_.progress("Reading Block...");
    int block = in_->next();
    if (block < 0 || block >= kBlockCount)
      return fail(4, "Block_ID out of range in file %s!\nExit code: 004\n", {path_});
    handler_.blockHeader(block);
    int32_t blockLeft = readSizeField();
    databaseLeft -= kBlockHeaderSize;
    out_.progress("OK ID=%d Size=%d\n", {block, blockLeft});

    for (int32_t index = 0; blockLeft > 0; ++index) {
      int32_t consumed = 0;
      if (int32_t code = readString(block, index, consumed)) return code;
      blockLeft -= consumed;
      databaseLeft -= consumed;
    }
  }

  bool badEnd = false;
  for (uint8_t expected : kEndInformation) badEnd |= in_->next() != expected;
  close();
  if (badEnd) return fail(4, "Bad end information in file %s!\nExit code: 004", {path_});
  out_.progress("File %s closed.\n", {path_});
  return 0;
}

int32_t DatabaseReader::readString(int32_t block, int32_t index, int32_t& consumed) {
  out_.progress("Reading String...");
  if (in_->next() != kStringId)
    return fail(4, "String %d have a bad ID!\nExit code: 004\n", {index});
  // Read straight into the table where the string would go, when its block
  // has room; appending it there then needs no copy.
  uint8_t* bytes = run_.table.freeSpace(block);
  if (bytes == nullptr) bytes = string_;
  bytes[0] = kStringId;
  in_->readInto(bytes + 1, kStringHeadSize - 1);

  StringRecord string{block, index, layoutOf(bytes), bytes, {}};
  if (string.layout.length > kSlotSize)
    return fail(4, "String %d is too long in file %s!\nExit code: 004\n", {index, path_});
  if (!handler_.head(string)) return tooManyStrings(block);

  // A short-form string of size below 3 has taken five bytes all the same;
  // its name position lies past its end, so it is refused just below.
  consumed = std::max(string.layout.length, kStringHeadSize);
  in_->readInto(bytes + kStringHeadSize, static_cast<std::size_t>(consumed - kStringHeadSize));

  // A name that does not end inside its string can be neither compared nor
  // written back whole.
  std::optional<std::string_view> name = nameOf(bytes, string.layout);
  if (!name)
    return fail(4, "String %d has an unterminated name in file %s!\nExit code: 004\n", {index, path_});
  string.name = run_.table.nameOf(*name);
  if (!handler_.body(string)) return tooManyStrings(block);
  return 0;
}

}  // namespace

int32_t readDatabase(Run& run, const std::string& path, StringHandler& handler) {
  DatabaseReader reader(run, path, handler);
  return reader.read();
}

}  // namespace tessivar
