#pragma once
// When a GlobalShortcuts session has our shortcuts, by the ids it lists. No Qt in this header.

#include <string>
#include <vector>

namespace zol {

// Whether `listed` (the ids of the shortcuts a session lists) holds every id of `wanted`. A
// new session that lists them all is not bound again (the desktop would ask once more); one
// that lists fewer is bound, and after the desktop's answer it has declined the rest. One
// listed shortcut never stands for another.
bool listsAllShortcuts(const std::vector<std::string>& listed,
                       const std::vector<std::string>& wanted);

}  // namespace zol
