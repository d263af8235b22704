// Access to the database files: the machine's file system, or files held
// somewhere else (in memory, in a browser).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
  // Flushes everything to its storage, ready to be put in place: a commit
  // after it has only that left to do. Outputs that must all appear or none
  // are each prepared before any is committed.
  virtual Status prepare() { return {}; }
};

// One entry of a folder: a file or a folder's name, without its path.
struct FolderEntry {
  std::string name;
  bool folder = false;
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

  // Whether path names a folder (links followed).
  virtual bool isFolder(const std::string& /*path*/) { return false; }
  // The entries of the folder at path, in no particular order; or why not.
  virtual Status listFolder(const std::string& /*path*/, std::vector<FolderEntry>& /*entries*/) {
    return Status::failure("Not a directory");
  }
  // Makes the folder at path and every folder above it that is missing.
  virtual Status makeFolders(const std::string& /*path*/) { return Status::failure("Operation not supported"); }
};

}  // namespace tessivar
