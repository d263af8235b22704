#include "testing/faulty_env.h"

#include <algorithm>
#include <new>

namespace tessivar::testing {

namespace {

class FaultySource final : public ByteSource {
 public:
  FaultySource(std::string_view bytes, FaultyEnv::InputFault fault)
      : bytes_(bytes.substr(0, std::min(bytes.size(), fault.after))), fault_(fault) {}

  std::ptrdiff_t read(uint8_t* buf, std::size_t capacity) override {
    std::ptrdiff_t got = bytes_.read(buf, capacity);
    if (got != 0) return got;
    if (fault_.outOfMemory) throw std::bad_alloc();
    return -1;
  }

 private:
  MemorySource bytes_;
  FaultyEnv::InputFault fault_;
};

class FaultyOutput final : public OutputFile {
 public:
  FaultyOutput(std::unique_ptr<OutputFile> inner, const FaultyEnv& env) : inner_(std::move(inner)), env_(env) {}

  bool write(const uint8_t* data, std::size_t size) override {
    if (written_ + size > env_.writeLimit) return false;
    written_ += size;
    return inner_->write(data, size);
  }
  bool commit() override { return !env_.failCommit && inner_->commit(); }

 private:
  std::unique_ptr<OutputFile> inner_;
  const FaultyEnv& env_;
  std::size_t written_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> FaultyEnv::openInput(const std::string& path) {
  auto fault = inputFaults.find(path);
  auto file = files.find(path);
  if (fault == inputFaults.end() || file == files.end()) return memory.openInput(path);
  return std::make_unique<FaultySource>(file->second, fault->second);
}

std::unique_ptr<OutputFile> FaultyEnv::createOutput(const std::string& path) {
  std::unique_ptr<OutputFile> inner = memory.createOutput(path);
  if (!inner) return nullptr;
  return std::make_unique<FaultyOutput>(std::move(inner), *this);
}

}  // namespace tessivar::testing
