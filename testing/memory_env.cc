#include "testing/memory_env.h"

#include <algorithm>
#include <new>

namespace tessivar {

namespace {

class FaultySource final : public ByteSource {
 public:
  FaultySource(std::string_view bytes, MemoryEnv::InputFault fault)
      : bytes_(bytes.substr(0, std::min(bytes.size(), fault.after))), fault_(fault) {}

  std::ptrdiff_t read(uint8_t* buf, std::size_t capacity) override {
    std::ptrdiff_t got = bytes_.read(buf, capacity);
    if (got != 0) return got;
    if (fault_.outOfMemory) throw std::bad_alloc();
    return -1;
  }

 private:
  MemorySource bytes_;
  MemoryEnv::InputFault fault_;
};

class MemoryOutput final : public OutputFile {
 public:
  MemoryOutput(MemoryEnv& env, std::string path) : env_(env), path_(std::move(path)) {}

  bool write(const uint8_t* data, std::size_t size) override {
    if (bytes_.size() + size > env_.writeLimit) return false;
    bytes_.append(reinterpret_cast<const char*>(data), size);
    return true;
  }

  bool commit() override {
    if (env_.failCommit) return false;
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
  if (it == files.end()) return nullptr;
  auto fault = inputFaults.find(path);
  if (fault != inputFaults.end()) return std::make_unique<FaultySource>(it->second, fault->second);
  return std::make_unique<MemorySource>(it->second);
}

std::unique_ptr<OutputFile> MemoryEnv::createOutput(const std::string& path) {
  if (path.empty()) return nullptr;
  return std::make_unique<MemoryOutput>(*this, path);
}

}  // namespace tessivar
