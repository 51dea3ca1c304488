#pragma once

#include <string>

namespace zol {

// The per-user settings folder ($XDG_CONFIG_HOME or ~/.config), without a trailing "/".
std::string configFolder();
// The user's documents folder (XDG user dirs), without a trailing "/".
std::string documentsFolder();

}  // namespace zol
