// Files held in memory, by path, with faults to order: for the tests, the
// fuzzer and the tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/env.h"

namespace tessivar {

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
