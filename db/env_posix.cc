// Files on a POSIX system. An output is written to a temporary file beside
// its target and renamed over it only when complete, so a failed or killed
// run leaves the target as it was, even when it is one of the inputs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "db/env.h"

namespace tessivar {

namespace {

bool writeAll(int fd, const uint8_t* data, std::size_t size) {
  while (size != 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string directoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Follows symbolic links, so that a link at the output path keeps pointing
// where it did and its target gets the new contents.
std::string resolveLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return path;
    std::string link(target.data(), static_cast<std::size_t>(n));
    path = link[0] == '/' ? link : directoryOf(path) + "/" + link;
  }
  return path;  // a loop: opening it fails as the system decides
}

class FileSource final : public ByteSource {
 public:
  explicit FileSource(int fd) : fd_(fd) {}
  ~FileSource() override { ::close(fd_); }

  std::ptrdiff_t read(uint8_t* buf, std::size_t capacity) override {
    for (;;) {
      ssize_t n = ::read(fd_, buf, capacity);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

 private:
  int fd_;
};

// A device or a pipe named as the output: written in place.
class InPlaceOutput final : public OutputFile {
 public:
  explicit InPlaceOutput(int fd) : fd_(fd) {}
  ~InPlaceOutput() override {
    if (fd_ >= 0) ::close(fd_);
  }
  bool write(const uint8_t* data, std::size_t size) override { return writeAll(fd_, data, size); }
  bool commit() override {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

class ReplacingOutput final : public OutputFile {
 public:
  ReplacingOutput(int fd, std::string tempPath, std::string target)
      : fd_(fd), tempPath_(std::move(tempPath)), target_(std::move(target)) {}

  ~ReplacingOutput() override {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(tempPath_.c_str());
  }

  bool write(const uint8_t* data, std::size_t size) override {
    if (!writeAll(fd_, data, size)) return false;
#ifdef SYNC_FILE_RANGE_WRITE
    // Start putting these bytes on disk now, so that the fsync at the end
    // has less left to wait for.
    ::sync_file_range(fd_, static_cast<off_t>(written_), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
#endif
    written_ += size;
    return true;
  }

  bool commit() override {
    if (::fsync(fd_) != 0) return false;
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return false;
    if (::rename(tempPath_.c_str(), target_.c_str()) != 0) return false;
    committed_ = true;
    // Make the rename itself durable; a file system that cannot sync a
    // directory has nothing more to do.
    int dir = ::open(directoryOf(target_).c_str(), O_RDONLY | O_CLOEXEC);
    if (dir >= 0) {
      int rc = ::fsync(dir);
      bool ok = rc == 0 || errno == EINVAL || errno == EROFS;
      ::close(dir);
      return ok;
    }
    return true;
  }

 private:
  int fd_;
  std::string tempPath_;
  std::string target_;
  std::size_t written_ = 0;
  bool committed_ = false;
};

class PosixEnv final : public Env {
 public:
  std::unique_ptr<ByteSource> openInput(const std::string& path) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<FileSource>(fd);
  }

  std::unique_ptr<OutputFile> createOutput(const std::string& path) override {
    if (path.empty() || path.back() == '/') return nullptr;
    const std::string target = resolveLinks(path);

    mode_t mode;
    struct stat st;
    bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists) {
      if (S_ISDIR(st.st_mode)) return nullptr;
      if (!S_ISREG(st.st_mode)) {
        int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) return nullptr;
        return std::make_unique<InPlaceOutput>(fd);
      }
      // A file the user may not write stays as it is.
      if (::access(target.c_str(), W_OK) != 0) return nullptr;
      mode = st.st_mode & 07777;
    } else {
      if (errno != ENOENT) return nullptr;
      mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }

    std::string base = target.substr(target.rfind('/') + 1);
    std::string templ = directoryOf(target) + "/." + base + ".tessivar-XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return nullptr;
    std::string tempPath(name.data());
    if (exists) (void)!::fchown(fd, st.st_uid, st.st_gid);  // keeps the owner where allowed
    if (::fchmod(fd, mode) != 0) {
      ::close(fd);
      ::unlink(tempPath.c_str());
      return nullptr;
    }
    return std::make_unique<ReplacingOutput>(fd, std::move(tempPath), target);
  }
};

}  // namespace

Env& defaultEnv() {
  static PosixEnv env;
  return env;
}

}  // namespace tessivar
