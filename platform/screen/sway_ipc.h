#pragma once
// A client of sway's IPC socket ($SWAYSOCK) without any toolkit: one request, its reply's
// JSON. No Qt in this header.

#include <cstdint>
#include <optional>
#include <string>

namespace zol {

// The message type of sway's get_tree request: every output, workspace and window.
constexpr std::uint32_t kSwayGetTree = 4;

// One request of `type` (no payload) to the sway of this user: the reply's payload. nullopt
// when there is no sway socket of this user or the reply is not sway's; throws
// std::runtime_error, its message for the user, when sway does not answer within 5 s.
std::optional<std::string> askSway(std::uint32_t type);

}  // namespace zol
