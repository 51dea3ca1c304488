#pragma once

#include <string>

namespace zol {

// Opens a folder in the desktop's file browser; failures are silent.
void openFolderInShell(const std::string& folder);
// The application's standard error box: the message, the application title as caption,
// owned by the open modal window, else the active window of the program, else its one shown
// window (none when the program shows nothing).
// Blocks in its own event loop until the user closes it. The message also goes to stderr
// (only there without a QApplication).
void showErrorBox(const std::string& message);
// A question with Yes and No buttons, owned as the error box is; true for Yes. No without a
// QApplication.
bool askYesNo(const std::string& question);
// The application's title: QGuiApplication::applicationDisplayName when it was set,
// else "Zol ScreenShot".
std::string applicationTitle();

}  // namespace zol
