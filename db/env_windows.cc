// Files on Windows. As on POSIX systems, an output is written to a
// temporary file beside its target and moved over it only when complete, so
// a failed run leaves the target as it was, even when it is one of the
// inputs (both are closed before the output is created).
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "db/env.h"

namespace tessivar {

namespace {

bool writeAll(int fd, const uint8_t* data, std::size_t size) {
  while (size != 0) {
    unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
    int n = ::_write(fd, data, chunk);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Where the file name starts: after the last separator or drive colon.
std::size_t nameStart(const std::string& path) {
  std::size_t pos = path.find_last_of("/\\:");
  return pos == std::string::npos ? 0 : pos + 1;
}

class FileSource final : public ByteSource {
 public:
  explicit FileSource(int fd) : fd_(fd) {}
  ~FileSource() override { ::_close(fd_); }

  std::ptrdiff_t read(uint8_t* buf, std::size_t capacity) override {
    unsigned chunk = capacity > (1u << 30) ? (1u << 30) : static_cast<unsigned>(capacity);
    return ::_read(fd_, buf, chunk);
  }

 private:
  int fd_;
};

// A device named as the output: written in place.
class InPlaceOutput final : public OutputFile {
 public:
  explicit InPlaceOutput(int fd) : fd_(fd) {}
  ~InPlaceOutput() override {
    if (fd_ >= 0) ::_close(fd_);
  }
  bool write(const uint8_t* data, std::size_t size) override { return writeAll(fd_, data, size); }
  bool commit() override {
    int fd = fd_;
    fd_ = -1;
    return ::_close(fd) == 0;
  }

 private:
  int fd_;
};

class ReplacingOutput final : public OutputFile {
 public:
  ReplacingOutput(int fd, std::string tempPath, std::string target)
      : fd_(fd), tempPath_(std::move(tempPath)), target_(std::move(target)) {}

  ~ReplacingOutput() override {
    if (fd_ >= 0) ::_close(fd_);
    if (!committed_) ::_unlink(tempPath_.c_str());
  }

  bool write(const uint8_t* data, std::size_t size) override { return writeAll(fd_, data, size); }

  bool commit() override {
    if (::_commit(fd_) != 0) return false;
    int fd = fd_;
    fd_ = -1;
    if (::_close(fd) != 0) return false;
    if (!::MoveFileExA(tempPath_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return false;
    committed_ = true;
    return true;
  }

 private:
  int fd_;
  std::string tempPath_;
  std::string target_;
  bool committed_ = false;
};

class WindowsEnv final : public Env {
 public:
  std::unique_ptr<ByteSource> openInput(const std::string& path) override {
    int fd = ::_open(path.c_str(), _O_RDONLY | _O_BINARY);
    if (fd < 0) return nullptr;
    struct _stat64 st;
    if (::_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) == _S_IFDIR) {
      ::_close(fd);
      return nullptr;
    }
    return std::make_unique<FileSource>(fd);
  }

  std::unique_ptr<OutputFile> createOutput(const std::string& path) override {
    const std::size_t start = nameStart(path);
    if (start == path.size()) return nullptr;  // empty, or naming a directory

    struct _stat64 st;
    const bool exists = ::_stat64(path.c_str(), &st) == 0;
    if (exists && (st.st_mode & _S_IFMT) == _S_IFDIR) return nullptr;
    if (exists && ::_access(path.c_str(), 2) != 0) return nullptr;  // read-only
    // Opening without truncating leaves a file as it is; a device such as
    // NUL is written in place, and a file that cannot be opened for writing
    // stays untouched.
    int fd = ::_open(path.c_str(), _O_WRONLY | _O_BINARY);
    if (fd >= 0) {
      if (::GetFileType(reinterpret_cast<HANDLE>(::_get_osfhandle(fd))) != FILE_TYPE_DISK)
        return std::make_unique<InPlaceOutput>(fd);
      ::_close(fd);
    } else if (exists) {
      return nullptr;
    }

    const std::string stem = path.substr(0, start) + "." + path.substr(start) + ".tessivar-" +
                             std::to_string(::_getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string tempPath = stem + std::to_string(attempt);
      int fd = ::_open(tempPath.c_str(), _O_WRONLY | _O_BINARY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE);
      if (fd >= 0) return std::make_unique<ReplacingOutput>(fd, std::move(tempPath), path);
      if (errno != EEXIST) return nullptr;
    }
    return nullptr;
  }
};

}  // namespace

Env& defaultEnv() {
  static WindowsEnv env;
  return env;
}

}  // namespace tessivar
