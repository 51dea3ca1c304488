// The single-instance guard: an exclusive flock on "<executable>@<display>.lock".
//
// flock is taken on an open file, so there is no gap between "is one running?" and
// "now I am the one": of two simultaneous starts exactly one gets the lock, and the
// kernel drops it when the process ends, however it ends. The file lives in
// $XDG_RUNTIME_DIR (private to the user by definition); without one, in /tmp/zol-<uid>,
// a folder opened without following links and accepted only when it is ours and
// closed to everybody else.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/desktop/desktop_session.h"
#include "platform/x11/display_name.h"
#include "platform/system/instance_lock.h"

namespace zol {
namespace {

class FlockInstanceLock final : public InstanceLock {
 public:
  explicit FlockInstanceLock(int fd) : fd_(fd) {}
  ~FlockInstanceLock() override {
    if (fd_ >= 0) close(fd_);
  }
  bool held() const override { return fd_ >= 0; }

 private:
  int fd_;
};

// A folder for private files: a directory owned by us with no access for others.
bool isPrivateFolder(int dirFd) {
  struct stat st {};
  return fstat(dirFd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
         (st.st_mode & 077) == 0;
}

int openRuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    const int fd = open(runtime, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      if (isPrivateFolder(fd)) return fd;
      close(fd);
    }
  }
  const std::string fallback = "/tmp/zol-" + std::to_string(getuid());
  if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  const int fd = open(fallback.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  if (isPrivateFolder(fd)) return fd;
  close(fd);
  return -1;
}

}  // namespace

std::unique_ptr<InstanceLock> InstanceLock::acquire(const std::string& executableName,
                                                    const std::string& display) {
  const int dirFd = openRuntimeFolder();
  if (dirFd < 0) return std::make_unique<FlockInstanceLock>(-1);
  const std::string name = instanceLockFileName(executableName, display);
  // Close-on-exec: a program started from here (the file browser) must not inherit the
  // lock and keep it after this process has ended.
  const int fd = openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  close(dirFd);
  if (fd < 0) return std::make_unique<FlockInstanceLock>(-1);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return std::make_unique<FlockInstanceLock>(-1);
  }
  int rc;
  do {
    rc = flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return std::make_unique<FlockInstanceLock>(fd);
  const int err = errno;
  close(fd);
  if (err == EWOULDBLOCK) return nullptr;
  return std::make_unique<FlockInstanceLock>(-1);
}

std::unique_ptr<InstanceLock> InstanceLock::acquireForThisProcess() {
  return acquire(runningExecutableName(), currentDesktopSession().displayName());
}

std::string runningExecutablePath() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<std::size_t>(n));
  // A binary replaced while running reads as "<path> (deleted)".
  const std::string deleted = " (deleted)";
  if (path.size() > deleted.size() &&
      path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
    path.erase(path.size() - deleted.size());
  return path;
}

std::string runningExecutableName() {
  const std::string path = runningExecutablePath();
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace zol
