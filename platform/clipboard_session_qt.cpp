#include "platform/clipboard_backends.h"

namespace zol {

std::unique_ptr<Clipboard> createSessionClipboard() { return nullptr; }

}  // namespace zol
