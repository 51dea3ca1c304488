/*
 * Cuts X display strings apart as plain text, without asking a server. Both public functions look
 * for the screen number only behind the last ':', so dots in a host name are never taken for its
 * separator.
 */
#include "platform/x11/display_name.h"

namespace zol {
namespace {

// The part after the last ':' ("0.1" of "host:0.1"), or empty.
std::string displayPart(const std::string& display) {
  const auto colon = display.rfind(':');
  return colon == std::string::npos ? std::string() : display.substr(colon + 1);
}

bool allDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string sanitized(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) c = '_';
  }
  return out;
}

}  // namespace

int screenNumberOfDisplay(const std::string& display) {
  const std::string part = displayPart(display);
  const auto dot = part.find('.');
  if (dot == std::string::npos) return 0;
  const std::string digits = part.substr(dot + 1);
  // At most four digits keep std::stoi within int, so it cannot throw; ":0.12345" gives screen 0.
  if (!allDigits(digits) || digits.size() > 4) return 0;
  return std::stoi(digits);
}

std::string instanceLockFileName(const std::string& executableName, const std::string& display) {
  std::string d = display;
  const auto colon = d.rfind(':');
  if (colon != std::string::npos) {
    const auto dot = d.find('.', colon);
    // Only a tail of digits is cut: "host:10.1" becomes "host:10" and ends up as "host_10" in the
    // name, while ":0.x" keeps its tail.
    if (dot != std::string::npos && allDigits(d.substr(dot + 1))) d.erase(dot);
  }
  if (d.empty()) d = "nodisplay";
  std::string name = sanitized(executableName);
  if (name.empty() || name == "." || name == "..") name = "_";
  return name + "@" + sanitized(d) + ".lock";
}

}  // namespace zol
