#include "capture/capture_name.h"

#include <cstdio>

namespace zol {

std::tm Clock::now() const {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

std::string captureName(const std::tm& local) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return buf;
}

std::string numberedCaptureName(const std::string& name, int n) {
  return n <= 1 ? name : name + "-" + std::to_string(n);
}

}  // namespace zol
