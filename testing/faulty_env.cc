/*
 * Wraps MemoryEnv's files so that tests can make reads fail or throw std::bad_alloc at a chosen
 * byte, hand out bytes a few at a time, refuse positioned reads, refuse to create outputs, or fail
 * writes and commits. openInput chooses between MemoryEnv's own input and a FaultySource.
 * createOutput wraps MemoryEnv's output in a FaultyOutput, which reads the env's settings on every
 * call.
 */
#include "testing/faulty_env.h"

#include <algorithm>
#include <new>
#include <optional>

namespace tessivar::testing {

namespace {

class FaultySource final : public ByteSource {
 public:
  // With a fault, only the first `after` bytes are kept, so the fault goes off when a read finds
  // them used up.
  FaultySource(std::string_view bytes, std::optional<FaultyEnv::InputFault> fault, std::size_t piece, bool inOrder)
      : bytes_(fault ? bytes.substr(0, std::min(bytes.size(), fault->after)) : bytes), fault_(fault), piece_(piece),
        inOrder_(inOrder) {}

  Status read(uint8_t* buf, std::size_t capacity, std::size_t& got) override {
    Status status = bytes_.read(buf, piece_ != 0 ? std::min(capacity, piece_) : capacity, got);
    if (got != 0 || !fault_) return status;
    if (fault_->outOfMemory) throw std::bad_alloc();
    return Status::failure(fault_->reason);
  }
  // What was read in order fails at the same place read anew.
  Status readAt(int64_t offset, uint8_t* buf, std::size_t capacity, std::size_t& got) override {
    if (inOrder_) return ByteSource::readAt(offset, buf, capacity, got);
    Status status = bytes_.readAt(offset, buf, capacity, got);
    // A positioned read fails only when it comes back short, so one that crosses the cut fails
    // just as in-order reads do there. piece_ is not applied here.
    if (got == capacity || !fault_) return status;
    if (fault_->outOfMemory) throw std::bad_alloc();
    return Status::failure(fault_->reason);
  }

 private:
  MemorySource bytes_;
  std::optional<FaultyEnv::InputFault> fault_;
  std::size_t piece_;
  bool inOrder_;
};

class FaultyOutput final : public OutputFile {
 public:
  FaultyOutput(std::unique_ptr<OutputFile> inner, const FaultyEnv& env) : inner_(std::move(inner)), env_(env) {}

  Status write(const uint8_t* data, std::size_t size) override {
    // A write that would pass the limit is refused whole: none of it reaches the inner file and
    // written_ stays as it was. With a limit of 10 and 8 bytes written, a 3-byte write fails and a
    // 2-byte one succeeds.
    if (written_ + size > env_.writeLimit) return Status::failure("No space left on device");
    written_ += size;
    return inner_->write(data, size);
  }
  Status commit() override {
    if (env_.failCommit) return Status::failure("Input/output error");
    return inner_->commit();
  }

 private:
  std::unique_ptr<OutputFile> inner_;
  // This is a reference, so a test may change writeLimit or failCommit after the output is made.
  // The env must outlive the output.
  const FaultyEnv& env_;
  std::size_t written_ = 0;
};

}  // namespace

Status FaultyEnv::openInput(const std::string& path, std::unique_ptr<ByteSource>& input) {
  auto fault = inputFaults.find(path);
  auto file = files.find(path);
  const bool inOrder = inOrderOnly.count(path) != 0;
  // Faults reach only a path that is itself a key of files. A missing path, a link, or a file with
  // nothing to inject goes to MemoryEnv.
  if (file == files.end() || (fault == inputFaults.end() && readPiece == 0 && !inOrder))
    return memory.openInput(path, input);
  input = std::make_unique<FaultySource>(
      file->second, fault == inputFaults.end() ? std::nullopt : std::optional(fault->second), readPiece, inOrder);
  return {};
}

Status FaultyEnv::createOutput(const std::string& path, std::unique_ptr<OutputFile>& output) {
  if (auto refused = refusedOutputs.find(path); refused != refusedOutputs.end())
    return Status::failure(refused->second);
  std::unique_ptr<OutputFile> inner;
  if (Status created = memory.createOutput(path, inner); !created.ok()) return created;
  output = std::make_unique<FaultyOutput>(std::move(inner), *this);
  return {};
}

}  // namespace tessivar::testing
