/*
 * Implements the Env calls over MemoryEnv's maps: files by path, links from one path to another,
 * and folders that were made. Outputs gather bytes privately and become a file only when
 * committed. A folder is either made or inferred from file paths under it.
 */
#include "testing/memory_env.h"

namespace tessivar {

namespace {

class MemoryOutput final : public OutputFile {
 public:
  MemoryOutput(MemoryEnv& env, std::string path) : env_(env), path_(std::move(path)) {}

  Status write(const uint8_t* data, std::size_t size) override {
    bytes_.append(reinterpret_cast<const char*>(data), size);
    return {};
  }

  Status commit() override {
    // Replaces any file already at the path; readers see nothing before this.
    env_.files[path_] = std::move(bytes_);
    return {};
  }

 private:
  MemoryEnv& env_;
  std::string path_;
  std::string bytes_;
};

}  // namespace

Status MemoryEnv::identify(const std::string& path, FileIdentity& identity) {
  const auto link = links.find(path);
  // Only one link is followed. The identity hashes the target path, so a link and its target
  // identify alike.
  const std::string& target = link == links.end() ? path : link->second;
  if (files.count(target) == 0) return Status::failure("No such file or directory");
  identity = FileIdentity{0, std::hash<std::string>()(target)};
  return {};
}

Status MemoryEnv::openInput(const std::string& path, std::unique_ptr<ByteSource>& input) {
  const auto link = links.find(path);
  auto it = files.find(link == links.end() ? path : link->second);
  if (it == files.end()) return Status::failure("No such file or directory");
  input = std::make_unique<MemorySource>(it->second);
  return {};
}

bool MemoryEnv::isFolder(const std::string& path) {
  if (folders.count(path) != 0) return true;
  const std::string prefix = path + "/";
  // Keys are sorted, so if any file lies under the prefix, the first key at or after the prefix is
  // one. For files {"a/b"}, isFolder("a") finds "a/b".
  const auto next = files.lower_bound(prefix);
  return next != files.end() && next->first.compare(0, prefix.size(), prefix) == 0;
}

Status MemoryEnv::listFolder(const std::string& path, std::vector<FolderEntry>& entries) {
  if (!isFolder(path)) return Status::failure(files.count(path) ? "Not a directory" : "No such file or directory");
  const std::string prefix = path + "/";
  std::set<std::string> seen;
  auto add = [&](const std::string& below) {
    if (below.compare(0, prefix.size(), prefix) != 0 || below.size() == prefix.size()) return;
    const std::string rest = below.substr(prefix.size());
    const std::size_t slash = rest.find('/');
    const std::string name = rest.substr(0, slash);
    // Each first component below the path is listed once, and is a folder when more path follows
    // or it was made. With files d/x and d/sub/y and folder d/e, listing d gives x, then sub and e
    // as folders.
    if (seen.insert(name).second) entries.push_back(FolderEntry{name, slash != std::string::npos || folders.count(below)});
  };
  for (const auto& [file, bytes] : files) add(file);
  for (const std::string& folder : folders) add(folder);
  return {};
}

Status MemoryEnv::makeFolders(const std::string& path) {
  if (files.count(path) != 0) return Status::failure("File exists");
  // The search starts at 1, so a leading slash adds no empty folder. "a/b/c" adds "a", "a/b" and
  // "a/b/c".
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    folders.insert(path.substr(0, slash));
  folders.insert(path);
  return {};
}

Status MemoryEnv::createOutput(const std::string& path, std::unique_ptr<OutputFile>& output) {
  if (path.empty()) return Status::failure("No such file or directory");
  output = std::make_unique<MemoryOutput>(*this, path);
  return {};
}

}  // namespace tessivar
