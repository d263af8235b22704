/*
 * Carries out the file operations of platform_files.h on a POSIX system: reading that refuses
 * directories, reading and writing that retry on EINTR, syncing, closing, and the planning and
 * replacing of an output. planOutput resolves links at the path and then refuses the path, opens a
 * device or pipe for writing in place, or creates a hidden temporary file beside the target with
 * the target's mode and owner. The caller writes into the plan's file, then syncFile and closeFile
 * it, and only then calls replaceFile to rename it over the target. removeFile drops a temporary
 * that was never put in place.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

#include "db/platform_files.h"

namespace tessivar::platform {

namespace {

// "db" gives ".", "/db" gives "/", and "x/y/db" gives "x/y".
std::string directoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Follows symbolic links, so that a link at the output path keeps pointing
// where it did and its target gets the new contents.
std::string resolveLinks(std::string path) {
  // The bound of 40 ends a cycle of links.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    // A link's size is the length of its target, and 0 falls back to PATH_MAX; the extra byte lets
    // a read that fills the buffer be treated as a target that grew, and the path is returned
    // unresolved.
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return path;
    std::string link(target.data(), static_cast<std::size_t>(n));
    // A relative target is taken from the link's directory, so "d/out" pointing to "x" becomes
    // "d/x".
    path = link[0] == '/' ? link : directoryOf(path) + "/" + link;
  }
  return path;  // a loop: opening it fails as the system decides
}

}  // namespace

FileHandle openForReading(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  // Opening a directory read-only succeeds on POSIX, so fstat is what rejects it.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::ptrdiff_t readSome(FileHandle file, uint8_t* buf, std::size_t capacity) {
  for (;;) {
    ssize_t n = ::read(static_cast<int>(file), buf, capacity);
    // Only EINTR is retried; 0 (end of file) and other errors go back to the caller.
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

bool writeAll(FileHandle file, const uint8_t* data, std::size_t size) {
  while (size != 0) {
    ssize_t n = ::write(static_cast<int>(file), data, size);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as a failure, so the loop cannot spin without progress.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void startWriteBack(FileHandle file, std::size_t offset, std::size_t size) {
#ifdef SYNC_FILE_RANGE_WRITE
  ::sync_file_range(static_cast<int>(file), static_cast<off_t>(offset), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
#else
  (void)file;
  (void)offset;
  (void)size;
#endif
}

bool syncFile(FileHandle file) { return ::fsync(static_cast<int>(file)) == 0; }

bool closeFile(FileHandle file) { return ::close(static_cast<int>(file)) == 0; }

OutputPlan planOutput(const std::string& path) {
  OutputPlan plan;
  // Returning early leaves the plan's kind as it was constructed; a trailing slash can only name a
  // directory.
  if (path.empty() || path.back() == '/') return plan;
  plan.target = resolveLinks(path);

  mode_t mode;
  struct stat st;
  const bool exists = ::stat(plan.target.c_str(), &st) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) return plan;
    // A device or FIFO cannot be renamed over, so it is truncated and written directly.
    if (!S_ISREG(st.st_mode)) {
      plan.file = ::open(plan.target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (plan.file != kNoFile) plan.kind = OutputPlan::kInPlace;
      return plan;
    }
    // A file the user may not write stays as it is.
    if (::access(plan.target.c_str(), W_OK) != 0) return plan;
    // Keeps every permission bit, setuid, setgid and sticky included.
    mode = st.st_mode & 07777;
  } else {
    // A stat failure other than a missing file, such as a denied search, refuses the path.
    if (errno != ENOENT) return plan;
    // The mask can only be read by setting it, so it is restored at once; a mask of 022 gives
    // 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }

  const std::string base = plan.target.substr(plan.target.rfind('/') + 1);
  // A target "d/db" gives "d/.db.tessivar-XXXXXX", in the same directory so that rename stays on
  // one file system.
  const std::string templ = directoryOf(plan.target) + "/." + base + ".tessivar-XXXXXX";
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return plan;
  // The result is discarded: without privilege the owner usually cannot be changed, and the file
  // then keeps the creator's.
  if (exists) (void)!::fchown(fd, st.st_uid, st.st_gid);  // keeps the owner where allowed
  // mkostemp creates the file with mode 0600, so the wanted mode is set here.
  if (::fchmod(fd, mode) != 0) {
    ::close(fd);
    ::unlink(name.data());
    return plan;
  }
  plan.kind = OutputPlan::kReplace;
  plan.file = fd;
  plan.tempPath = name.data();
  return plan;
}

bool replaceFile(const std::string& tempPath, const std::string& target) {
  if (::rename(tempPath.c_str(), target.c_str()) != 0) return false;
  // Make the rename itself durable; a file system that cannot sync a
  // directory has nothing more to do.
  int dir = ::open(directoryOf(target).c_str(), O_RDONLY | O_CLOEXEC);
  // The rename has already happened, so a directory that cannot be opened still counts as success.
  if (dir < 0) return true;
  // EINVAL and EROFS mean the directory cannot be synced, not that the rename failed.
  bool ok = ::fsync(dir) == 0 || errno == EINVAL || errno == EROFS;
  ::close(dir);
  return ok;
}

void removeFile(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace tessivar::platform
