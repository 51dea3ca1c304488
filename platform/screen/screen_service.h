#pragma once
// Picture services of a Wayland session and the screen made of them. No Qt or Wayland
// in this header.
//
// In a Wayland session no program reads the screen by itself: the compositor or the
// desktop portal hands out whole pictures. Each such service is a ScreenService; the
// session's screen asks them in turn, the fastest first.

#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "platform/screen/screen.h"

namespace zol {

// Thrown by a service when the user cancelled the desktop's question or its picker: the
// capture ends, and nothing is said (the screen answers nullopt).
class CaptureCancelled final : public std::exception {
 public:
  const char* what() const noexcept override { return "cancelled by the user"; }
};

class ScreenService {
 public:
  virtual ~ScreenService() = default;
  // The whole desktop, or nullopt when this service takes no desktop pictures (the
  // next one is asked). Throws std::runtime_error with the text for the user when the
  // service refuses or fails, CaptureCancelled when the user cancelled; the next one is not
  // asked then.
  virtual std::optional<ScreenGrab> captureDesktop() = 0;
  // The active window, under the same rules. A service that cannot tell which window is
  // active answers nullopt; it never hands out the desktop in its place.
  virtual std::optional<ScreenGrab> captureActiveWindow() = 0;
};

// The screen of a Wayland session: `services` in the order they are asked. A target no
// service serves fails with an error box text (never a silent desktop capture in place of
// a window).
std::unique_ptr<Screen> createServiceChainScreen(
    std::vector<std::unique_ptr<ScreenService>> services);

// The error box texts of the services, in one place.
extern const char* const kNoScreenServiceText;  // no service offers desktop pictures
extern const char* const kNoWindowServiceText;  // no service offers the active window

}  // namespace zol
