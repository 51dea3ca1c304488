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

// The name of the n-th capture taken under one capture name: the name itself for n = 1, then
// name + "-2", "-3", ... (captures within one second).
std::string numberedCaptureName(const std::string& name, int n);
constexpr int kMaxCaptureNumber = 9999;

}  // namespace zol
