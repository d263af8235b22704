// Preloaded into the tool by the tests: fsync fails with EIO on the kind of
// file TESSIVAR_FAIL_FSYNC names ("file" or "dir"), as on a failing disk.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" int fsync(int fd) {
  const char* which = getenv("TESSIVAR_FAIL_FSYNC");
  struct stat st;
  if (which != nullptr && fstat(fd, &st) == 0 &&
      (strcmp(which, S_ISDIR(st.st_mode) ? "dir" : "file") == 0)) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(syscall(SYS_fsync, fd));
}
