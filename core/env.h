// Access to the database files: the machine's file system, or files held
// somewhere else (in memory, in a browser).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/byte_source.h"

namespace tessivar {

// A database being written. Nothing becomes visible under its path before
// commit() succeeds; dropping an uncommitted file leaves the path as it was
// (where the path names a device or a pipe, the bytes go there directly).
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // false on a write error; the file is then useless and is dropped.
  virtual bool write(const uint8_t* data, std::size_t size) = 0;
  // Flushes everything to its storage and puts the file in place.
  virtual bool commit() = 0;
};

class Env {
 public:
  virtual ~Env() = default;
  // null when the path cannot be opened for reading (a directory cannot).
  virtual std::unique_ptr<ByteSource> openInput(const std::string& path) = 0;
  // null when no file can be created at the path.
  virtual std::unique_ptr<OutputFile> createOutput(const std::string& path) = 0;
  // Why the last openInput or createOutput that gave null failed, in the
  // system's own words ("No such file or directory"); empty when unknown.
  virtual std::string failureReason() const { return {}; }
};

}  // namespace tessivar
