// What the passes of a run report as they go, step by step, for a front end
// to show. Every call has a default that does nothing; noProgress() is a
// Progress that shows nothing, for callers that want no steps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessivar {

class Progress {
 public:
  virtual ~Progress() = default;

  // Reading an input database.
  virtual void readingFile(const std::string& /*path*/) {}
  virtual void formatByteRead() {}
  virtual void databaseSize(int32_t /*size*/) {}
  virtual void readingBlock() {}
  virtual void blockRead(int32_t /*block*/, int32_t /*size*/) {}
  virtual void readingString() {}
  // A foreground string's size is known: it will be kept.
  virtual void foregroundStringRead(int32_t /*size*/, int32_t /*index*/) {}
  // A background string's size is known; its fate follows, once it is read
  // whole.
  virtual void backgroundStringRead(int32_t /*size*/, int32_t /*index*/) {}
  virtual void stringAdded(std::string_view /*name*/) {}
  virtual void stringSkipped(std::string_view /*name*/) {}
  virtual void fileRead(const std::string& /*path*/) {}

  // Writing the new database.
  virtual void creatingFile(const std::string& /*path*/) {}
  virtual void fileCreated() {}
  virtual void writingFileHeader() {}
  virtual void fileHeaderWritten(int32_t /*databaseSize*/) {}
  virtual void writingBlockHeader() {}
  virtual void blockHeaderWritten(int32_t /*blockSize*/) {}
  // Whether the steps of every string, read or written, are wanted; where
  // they are not, the passes skip them.
  virtual bool followsStrings() const { return false; }
  virtual void stringWritten(int32_t /*slot*/, int32_t /*size*/) {}
  virtual void writingEnd() {}
  virtual void endWritten() {}
  virtual void fileWritten(const std::string& /*path*/) {}
};

Progress& noProgress();

}  // namespace tessivar
