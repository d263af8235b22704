/*
 * Serves MemoryEnv's map as files. Reading wraps the stored string in a MemorySource. Writing
 * gathers bytes in a private buffer, and that buffer replaces the map entry only on commit, so an
 * output that is never committed leaves the map unchanged.
 */
#include "core/memory_env.h"

namespace tessivar {

namespace {

class MemoryOutput final : public OutputFile {
 public:
  MemoryOutput(MemoryEnv& env, std::string path) : env_(env), path_(std::move(path)) {}

  bool write(const uint8_t* data, std::size_t size) override {
    bytes_.append(reinterpret_cast<const char*>(data), size);
    return true;
  }

  bool commit() override {
    env_.files[path_] = std::move(bytes_);
    return true;
  }

 private:
  MemoryEnv& env_;
  std::string path_;
  std::string bytes_;
};

}  // namespace

std::unique_ptr<ByteSource> MemoryEnv::openInput(const std::string& path) {
  auto it = files.find(path);
  // An unknown path gives null, not an empty source.
  if (it == files.end()) return nullptr;
  return std::make_unique<MemorySource>(it->second);
}

std::unique_ptr<OutputFile> MemoryEnv::createOutput(const std::string& path) {
  if (path.empty()) return nullptr;
  return std::make_unique<MemoryOutput>(*this, path);
}

}  // namespace tessivar
