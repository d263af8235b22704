// Runs a command and reports its wall time, peak resident memory and exit
// status, for the benchmark:
//
//   run_measured OUTPUT COMMAND [ARGS...]    prints "SECONDS PEAK_KIB STATUS"
//
// The command's standard output goes to OUTPUT. Forking from this small
// program keeps the measurement free of a large parent's memory.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::printf("Usage: run_measured OUTPUT COMMAND [ARGS...]\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  if (pid < 0) return 2;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) < 0) return 2;
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::printf("%.6f %ld %d\n", elapsed.count(), usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return 0;
}
