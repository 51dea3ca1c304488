// The clipboard of the running session, chosen once at start: the session's usual one, or
// the one ZOL_SERVICES names (forced_services.h).

#include "platform/clipboard/clipboard.h"
#include "platform/clipboard/clipboard_backends.h"
#include "platform/desktop/desktop_session.h"
#include "platform/desktop/forced_services.h"

namespace zol {

std::unique_ptr<Clipboard> createSystemClipboard() {
  if (const std::string forced = forcedServices().of("clipboard"); !forced.empty()) {
    if (forced == "qt") return createQtClipboard();
    if (auto c = forced == "wlr" ? createDataControlClipboard() : createSessionClipboard())
      return c;
    reportForcedServiceMissing("clipboard", forced);
  }
  if (currentDesktopSession().wayland) {
    if (auto c = createDataControlClipboard()) return c;
    if (auto c = createSessionClipboard()) return c;
  }
  return createQtClipboard();
}

}  // namespace zol
