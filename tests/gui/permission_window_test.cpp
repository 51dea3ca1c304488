// The window before the desktop's first question about pictures: 続ける goes on and leaves it
// shown (it must keep the focus while the desktop asks), closing it is a no, and it is off the
// screen once dismissed.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "capture/permission_window.h"

namespace {

TEST(PermissionWindow, GoesOnOnlyByItsButtonAndStaysShownUntilDismissed) {
  struct Case {
    const char* what;
    bool pressContinue;  // else the window is closed
  };
  for (const Case c : {Case{"続ける", true}, Case{"closed", false}}) {
    SCOPED_TRACE(c.what);
    zol::PermissionWindow window;
    QTimer::singleShot(0, &window, [&] {
      ASSERT_TRUE(window.isVisible()) << "the question was never shown";
      EXPECT_TRUE(window.L_Text->text().contains(QStringLiteral("許可")))
          << window.L_Text->text().toStdString();
      if (c.pressContinue)
        window.B_Continue->click();
      else
        window.QWidget::close();
    });
    const bool goOn = window.ask();
    EXPECT_EQ(goOn, c.pressContinue);
    EXPECT_EQ(window.isVisible(), c.pressContinue) << "shown while the desktop asks, and only then";
    if (goOn) {
      EXPECT_FALSE(window.B_Continue->isEnabled()) << "a second press would ask the desktop twice";
      EXPECT_FALSE(window.ask()) << "asked again while the desktop asks";
      EXPECT_TRUE(window.isVisible());
      window.dismiss();
      EXPECT_FALSE(window.isVisible());
    }
  }
}

}  // namespace
