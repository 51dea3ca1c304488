#include "capture/countdown_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

namespace zol {
namespace {

TEST(CountdownWindow, StaysAboveTakesNoFocusAndHasNoFrame) {
  CountdownWindow window;
  const Qt::WindowFlags flags = window.windowFlags();
  for (const Qt::WindowType flag :
       {Qt::WindowDoesNotAcceptFocus, Qt::WindowStaysOnTopHint, Qt::FramelessWindowHint}) {
    SCOPED_TRACE(static_cast<int>(flag));
    EXPECT_TRUE(flags.testFlag(flag));
  }
  EXPECT_EQ(window.windowType(), Qt::Tool);
  EXPECT_TRUE(window.testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_EQ(window.B_Cancel->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(window.B_Cancel->text().toStdString(), "キャンセル");
}

TEST(CountdownWindow, ShowsTheSecondsLeftAndTheIgnoredNote) {
  CountdownWindow window;
  EXPECT_FALSE(window.isVisible());
  const QSize size = window.size();
  for (const int seconds : {60, 10, 3, 1}) {
    SCOPED_TRACE(seconds);
    window.showSeconds(seconds);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.L_Seconds->text(), QStringLiteral("%1 秒後に取り込みます").arg(seconds));
    EXPECT_FALSE(window.L_Note->isVisible());
    EXPECT_EQ(window.size(), size);  // fixed: a tiling compositor floats it
  }
  window.noteIgnored();
  EXPECT_TRUE(window.L_Note->isVisible());
  EXPECT_EQ(window.L_Note->text().toStdString(), "取り込みの待ち中です");
  window.hideFromScreen();
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(window.L_Note->isVisible());
}

TEST(CountdownWindow, CancelTellsTheOwner) {
  CountdownWindow window;
  int cancels = 0;
  window.onCancel = [&cancels] { ++cancels; };
  window.showSeconds(5);
  window.B_Cancel->click();
  EXPECT_EQ(cancels, 1);
  window.B_Cancel->click();
  EXPECT_EQ(cancels, 2);  // the owner decides; a second press after its hide asks again
}

}  // namespace
}  // namespace zol
