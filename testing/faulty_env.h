// Files in memory with faults to order: reads that fail part way, writes
// that fail past a limit, a commit that fails; and reads that hand out a
// few bytes at a time. For the tests only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <string>

#include "testing/memory_env.h"

namespace tessivar::testing {

class FaultyEnv final : public Env {
 public:
  FaultyEnv() = default;
  // The same files and faults, held apart.
  FaultyEnv(const FaultyEnv& other)
      : memory(other.memory), writeLimit(other.writeLimit), failCommit(other.failCommit),
        inputFaults(other.inputFaults), readPiece(other.readPiece), inOrderOnly(other.inOrderOnly),
        refusedOutputs(other.refusedOutputs) {}
  FaultyEnv& operator=(const FaultyEnv&) = delete;

  MemoryEnv memory;
  std::map<std::string, std::string>& files = memory.files;

  // Fail the output's write once this many bytes have been written.
  std::size_t writeLimit = SIZE_MAX;
  bool failCommit = false;
  // Reading the file at a path fails once `after` bytes of it have been
  // handed out: with a read error, or finding no memory.
  struct InputFault {
    std::size_t after;
    bool outOfMemory = false;
    const char* reason = "Input/output error";
  };
  std::map<std::string, InputFault> inputFaults;
  // Each read hands out at most this many bytes, as a pipe may: every
  // string then lies across the reader's chunks. 0: as many as asked.
  std::size_t readPiece = 0;
  // Inputs read only in order, as a pipe is: reading at an offset fails.
  std::set<std::string> inOrderOnly;
  // Outputs that cannot be created, with the system's reason.
  std::map<std::string, std::string> refusedOutputs;

  Status openInput(const std::string& path, std::unique_ptr<ByteSource>& input) override;
  Status createOutput(const std::string& path, std::unique_ptr<OutputFile>& output) override;
  Status identify(const std::string& path, FileIdentity& identity) override { return memory.identify(path, identity); }
  bool isFolder(const std::string& path) override { return memory.isFolder(path); }
  Status listFolder(const std::string& path, std::vector<FolderEntry>& entries) override {
    return memory.listFolder(path, entries);
  }
  Status makeFolders(const std::string& path) override { return memory.makeFolders(path); }
};

}  // namespace tessivar::testing
