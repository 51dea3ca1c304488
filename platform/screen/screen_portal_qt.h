#pragma once
// The Screenshot portal service with its wait made explicit (tests shorten it), and its
// error box texts. No Qt in this header.

#include <chrono>
#include <memory>
#include <string>

#include "platform/screen/screen.h"
#include "platform/screen/screen_service.h"

namespace zol {

// `answerBound`: how long one request waits for the portal's answer, the user's answer to
// the desktop's "allow screenshots?" question included.
// `prompt`: see createPortalScreenService in screen_backends.h.
std::unique_ptr<ScreenService> createPortalScreenService(std::chrono::milliseconds answerBound,
                                                         PermissionPrompt* prompt = nullptr);

// The same on the bus at `address` (a D-Bus address), without a prompt: tests bring a bus and
// a portal of their own.
std::unique_ptr<ScreenService> createPortalScreenServiceOnBus(std::chrono::milliseconds answerBound,
                                                              const std::string& address);

// The desktop's permission for captures, asked through the portal and the permission store on
// the bus at `address` (a D-Bus address such as "unix:path=..."): tests bring a bus and
// services of their own.
std::unique_ptr<ScreenPermission> createPortalScreenPermissionOnBus(
    std::chrono::milliseconds answerBound, PermissionPrompt& prompt, const std::string& address);

// The bound from a count of seconds as text (ZOL_PORTAL_ANSWER_SECONDS, 1..3600); two
// minutes when it is unset or not such a number.
std::chrono::milliseconds portalAnswerBound(const char* seconds);

extern const char* const kPortalMissingText;  // no portal, or one without Screenshot
extern const char* const kPortalStoppedText;  // the portal left the bus while it was asked
// The desktop refused or failed (response 2): with the way to allow captures for `appId`,
// the id the portal knows the program by ("" for a program outside a sandbox it knows no id
// of). The user's cancel (response 1, or any answer but a picture from the window picker)
// is no error: the service throws CaptureCancelled then.
std::string portalDeniedText(const std::string& appId);

}  // namespace zol
