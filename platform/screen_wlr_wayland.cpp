#include "platform/screen_backends.h"

namespace zol {

std::unique_ptr<ScreenService> createWlrScreenService() { return nullptr; }

}  // namespace zol
