// The machine's files, through the operations of platform_files.h. An output is
// written to a temporary file beside its target and put in its place only
// when complete and on disk, so a failed or killed run leaves the target as
// it was, even when it is one of the inputs.
#include "system/file_env.h"
#include "system/platform_files.h"

namespace tessivar {

namespace {

class FileSource final : public ByteSource {
 public:
  explicit FileSource(platform::FileHandle file) : file_(file) {}
  ~FileSource() override { platform::closeFile(file_); }
  std::ptrdiff_t read(uint8_t* buf, std::size_t capacity) override { return platform::readSome(file_, buf, capacity); }

 private:
  platform::FileHandle file_;
};

// A device or a pipe named as the output: written in place.
class InPlaceOutput final : public OutputFile {
 public:
  explicit InPlaceOutput(platform::FileHandle file) : file_(file) {}
  ~InPlaceOutput() override {
    if (file_ != platform::kNoFile) platform::closeFile(file_);
  }
  bool write(const uint8_t* data, std::size_t size) override { return platform::writeAll(file_, data, size); }
  bool commit() override {
    platform::FileHandle file = file_;
    file_ = platform::kNoFile;
    return platform::closeFile(file);
  }

 private:
  platform::FileHandle file_;
};

class ReplacingOutput final : public OutputFile {
 public:
  explicit ReplacingOutput(platform::OutputPlan plan) : plan_(std::move(plan)) {}

  ~ReplacingOutput() override {
    if (plan_.file != platform::kNoFile) platform::closeFile(plan_.file);
    if (committed_) return;
    platform::removeFile(plan_.tempPath);
    if (!plan_.madeTarget.empty()) platform::removeFile(plan_.madeTarget);
  }

  bool write(const uint8_t* data, std::size_t size) override {
    if (!platform::writeAll(plan_.file, data, size)) return false;
    // Start putting these bytes on disk now, so that the sync at the end
    // has less left to wait for.
    platform::startWriteBack(plan_.file, written_, size);
    written_ += size;
    return true;
  }

  bool commit() override {
    if (!platform::syncFile(plan_.file) || !platform::keepTemporary(plan_.file, plan_)) return false;
    platform::FileHandle file = plan_.file;
    plan_.file = platform::kNoFile;
    if (!platform::closeFile(file)) return false;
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
    platform::FileHandle file = platform::openForReading(path);
    if (file == platform::kNoFile) {
      reason_ = platform::failureText();
      return nullptr;
    }
    return std::make_unique<FileSource>(file);
  }

  std::string failureReason() const override { return reason_; }

  std::unique_ptr<OutputFile> createOutput(const std::string& path) override {
    platform::OutputPlan plan = platform::planOutput(path);
    switch (plan.kind) {
      case platform::OutputPlan::kInPlace:
        return std::make_unique<InPlaceOutput>(plan.file);
      case platform::OutputPlan::kReplace:
        return std::make_unique<ReplacingOutput>(std::move(plan));
      case platform::OutputPlan::kRefuse:
        break;
    }
    reason_ = platform::failureText();
    return nullptr;
  }

 private:
  std::string reason_;
};

}  // namespace

Env& fileSystemEnv() {
  static FileEnv env;
  return env;
}

}  // namespace tessivar
