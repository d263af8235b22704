#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "system/memory_advice.h"
#include "system/platform_files.h"

namespace tessivar::platform {

namespace {

int fdOf(FileHandle file) { return static_cast<int>(file); }

std::string directoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Follows symbolic links, so that a link at the output path keeps pointing
// where it did and its target gets the new contents. Nothing when the chain
// is too long to follow (or a loop): the link must not be replaced instead.
std::optional<std::string> resolveLinks(std::string path) {
  for (int hops = 0; hops <= 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return std::nullopt;
    std::string link(target.data(), static_cast<std::size_t>(n));
    path = link[0] == '/' ? link : directoryOf(path) + "/" + link;
  }
  return std::nullopt;
}

// The temporary file being written, for a signal that ends the run to
// remove. It is set and cleared only while those signals are blocked.
const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
char* volatile pendingTemporary = nullptr;

class EndingSignalsBlocked {
 public:
  EndingSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kEndingSignals) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~EndingSignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
};

void setPendingTemporary(const char* path) {
  char* old = pendingTemporary;
  pendingTemporary = path != nullptr ? ::strdup(path) : nullptr;
  std::free(old);
}

// Removes the temporary file, then ends the process by the same signal,
// as the shell expects of an interrupted command.
void onEndingSignal(int sig) {
  if (char* path = pendingTemporary) ::unlink(path);
  ::signal(sig, SIG_DFL);
  ::raise(sig);  // delivered once this handler returns
}

}  // namespace

void prepareProcess() {
  // A standard stream that is closed would be the first descriptor handed
  // out: an output file would take its place and printed messages would go
  // into the database. The null device holds those places instead.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
  // A pipe whose reader has gone and a file size limit make writes fail,
  // reported like any other write error, instead of killing the process.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  for (int sig : kEndingSignals) {
    struct sigaction current;
    if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;  // nohup
    struct sigaction action = {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
  }
  installMemoryAdvice();
}

std::string failureText() { return std::strerror(errno); }

bool isAbsolutePath(std::string_view path) { return !path.empty() && path[0] == '/'; }

std::string withFolderSeparators(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

bool fileIdentity(const std::string& path, uint64_t& volume, uint64_t& file) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  volume = static_cast<uint64_t>(st.st_dev);
  file = static_cast<uint64_t>(st.st_ino);
  return true;
}

bool isFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool listFolder(const std::string& path, std::vector<std::pair<std::string, bool>>& entries) {
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) return false;
  errno = 0;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool below = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) below = isFolder(path + "/" + name);
    entries.emplace_back(name, below);
    errno = 0;
  }
  const int why = errno;
  ::closedir(folder);
  errno = why;
  return why == 0;
}

bool makeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  if (errno == EEXIST && isFolder(path)) return true;
  if (errno == EEXIST) errno = ENOTDIR;
  return false;
}

bool isFolderSeparator(char c) { return c == '/'; }

FileHandle openForReading(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kNoFile;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int why = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    errno = why;
    return kNoFile;
  }
  return fd;
}

std::ptrdiff_t readSome(FileHandle file, uint8_t* buf, std::size_t capacity) {
  for (;;) {
    ssize_t n = ::read(fdOf(file), buf, capacity);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

std::ptrdiff_t readSomeAt(FileHandle file, int64_t offset, uint8_t* buf, std::size_t capacity) {
  for (;;) {
    ssize_t n = ::pread(fdOf(file), buf, capacity, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

bool writeAll(FileHandle file, const uint8_t* data, std::size_t size) {
  while (size != 0) {
    ssize_t n = ::write(fdOf(file), data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void startWriteBack(FileHandle file, std::size_t offset, std::size_t size) {
#ifdef SYNC_FILE_RANGE_WRITE
  ::sync_file_range(fdOf(file), static_cast<off_t>(offset), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
#else
  (void)file;
  (void)offset;
  (void)size;
#endif
}

bool syncFile(FileHandle file) { return ::fsync(fdOf(file)) == 0; }

bool closeFile(FileHandle file) { return ::close(fdOf(file)) == 0; }

OutputPlan planOutput(const std::string& path) {
  OutputPlan plan;
  if (path.empty() || path.back() == '/') {
    errno = path.empty() ? ENOENT : EISDIR;
    return plan;
  }

  // Whatever the path leads to through its links: anything but a regular
  // file or a folder (a pipe, a terminal, a device, a socket) is written in
  // place, opened by the path itself, which also names /dev/stdout rightly.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    plan.file = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (plan.file != kNoFile) plan.kind = OutputPlan::kInPlace;
    return plan;
  }

  std::optional<std::string> target = resolveLinks(path);
  if (!target) {
    errno = ELOOP;
    return plan;
  }
  plan.target = *target;
  mode_t mode;
  const bool exists = ::stat(plan.target.c_str(), &st) == 0;
  if (exists) {
    if (!S_ISREG(st.st_mode)) {
      errno = EISDIR;  // the one kind left: a folder
      return plan;
    }
    // A file the user may not write stays as it is.
    if (::access(plan.target.c_str(), W_OK) != 0) return plan;
    mode = st.st_mode & 07777;
  } else {
    if (errno != ENOENT) return plan;
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }

  // .NAME.tessivar-XXXXXX, with NAME shortened where the whole would pass
  // the 255 bytes a file name may have.
  constexpr std::size_t kNameMax = 255;
  const std::string suffix = ".tessivar-XXXXXX";
  std::string base = plan.target.substr(plan.target.rfind('/') + 1);
  if (1 + base.size() + suffix.size() > kNameMax) base.resize(kNameMax - 1 - suffix.size());
  const std::string templ = directoryOf(plan.target) + "/." + base + suffix;
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');

  EndingSignalsBlocked blocked;
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return plan;
  setPendingTemporary(name.data());
  if (exists) (void)!::fchown(fd, st.st_uid, st.st_gid);  // keeps the owner where allowed
  if (::fchmod(fd, mode) != 0) {
    ::close(fd);
    ::unlink(name.data());
    setPendingTemporary(nullptr);
    return plan;
  }
  plan.kind = OutputPlan::kReplace;
  plan.file = fd;
  plan.tempPath = name.data();
  return plan;
}

bool keepTemporary(FileHandle, OutputPlan&) { return true; }

bool replaceFile(const std::string& tempPath, const std::string& target) {
  {
    EndingSignalsBlocked blocked;
    if (::rename(tempPath.c_str(), target.c_str()) != 0) return false;
    setPendingTemporary(nullptr);
  }
  // The new database is in place: the run has succeeded. Making the rename
  // itself durable is worth trying, but its failure changes nothing.
  int dir = ::open(directoryOf(target).c_str(), O_RDONLY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return true;
}

void removeFile(const std::string& path) {
  EndingSignalsBlocked blocked;
  ::unlink(path.c_str());
  setPendingTemporary(nullptr);
}

}  // namespace tessivar::platform
