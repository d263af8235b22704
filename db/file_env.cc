// The machine's files, through the operations of platform_files.h. An output is
// written to a temporary file beside its target and put in its place only
// when complete and on disk, so a failed or killed run leaves the target as
// it was, even when it is one of the inputs.
#include "db/env.h"
#include "db/platform_files.h"

namespace tessivar {

namespace {

class FileSource final : public ByteSource {
 public:
  explicit FileSource(int fd) : fd_(fd) {}
  ~FileSource() override { platform::closeFile(fd_); }
  std::ptrdiff_t read(uint8_t* buf, std::size_t capacity) override { return platform::readSome(fd_, buf, capacity); }

 private:
  int fd_;
};

// A device or a pipe named as the output: written in place.
class InPlaceOutput final : public OutputFile {
 public:
  explicit InPlaceOutput(int fd) : fd_(fd) {}
  ~InPlaceOutput() override {
    if (fd_ >= 0) platform::closeFile(fd_);
  }
  bool write(const uint8_t* data, std::size_t size) override { return platform::writeAll(fd_, data, size); }
  bool commit() override {
    int fd = fd_;
    fd_ = -1;
    return platform::closeFile(fd);
  }

 private:
  int fd_;
};

class ReplacingOutput final : public OutputFile {
 public:
  explicit ReplacingOutput(platform::OutputPlan plan) : plan_(std::move(plan)) {}

  ~ReplacingOutput() override {
    if (plan_.fd >= 0) platform::closeFile(plan_.fd);
    if (!committed_) platform::removeFile(plan_.tempPath);
  }

  bool write(const uint8_t* data, std::size_t size) override {
    if (!platform::writeAll(plan_.fd, data, size)) return false;
    // Start putting these bytes on disk now, so that the sync at the end
    // has less left to wait for.
    platform::startWriteBack(plan_.fd, written_, size);
    written_ += size;
    return true;
  }

  bool commit() override {
    if (!platform::syncFile(plan_.fd)) return false;
    int fd = plan_.fd;
    plan_.fd = -1;
    if (!platform::closeFile(fd)) return false;
    committed_ = platform::replaceFile(plan_.tempPath, plan_.target);
    return committed_;
  }

 private:
  platform::OutputPlan plan_;
  std::size_t written_ = 0;
  bool committed_ = false;
};

class FileEnv final : public Env {
 public:
  std::unique_ptr<ByteSource> openInput(const std::string& path) override {
    int fd = platform::openForReading(path);
    if (fd < 0) return nullptr;
    return std::make_unique<FileSource>(fd);
  }

  std::unique_ptr<OutputFile> createOutput(const std::string& path) override {
    platform::OutputPlan plan = platform::planOutput(path);
    switch (plan.kind) {
      case platform::OutputPlan::kInPlace:
        return std::make_unique<InPlaceOutput>(plan.fd);
      case platform::OutputPlan::kReplace:
        return std::make_unique<ReplacingOutput>(std::move(plan));
      case platform::OutputPlan::kRefuse:
        break;
    }
    return nullptr;
  }
};

}  // namespace

Env& defaultEnv() {
  static FileEnv env;
  return env;
}

}  // namespace tessivar
