#pragma once

#include <memory>
#include <string>

namespace zol {

// A per-user, per-display lock named after the executable's file name.
class InstanceLock {
 public:
  virtual ~InstanceLock() = default;  // releases the lock
  // The lock for `executableName` on `display`, or nullptr when another process holds it.
  // When the lock file cannot be made at all, returns a lock that holds nothing (the
  // program then runs without a guard).
  static std::unique_ptr<InstanceLock> acquire(const std::string& executableName,
                                               const std::string& display);
  // acquire() for this process: the running executable's file name and the session's
  // display ($WAYLAND_DISPLAY in a Wayland session, else $DISPLAY).
  static std::unique_ptr<InstanceLock> acquireForThisProcess();
  // True when the lock is really held (false for the guard-less lock of acquire()).
  virtual bool held() const = 0;
};

// The file name of the running executable (last element of /proc/self/exe), e.g.
// "zol-screenshot"; empty when it cannot be read.
std::string runningExecutableName();
// The full path of the running executable; empty when it cannot be read.
std::string runningExecutablePath();

}  // namespace zol
