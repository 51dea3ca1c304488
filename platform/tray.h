#pragma once
// The notification-area icon. No X11 or Qt in this header.

#include <functional>
#include <string>

#include "platform/geometry.h"

namespace zol {

enum class TrayResult { Success, Timeout, OtherError };

class Tray {
 public:
  virtual ~Tray() = default;
  virtual TrayResult add(const std::string& tip) = 0;
  virtual TrayResult modify(const std::string& tip) = 0;
  virtual void remove() = 0;
  // A mouse button went down on the icon; the point is the pointer's screen position.
  std::function<void(Point where)> onPress;
  // The notification area was (re-)created: the icon has to be added again.
  std::function<void()> onAreaRecreated;
};

}  // namespace zol
