// Files held in memory, by path: the in-memory counterpart of the machine's
// file system, for the tests and the fuzzers.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "core/env.h"

namespace tessivar {

class MemoryEnv final : public Env {
 public:
  // A file must not change while it is being read.
  std::map<std::string, std::string> files;

  // A path that holds no file fails, as "No such file or directory".
  Status openInput(const std::string& path, std::unique_ptr<ByteSource>& input) override;
  // The bytes become the file at path when the output is committed; an
  // empty path cannot be created.
  Status createOutput(const std::string& path, std::unique_ptr<OutputFile>& output) override;
  // A file is its path, or the path a link of `links` leads to.
  Status identify(const std::string& path, FileIdentity& identity) override;
  // Paths that lead to another one, as a symbolic link does: read through.
  std::map<std::string, std::string> links;
  // Folders made; a folder is also every path that a file's path is under
  // (folders separated by /).
  std::set<std::string> folders;

  bool isFolder(const std::string& path) override;
  Status listFolder(const std::string& path, std::vector<FolderEntry>& entries) override;
  Status makeFolders(const std::string& path) override;
};

}  // namespace tessivar
