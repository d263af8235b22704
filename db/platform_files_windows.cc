#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#include <cerrno>

#include "db/platform_files.h"

namespace tessivar::platform {

namespace {

// The C runtime counts bytes in an unsigned int.
unsigned chunkOf(std::size_t size) { return size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size); }

// Where the file name starts: after the last separator or drive colon.
std::size_t nameStart(const std::string& path) {
  std::size_t pos = path.find_last_of("/\\:");
  return pos == std::string::npos ? 0 : pos + 1;
}

}  // namespace

int openForReading(const std::string& path) {
  int fd = ::_open(path.c_str(), _O_RDONLY | _O_BINARY);
  if (fd < 0) return -1;
  struct _stat64 st;
  if (::_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) == _S_IFDIR) {
    ::_close(fd);
    return -1;
  }
  return fd;
}

std::ptrdiff_t readSome(int fd, uint8_t* buf, std::size_t capacity) { return ::_read(fd, buf, chunkOf(capacity)); }

bool writeAll(int fd, const uint8_t* data, std::size_t size) {
  while (size != 0) {
    int n = ::_write(fd, data, chunkOf(size));
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void startWriteBack(int, std::size_t, std::size_t) {}

bool syncFile(int fd) { return ::_commit(fd) == 0; }

bool closeFile(int fd) { return ::_close(fd) == 0; }

OutputPlan planOutput(const std::string& path) {
  OutputPlan plan;
  const std::size_t start = nameStart(path);
  if (start == path.size()) return plan;  // empty, or naming a directory

  struct _stat64 st;
  const bool exists = ::_stat64(path.c_str(), &st) == 0;
  if (exists && (st.st_mode & _S_IFMT) == _S_IFDIR) return plan;
  if (exists && ::_access(path.c_str(), 2) != 0) return plan;  // read-only
  // Opening without truncating leaves a file as it is; a device such as
  // NUL is written in place, and a file that cannot be opened for writing
  // stays untouched.
  int fd = ::_open(path.c_str(), _O_WRONLY | _O_BINARY);
  if (fd >= 0) {
    if (::GetFileType(reinterpret_cast<HANDLE>(::_get_osfhandle(fd))) != FILE_TYPE_DISK) {
      plan.kind = OutputPlan::kInPlace;
      plan.fd = fd;
      return plan;
    }
    ::_close(fd);
  } else if (exists) {
    return plan;
  }

  const std::string stem =
      path.substr(0, start) + "." + path.substr(start) + ".tessivar-" + std::to_string(::_getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string tempPath = stem + std::to_string(attempt);
    fd = ::_open(tempPath.c_str(), _O_WRONLY | _O_BINARY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      plan.kind = OutputPlan::kReplace;
      plan.fd = fd;
      plan.tempPath = std::move(tempPath);
      plan.target = path;
      return plan;
    }
    if (errno != EEXIST) return plan;
  }
  return plan;
}

bool replaceFile(const std::string& tempPath, const std::string& target) {
  return ::MoveFileExA(tempPath.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void removeFile(const std::string& path) { ::_unlink(path.c_str()); }

}  // namespace tessivar::platform
