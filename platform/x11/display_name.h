#pragma once
// Names derived from an X display string such as ":1", ":0.0" or "host:10.1".

#include <string>

namespace zol {

// The screen number of the display string (the digits after the last '.' of its
// display part); 0 when it names none.
int screenNumberOfDisplay(const std::string& display);

// The file name of the single-instance lock for `executableName` on `display`: the
// screen part is dropped (":0" and ":0.0" are the same display) and every character
// outside [A-Za-z0-9._-] becomes '_' (so "/" can never leave the lock folder).
std::string instanceLockFileName(const std::string& executableName, const std::string& display);

}  // namespace zol
