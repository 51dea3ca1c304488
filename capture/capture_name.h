#pragma once

#include <ctime>
#include <string>

namespace zol {

// The source of the current local time; replaced in tests.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::tm now() const;  // local time
};

// "yyyymmdd-hhnnss" of the given local time, 15 characters.
std::string captureName(const std::tm& local);

}  // namespace zol
