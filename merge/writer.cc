#include <algorithm>
#include <cstring>
#include <memory>

#include "db/coding.h"
#include "merge/passes.h"

namespace tessivar {

namespace {

// Collects the output in large chunks; the first failed write makes the
// file useless, and failed() says so from then on.
class BufferedWriter {
 public:
  explicit BufferedWriter(OutputFile& file) : file_(file), buffer_(new uint8_t[kCapacity]) {}

  void put(const uint8_t* data, std::size_t size) {
    if (size >= kCapacity) {  // large runs go out directly, without a copy
      flush();
      if (!failed_) failed_ = !file_.write(data, size);
      return;
    }
    while (size != 0) {
      if (used_ == kCapacity) flush();
      std::size_t take = std::min(size, kCapacity - used_);
      std::memcpy(buffer_.get() + used_, data, take);
      used_ += take;
      data += take;
      size -= take;
    }
  }
  void put(uint8_t byte) { put(&byte, 1); }

  void flush() {
    if (!failed_ && used_ != 0) failed_ = !file_.write(buffer_.get(), used_);
    used_ = 0;
  }

  bool failed() const { return failed_; }

 private:
  static constexpr std::size_t kCapacity = 256 * 1024;
  OutputFile& file_;
  std::unique_ptr<uint8_t[]> buffer_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

class OutputWriter {
 public:
  OutputWriter(Run& run, const std::string& path) : run_(run), out_(run.out), path_(path) {}

  int32_t write();

 private:
  // Sets each present block's mark to its block size value and returns the
  // database size value. Both count the bytes that will be written, so the
  // headers always match what follows them.
  int32_t computeSizes() {
    int32_t databaseBytes = 0;
    for (int32_t block = 0; block < kBlockCount; ++block) {
      if (run_.table.blockMarks[block] <= 0) continue;
      int32_t bytes = static_cast<int32_t>(run_.table.blockSize(block));
      run_.table.blockMarks[block] = sizeValueOf(bytes);
      databaseBytes += kBlockHeaderSize + bytes;
    }
    return sizeValueOf(databaseBytes);
  }

  // Writes a size value and checks that its bytes join back to it.
  bool putSizeValue(int32_t value) {
    uint8_t bytes[4];
    encodeSizeValue(value, bytes);
    writer_->put(bytes, 4);
    return joinLongForm(bytes[0], bytes[1], bytes[2], bytes[3]) == value;
  }

  int32_t calculationError() {
    out_.fail("Error in inside calculation!\n");
    return 4;
  }

  int32_t writeError() {
    out_.fail("Can't write file %s!\nExit code: 005\n", {path_});
    return 5;
  }

  Run& run_;
  Console& out_;
  const std::string& path_;
  BufferedWriter* writer_ = nullptr;
};

int32_t OutputWriter::write() {
  out_.progress("Creating file %s...", {path_});
  std::unique_ptr<OutputFile> file = run_.env.createOutput(path_);
  if (!file) {
    out_.fail("Can't create file %s!\nExit code: 005\n", {path_});
    return 5;
  }
  out_.progress("OK\n");
  BufferedWriter writer(*file);
  writer_ = &writer;

  const int32_t databaseValue = computeSizes();
  out_.progress("Writing file header...");
  writer_->put(kFormatByte);
  if (!putSizeValue(databaseValue)) return calculationError();
  if (writer_->failed()) return writeError();
  out_.progress("OK Header size=%d\n", {intQuotient(databaseValue, 2)});

  const StringTable& table = run_.table;
  for (int32_t block = 0; block < kBlockCount; ++block) {
    if (table.blockMarks[block] <= 0) continue;
    out_.progress("Writing block header...");
    writer_->put(static_cast<uint8_t>(block));
    if (!putSizeValue(table.blockMarks[block])) return calculationError();
    if (writer_->failed()) return writeError();
    out_.progress("OK BlockSize=%d\n", {intQuotient(table.blockMarks[block], 2)});

    // The strings stand in the table as they go out, back to back in slot
    // order: they are written as one run after being listed.
    if (out_.infoMode()) {
      for (int32_t s = 0; s < table.firstEmptySlot(block); ++s) {
        out_.progress("Writing string %d...", {s});
        out_.progress("OK Size=%d\n", {layoutOf(table.slot(block, s)).size});
      }
    }
    writer_->put(table.blockStrings(block), table.blockSize(block));
    if (writer_->failed()) return writeError();
  }

  out_.progress("Writing end of file...");
  writer_->put(kEndInformation, kEndInformationSize);
  writer_->flush();
  if (writer_->failed()) return writeError();
  out_.progress("OK\n");

  if (!file->commit()) return writeError();
  out_.progress("File %s closed.\n", {path_});
  return 0;
}

}  // namespace

int32_t writeOutput(Run& run, const std::string& path) {
  OutputWriter writer(run, path);
  return writer.write();
}

}  // namespace tessivar
