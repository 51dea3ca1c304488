/*
 * Builds the path from the two strings alone, without asking the bus; a name lacking the leading
 * ':' stays whole.
 */
#include "platform/desktop/portal_path.h"

namespace zol {

std::string portalRequestPath(const std::string& uniqueName, const std::string& token) {
  std::string sender = uniqueName;
  if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}

}  // namespace zol
