#pragma once

#include <string>

namespace zol {

// Opens a folder in the desktop's file browser; failures are silent.
void openFolderInShell(const std::string& folder);
// The application's standard error box: the message, the application title as caption.
void showErrorBox(const std::string& message);

}  // namespace zol
