#pragma once
// The Screenshot portal service with its wait made explicit (tests shorten it), and its
// error box texts. No Qt in this header.

#include <chrono>
#include <memory>

#include "platform/screen/screen_service.h"

namespace zol {

// `answerBound`: how long one request waits for the portal's answer, the user's answer to
// the desktop's "allow screenshots?" question included.
std::unique_ptr<ScreenService> createPortalScreenService(std::chrono::milliseconds answerBound);

// The bound from a count of seconds as text (ZOL_PORTAL_ANSWER_SECONDS, 1..3600); two
// minutes when it is unset or not such a number.
std::chrono::milliseconds portalAnswerBound(const char* seconds);

extern const char* const kPortalMissingText;    // no portal, or one without Screenshot
extern const char* const kPortalCancelledText;  // the user cancelled (response 1)
extern const char* const kPortalDeniedText;     // refused or failed (response 2)

}  // namespace zol
