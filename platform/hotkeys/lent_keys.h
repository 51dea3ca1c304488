#pragma once
// What the program has lent itself of the desktop's own shortcut settings, kept in a small
// file of the settings folder between runs: the settings it changed (each with its value
// before and the value it wrote, so that the end of the program puts back exactly those, and
// only where they still hold what it wrote), and what the user agreed to once (the hand-over,
// freeing the desktop's keys), so that the next start lends them again without asking. No Qt.

#include <string>
#include <vector>

#include "platform/hotkeys/shortcut_handover.h"

namespace zol {

struct LentKeys {
  bool handedOver = false;        // the user had our commands bound in the desktop's settings
  bool freeAgreed = false;        // the user agreed to free the desktop's own bindings on our keys
  bool heldNoteShown = false;     // the first start's window on the keys the desktop holds
  std::vector<LentSetting> lent;  // changed by us and not yet given back, oldest first
};

// The file's text and back; unknown lines are skipped.
std::string lentKeysText(const LentKeys& keys);
LentKeys parseLentKeys(const std::string& text);

// Read from / written to `path` (written through a hidden file and a rename). A missing or
// unreadable file reads as nothing lent; false when the write failed.
LentKeys readLentKeys(const std::string& path);
bool writeLentKeys(const std::string& path, const LentKeys& keys);

}  // namespace zol
