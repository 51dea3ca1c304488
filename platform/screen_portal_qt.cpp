#include "platform/screen_backends.h"

namespace zol {

std::unique_ptr<ScreenService> createPortalScreenService() { return nullptr; }

}  // namespace zol
