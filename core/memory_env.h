// Files held in memory, by path: the files the page was given and the one
// it saves, and the files of the tests. The in-memory counterpart of the
// machine's file system.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "core/env.h"

namespace tessivar {

class MemoryEnv final : public Env {
 public:
  // A file must not change while it is being read.
  std::map<std::string, std::string> files;

  std::unique_ptr<ByteSource> openInput(const std::string& path) override;
  // The bytes become the file at path when the output is committed; an
  // empty path cannot be created.
  std::unique_ptr<OutputFile> createOutput(const std::string& path) override;
};

}  // namespace tessivar
