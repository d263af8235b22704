// Access to the database files. The tool uses the machine's file system; the
// tests and the fuzzer use MemoryEnv.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "db/byte_source.h"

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
};

// The machine's file system.
Env& defaultEnv();

// Files held in memory, by path.
class MemoryEnv final : public Env {
 public:
  std::map<std::string, std::string> files;
  // Fail the output's write once this many bytes have been written.
  std::size_t writeLimit = SIZE_MAX;
  bool failCommit = false;
  // Reading the file at a path fails once `after` bytes of it have been
  // handed out: with a read error, or finding no memory.
  struct InputFault {
    std::size_t after;
    bool outOfMemory = false;
  };
  std::map<std::string, InputFault> inputFaults;

  std::unique_ptr<ByteSource> openInput(const std::string& path) override;
  std::unique_ptr<OutputFile> createOutput(const std::string& path) override;
};

}  // namespace tessivar
