#pragma once
// Where the desktop portal answers a request. No Qt in this header.

#include <string>

namespace zol {

// The object path of the Request the portal makes for a call that passes `token` as its
// handle_token: /org/freedesktop/portal/desktop/request/SENDER/TOKEN, SENDER being the
// caller's unique bus name (":1.42") without its leading ':' and with each '.' as '_'
// ("1_42"). Known before the call, so the answer can be listened for first.
std::string portalRequestPath(const std::string& uniqueName, const std::string& token);

}  // namespace zol
