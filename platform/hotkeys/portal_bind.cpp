/*
 * Checks by id that each wanted shortcut is listed; order and extra ids don't matter, and an empty
 * `wanted` passes.
 */
#include "platform/hotkeys/portal_bind.h"

#include <algorithm>

namespace zol {

bool listsAllShortcuts(const std::vector<std::string>& listed,
                       const std::vector<std::string>& wanted) {
  return std::all_of(wanted.begin(), wanted.end(), [&listed](const std::string& id) {
    return std::find(listed.begin(), listed.end(), id) != listed.end();
  });
}

}  // namespace zol
