// What writing a database reports as it goes, step by step, for a front end
// to show. Every call has a default that does nothing; noProgress() is a
// Progress that shows nothing, for callers that want no steps. (What a pass
// reads, it reports through a PassWatcher, table_loaders.h.)
#pragma once

#include <cstdint>
#include <string>

namespace tessivar {

class Progress {
 public:
  virtual ~Progress() = default;

  // Writing the new database.
  virtual void creatingFile(const std::string& /*path*/) {}
  virtual void fileCreated() {}
  virtual void writingFileHeader() {}
  virtual void fileHeaderWritten(int32_t /*databaseSize*/) {}
  virtual void writingBlockHeader() {}
  virtual void blockHeaderWritten(int32_t /*blockSize*/) {}
  // Whether stringWritten is wanted; where it is not, the writer skips the
  // strings' steps.
  virtual bool followsStringsWritten() const { return false; }
  virtual void stringWritten(int32_t /*slot*/, int32_t /*size*/) {}
  virtual void writingEnd() {}
  virtual void endWritten() {}
  virtual void fileWritten(const std::string& /*path*/) {}
};

Progress& noProgress();

}  // namespace tessivar
