// Bringing a window to the front with the desktop's activation token.

#include <gtest/gtest.h>

#include <QWidget>

#include <cstdlib>
#include <string>

#include "platform/windows/activation_qt.h"
#include "tests/gui/portal_test_support.h"

// Away from Wayland the token plays no part: the window is shown, raised and activated as
// without one, and the token is left nowhere for later windows.
TEST(ActivateWithToken, ShowsAndActivatesAndLeavesNoTokenBehind) {
  ::unsetenv("XDG_ACTIVATION_TOKEN");
  for (const std::string token : {"", "tok-1"}) {
    SCOPED_TRACE("token \"" + token + "\"");
    QWidget window;
    window.resize(200, 100);
    zol::activateWithToken(&window, token);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(zol::test::waitFor([&] { return window.isActiveWindow(); }, 30))
        << "the window never became active";
    EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
    // A window shown already is activated again.
    QWidget other;
    other.show();
    ASSERT_TRUE(zol::test::waitFor([&] { return other.isActiveWindow(); }, 30));
    zol::activateWithToken(&window, token);
    EXPECT_TRUE(zol::test::waitFor([&] { return window.isActiveWindow(); }, 30))
        << "the shown window never became active again";
  }
}
