// The machine's files, through the operations of platform_files.h. An output is
// written to a temporary file beside its target and put in its place only
// when complete and on disk, so a failed or killed run leaves the target as
// it was, even when it is one of the inputs.
#include "system/file_env.h"
#include "system/platform_files.h"

namespace tessivar {

namespace {

// The failure of the call just made, with the system's words for it.
Status systemFailure() { return Status::failure(platform::failureText()); }

Status outcome(bool succeeded) { return succeeded ? Status() : systemFailure(); }

class FileSource final : public ByteSource {
 public:
  explicit FileSource(platform::FileHandle file) : file_(file) {}
  ~FileSource() override { platform::closeFile(file_); }
  Status read(uint8_t* buf, std::size_t capacity, std::size_t& got) override {
    const std::ptrdiff_t n = platform::readSome(file_, buf, capacity);
    got = n > 0 ? static_cast<std::size_t>(n) : 0;
    return outcome(n >= 0);
  }
  Status readAt(int64_t offset, uint8_t* buf, std::size_t capacity, std::size_t& got) override {
    const std::ptrdiff_t n = platform::readSomeAt(file_, offset, buf, capacity);
    got = n > 0 ? static_cast<std::size_t>(n) : 0;
    return outcome(n >= 0);
  }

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
  Status write(const uint8_t* data, std::size_t size) override {
    return outcome(platform::writeAll(file_, data, size));
  }
  Status commit() override {
    platform::FileHandle file = file_;
    file_ = platform::kNoFile;
    return outcome(platform::closeFile(file));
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

  Status write(const uint8_t* data, std::size_t size) override {
    if (!platform::writeAll(plan_.file, data, size)) return systemFailure();
    // Start putting these bytes on disk now, so that the sync at the end
    // has less left to wait for.
    platform::startWriteBack(plan_.file, written_, size);
    written_ += size;
    return {};
  }

  Status prepare() override {
    if (prepared_) return {};
    if (!platform::syncFile(plan_.file) || !platform::keepTemporary(plan_.file, plan_)) return systemFailure();
    platform::FileHandle file = plan_.file;
    plan_.file = platform::kNoFile;
    if (!platform::closeFile(file)) return systemFailure();
    prepared_ = true;
    return {};
  }

  Status commit() override {
    if (Status ready = prepare(); !ready.ok()) return ready;
    committed_ = platform::replaceFile(plan_.tempPath, plan_.target);
    return outcome(committed_);
  }

 private:
  platform::OutputPlan plan_;
  std::size_t written_ = 0;
  bool prepared_ = false;  // on disk and closed, waiting to be put in place
  bool committed_ = false;
};

class FileEnv final : public Env {
 public:
  Status openInput(const std::string& path, std::unique_ptr<ByteSource>& input) override {
    platform::FileHandle file = platform::openForReading(path);
    if (file == platform::kNoFile) return systemFailure();
    input = std::make_unique<FileSource>(file);
    return {};
  }

  Status identify(const std::string& path, FileIdentity& identity) override {
    return outcome(platform::fileIdentity(path, identity.volume, identity.file));
  }

  bool isFolder(const std::string& path) override { return platform::isFolder(path); }

  Status listFolder(const std::string& path, std::vector<FolderEntry>& entries) override {
    std::vector<std::pair<std::string, bool>> found;
    if (!platform::listFolder(path, found)) return systemFailure();
    for (auto& [name, folder] : found) entries.push_back(FolderEntry{std::move(name), folder});
    return {};
  }

  // Each folder on the way, from the top: a path's first folder may be a
  // drive or a share, which is there or not.
  Status makeFolders(const std::string& path) override {
    for (std::size_t end = 1; end <= path.size(); ++end) {
      if (end < path.size() && !platform::isFolderSeparator(path[end])) continue;
      const std::string folder = path.substr(0, end);
      if (platform::isFolder(folder)) continue;
      if (!platform::makeFolder(folder)) return systemFailure();
    }
    return {};
  }

  Status createOutput(const std::string& path, std::unique_ptr<OutputFile>& output) override {
    platform::OutputPlan plan = platform::planOutput(path);
    switch (plan.kind) {
      case platform::OutputPlan::kInPlace:
        output = std::make_unique<InPlaceOutput>(plan.file);
        return {};
      case platform::OutputPlan::kReplace:
        output = std::make_unique<ReplacingOutput>(std::move(plan));
        return {};
      case platform::OutputPlan::kRefuse:
        break;
    }
    return systemFailure();
  }
};

}  // namespace

Env& fileSystemEnv() {
  static FileEnv env;
  return env;
}

}  // namespace tessivar
