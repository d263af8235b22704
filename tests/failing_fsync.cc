// Preloaded into the tool by the tests, as a failing or watched disk:
//   TESSIVAR_FAIL_FSYNC=file|dir  fsync fails with EIO on that kind of file;
//   TESSIVAR_FAIL_RENAME=1        rename fails with EPERM, as in a sticky
//                                 folder over another user's file;
//   TESSIVAR_RECORD_CALLS=PATH    each fsync ("fsync file", "fsync dir") and
//                                 rename ("rename") is appended to PATH;
//   TESSIVAR_KILL_AT_RENAME=1     the process is killed (SIGKILL) as it
//                                 asks for the rename, as a power cut would
//                                 end it.
#include <errno.h>
#include <signal.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

void record(const char* call) {
  const char* path = getenv("TESSIVAR_RECORD_CALLS");
  if (path == nullptr) return;
  const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)!write(fd, call, strlen(call));
  (void)!write(fd, "\n", 1);
  close(fd);
}

}  // namespace

extern "C" int fsync(int fd) {
  const char* which = getenv("TESSIVAR_FAIL_FSYNC");
  struct stat st;
  const bool folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  record(folder ? "fsync dir" : "fsync file");
  if (which != nullptr && strcmp(which, folder ? "dir" : "file") == 0) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(syscall(SYS_fsync, fd));
}

extern "C" int rename(const char* from, const char* to) {
  record("rename");
  if (getenv("TESSIVAR_KILL_AT_RENAME") != nullptr) raise(SIGKILL);
  if (getenv("TESSIVAR_FAIL_RENAME") != nullptr) {
    errno = EPERM;
    return -1;
  }
  return static_cast<int>(syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}
