#pragma once
// How the Screenshot portal is asked for the active window. No Qt here.
//
// From version 3 the portal names the targets it can take without asking the user to pick
// (its AvailableTargets: 1 screen, 2 a window the user picks, 4 an area, 8 the active
// window); the `target` option then asks for one of them. Before that, or where the active
// window is not among them, the only way to one window is the portal's interactive picker.

#include <cstdint>

namespace zol {

inline constexpr std::uint32_t kPortalTargetActiveWindow = 8;

struct PortalWindowAsk {
  bool interactive = true;
  std::uint32_t target = 0;  // 0: no target option
};

inline PortalWindowAsk portalWindowAsk(std::uint32_t version, std::uint32_t availableTargets) {
  if (version >= 3 && (availableTargets & kPortalTargetActiveWindow))
    return {false, kPortalTargetActiveWindow};
  return {};
}

}  // namespace zol
