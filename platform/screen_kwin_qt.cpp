#include "platform/screen_backends.h"

namespace zol {

std::unique_ptr<ScreenService> createKWinScreenService() { return nullptr; }

}  // namespace zol
