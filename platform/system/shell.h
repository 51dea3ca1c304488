#pragma once

#include <functional>
#include <string>

namespace zol {

// Opens a folder in the desktop's file browser through xdg-open, without waiting for it. When
// xdg-open is missing or reports a failure, `onFailure` gets the message for the error box
// (later, from the event loop, for a failure reported by xdg-open).
void openFolderInShell(const std::string& folder,
                       const std::function<void(const std::string& message)>& onFailure);
// The application's standard error box: the message, the application title as caption,
// owned by the open modal window, else the active window of the program, else its one shown
// window (none when the program shows nothing).
// Blocks in its own event loop until the user closes it. The message also goes to stderr
// (only there without a QApplication).
void showErrorBox(const std::string& message);
// A box that tells something without an error, owned and shown as the error box (also on stderr).
void showNoteBox(const std::string& message);
// A question with Yes and No buttons, owned as the error box is; true for Yes. No without a
// QApplication.
bool askYesNo(const std::string& question);
// The application's title: QGuiApplication::applicationDisplayName when it was set,
// else "Zol ScreenShot".
std::string applicationTitle();

}  // namespace zol
