#include "base/step_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace zol {
namespace {

std::atomic<int> logFd{-1};

}  // namespace

void openStepLogFromEnvironment() {
  const char* path = std::getenv("ZOL_STEP_LOG");
  if (!path || !*path || logFd.load() >= 0) return;
  logFd.store(::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
}

void markStep(const char* step) {
  const int fd = logFd.load(std::memory_order_relaxed);
  if (fd < 0) return;
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  char line[96];
  const int n = std::snprintf(line, sizeof line, "%s %lld.%09ld\n", step,
                              static_cast<long long>(now.tv_sec), now.tv_nsec);
  // One write per line: lines from the encoder's thread never interleave with the job's.
  if (n > 0) (void)!::write(fd, line, std::min(static_cast<std::size_t>(n), sizeof line - 1));
}

}  // namespace zol
