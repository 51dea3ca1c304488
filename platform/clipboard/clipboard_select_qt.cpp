// The clipboard of the running session, chosen once at start.

#include "platform/clipboard/clipboard.h"
#include "platform/clipboard/clipboard_backends.h"
#include "platform/desktop/desktop_session.h"

namespace zol {

std::unique_ptr<Clipboard> createSystemClipboard() {
  if (currentDesktopSession().wayland) {
    if (auto c = createDataControlClipboard()) return c;
    if (auto c = createSessionClipboard()) return c;
  }
  return createQtClipboard();
}

}  // namespace zol
