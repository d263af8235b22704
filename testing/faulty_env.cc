#include "testing/faulty_env.h"

#include <algorithm>
#include <new>
#include <optional>

namespace tessivar::testing {

namespace {

class FaultySource final : public ByteSource {
 public:
  FaultySource(std::string_view bytes, std::optional<FaultyEnv::InputFault> fault, std::size_t piece)
      : bytes_(fault ? bytes.substr(0, std::min(bytes.size(), fault->after)) : bytes), fault_(fault), piece_(piece) {}

  std::ptrdiff_t read(uint8_t* buf, std::size_t capacity) override {
    std::ptrdiff_t got = bytes_.read(buf, piece_ != 0 ? std::min(capacity, piece_) : capacity);
    if (got != 0 || !fault_) return got;
    if (fault_->outOfMemory) throw std::bad_alloc();
    return -1;
  }

 private:
  MemorySource bytes_;
  std::optional<FaultyEnv::InputFault> fault_;
  std::size_t piece_;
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
  reason_.clear();  // a missing file has no reason of a system's
  auto fault = inputFaults.find(path);
  auto file = files.find(path);
  if (file == files.end() || (fault == inputFaults.end() && readPiece == 0)) return memory.openInput(path);
  return std::make_unique<FaultySource>(
      file->second, fault == inputFaults.end() ? std::nullopt : std::optional(fault->second), readPiece);
}

std::unique_ptr<OutputFile> FaultyEnv::createOutput(const std::string& path) {
  reason_.clear();
  if (auto refused = refusedOutputs.find(path); refused != refusedOutputs.end()) {
    reason_ = refused->second;
    return nullptr;
  }
  std::unique_ptr<OutputFile> inner = memory.createOutput(path);
  if (!inner) return nullptr;
  return std::make_unique<FaultyOutput>(std::move(inner), *this);
}

}  // namespace tessivar::testing
