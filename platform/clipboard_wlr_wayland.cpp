#include "platform/clipboard_backends.h"

namespace zol {

std::unique_ptr<Clipboard> createDataControlClipboard() { return nullptr; }

}  // namespace zol
