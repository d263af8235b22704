// Access to the database files: the machine's file system, or files held
// somewhere else (in memory, in a browser).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/byte_source.h"
#include "core/status.h"

namespace tessivar {

// A database being written. Nothing becomes visible under its path before
// commit() succeeds; dropping an uncommitted file leaves the path as it was
// (where the path names a device or a pipe, the bytes go there directly).
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // A failure makes the file useless; it is then dropped.
  virtual Status write(const uint8_t* data, std::size_t size) = 0;
  // Flushes everything to its storage and puts the file in place.
  virtual Status commit() = 0;
};

// Which file a path leads to, whatever it is called: two paths name the
// same file when their identities are equal (a link and its target, ./a
// and a).
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

class Env {
 public:
  virtual ~Env() = default;
  // The file at path, for reading (a directory cannot be), in `input`;
  // or why not.
  virtual Status openInput(const std::string& path, std::unique_ptr<ByteSource>& input) = 0;
  // A new file for the path, in `output`; or why none can be created.
  virtual Status createOutput(const std::string& path, std::unique_ptr<OutputFile>& output) = 0;
  // The identity of the file at path, as the system knows it; or why not
  // (no file there).
  virtual Status identify(const std::string& path, FileIdentity& identity) = 0;
};

}  // namespace tessivar
