/*
 * Writes a StringTable out as a database file. OutputWriter first works out every size value from
 * the table. It then writes the format byte and the database size, each present block in order_ as
 * a header followed by its strings in one run, and the end information. Last, it flushes and
 * either commits or only prepares the file. Progress is told before and after each of these steps,
 * and the first write failure or size mismatch ends the writing with a Fault.
 */
#include "core/database_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "core/buffered_writer.h"
#include "core/coding.h"

namespace tessivar {

namespace {

class OutputWriter {
 public:
  OutputWriter(const StringTable& table, Progress& progress, const std::string& path,
               std::span<const int32_t> order = {})
      : table_(table), progress_(progress), path_(path) {
    // An empty order means ascending Block_IDs from 0; a given order is copied as it stands, and
    // absent blocks in it are skipped by write().
    if (order.empty())
      for (int32_t block = 0; block < kBlockCount; ++block) order_.push_back(block);
    else
      order_.assign(order.begin(), order.end());
  }

  std::optional<Fault> write(OutputFile& file, bool commit = true);

 private:
  // Sets each present block's size value and returns the database size
  // value. Both count the bytes that will be written, so the headers always
  // match what follows them.
  int32_t computeSizes() {
    // Each present block adds its header and its strings' bytes, so the database size covers every
    // block header plus every string written.
    int32_t databaseBytes = 0;
    for (int32_t block = 0; block < kBlockCount; ++block) {
      if (!table_.isPresent(block)) continue;
      int32_t bytes = static_cast<int32_t>(table_.blockSize(block));
      blockSizeValues_[block] = sizeValueOf(bytes);
      databaseBytes += kBlockHeaderSize + bytes;
    }
    return sizeValueOf(databaseBytes);
  }

  // Writes a size value and checks that its bytes join back to it.
  bool putSizeValue(int32_t value) {
    uint8_t bytes[4];
    encodeSizeValue(value, bytes);
    writer_->put(bytes, 4);
    // The bytes have already gone to the writer when this check fails; write() then stops with a
    // kInsideCalculation fault instead of going on.
    return joinLongForm(bytes[0], bytes[1], bytes[2], bytes[3]) == value;
  }

  Fault calculationError() const { return Fault{Fault::Kind::kInsideCalculation, path_}; }
  Fault writeError(const Status& status) const {
    Fault f{Fault::Kind::kCannotWrite, path_};
    f.reason = status.reason();
    return f;
  }

  const StringTable& table_;
  Progress& progress_;
  const std::string& path_;
  // Points at the BufferedWriter local to write(), so it is valid only during that call.
  BufferedWriter* writer_ = nullptr;
  // Only present blocks get an entry from computeSizes; the others stay 0 and are never read,
  // since write() skips absent blocks.
  std::array<int32_t, kBlockCount> blockSizeValues_{};
  std::vector<int32_t> order_;  // the Block_IDs in the order they are written
};

std::optional<Fault> OutputWriter::write(OutputFile& file, bool commit) {
  BufferedWriter writer(file);
  writer_ = &writer;

  const int32_t databaseValue = computeSizes();
  progress_.writingFileHeader();
  writer_->put(kFormatByte);
  if (!putSizeValue(databaseValue)) return calculationError();
  // Failure is checked after each header and each run of strings, so nothing more is written once
  // the output has failed.
  if (writer_->failed()) return writeError(writer_->status());
  progress_.fileHeaderWritten(intQuotient(databaseValue, 2));

  for (int32_t block : order_) {
    if (!table_.isPresent(block)) continue;
    progress_.writingBlockHeader();
    writer_->put(static_cast<uint8_t>(block));
    if (!putSizeValue(blockSizeValues_[block])) return calculationError();
    if (writer_->failed()) return writeError(writer_->status());
    progress_.blockHeaderWritten(intQuotient(blockSizeValues_[block], 2));

    // The strings stand in the table as they go out, back to back in slot
    // order: they are written as one run after being listed.
    if (progress_.followsStringsWritten()) {
      // Only slots below firstEmptySlot hold strings, and each one is reported with the size its
      // layout gives.
      for (int32_t s = 0; s < table_.firstEmptySlot(block); ++s)
        progress_.stringWritten(s, layoutOf(table_.slot(block, s)).size);
    }
    writer_->put(table_.blockStrings(block), table_.blockSize(block));
    if (writer_->failed()) return writeError(writer_->status());
  }

  progress_.writingEnd();
  writer_->put(kEndInformation, kEndInformationSize);
  // Flushing before the check makes any failure of the still-buffered bytes show up here, not
  // after the commit.
  writer_->flush();
  if (writer_->failed()) return writeError(writer_->status());
  progress_.endWritten();

  // With commit false, the file is only prepared, and putting it in place is left to the caller.
  if (Status committed = commit ? file.commit() : file.prepare(); !committed.ok()) return writeError(committed);
  return std::nullopt;
}

}  // namespace

std::optional<Fault> writeDatabase(const StringTable& table, OutputFile& file, const std::string& path,
                                   Progress& progress, bool commit) {
  OutputWriter writer(table, progress, path);
  return writer.write(file, commit);
}

std::optional<Fault> writeDatabaseFile(Env& env, const StringTable& table, const std::string& path,
                                       Progress& progress) {
  // An empty span selects the ascending Block_ID order in the OutputWriter constructor.
  return writeDatabaseFile(env, table, path, {}, progress);
}

std::optional<Fault> writeDatabaseFile(Env& env, const StringTable& table, const std::string& path,
                                       std::span<const int32_t> order, Progress& progress) {
  progress.creatingFile(path);
  std::unique_ptr<OutputFile> file;
  if (Status created = env.createOutput(path, file); !created.ok()) {
    Fault f{Fault::Kind::kCannotCreate, path};
    f.reason = created.reason();
    return f;
  }
  progress.fileCreated();
  OutputWriter writer(table, progress, path, order);
  std::optional<Fault> fault = writer.write(*file);
  // fileWritten is reported only when writing and committing both succeeded.
  if (!fault) progress.fileWritten(path);
  return fault;
}

}  // namespace tessivar
