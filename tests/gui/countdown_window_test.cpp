#include "capture/countdown_window.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <string>
#include <vector>

#include "platform/overlay/corner_panel.h"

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

// A corner panel that keeps what it was asked to show: the content's drawing each time.
class FakePanel : public CornerPanel {
 public:
  void show(QWidget& content) override {
    shown_ = true;
    QImage drawing(content.size(), QImage::Format_RGB32);
    content.render(&drawing);
    drawings.push_back(drawing);
    const auto* seconds = content.findChild<QLabel*>(QStringLiteral("L_Seconds"));
    const auto* note = content.findChild<QLabel*>(QStringLiteral("L_Note"));
    lines.push_back(seconds->text().toStdString() +
                    (note->isHidden() ? "" : " / " + note->text().toStdString()));
  }
  void hide() override {
    shown_ = false;
    ++hides;
  }
  bool shown() const override { return shown_; }

  std::vector<QImage> drawings;
  std::vector<std::string> lines;
  int hides = 0;

 private:
  bool shown_ = false;
};

TEST(CountdownWindow, WithAPanelIsShownThereAndNeverAsAWindow) {
  FakePanel panel;
  CountdownWindow window(&panel);
  window.showSeconds(3);
  window.showSeconds(2);
  window.noteIgnored();
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(window.shown());
  EXPECT_EQ(panel.lines, (std::vector<std::string>{"3 秒後に取り込みます", "2 秒後に取り込みます",
                                                   "2 秒後に取り込みます / 取り込みの待ち中です"}));
  ASSERT_EQ(panel.drawings.size(), 3u);
  EXPECT_EQ(panel.drawings[0].size(), window.size());
  EXPECT_NE(panel.drawings[0], panel.drawings[1]);  // the seconds drawn anew
  // The children are laid out although the window was never shown: the button lies inside.
  EXPECT_TRUE(window.rect().contains(window.B_Cancel->geometry()));
  EXPECT_FALSE(window.B_Cancel->geometry().isEmpty());
  window.hideFromScreen();
  EXPECT_EQ(panel.hides, 1);
  EXPECT_FALSE(window.shown());
}

TEST(CountdownWindow, APanelClickCancelsOnlyOnTheButton) {
  FakePanel panel;
  CountdownWindow window(&panel);
  int cancels = 0;
  window.onCancel = [&cancels] { ++cancels; };
  window.showSeconds(5);
  const QRect button = window.B_Cancel->geometry();
  struct Click {
    const char* what;
    QPoint at;
    int cancels;
  };
  const Click clicks[] = {
      {"above the button, on the seconds", QPoint(button.center().x(), 2), 0},
      {"left of the button", QPoint(button.left() - 1, button.center().y()), 0},
      {"the button's middle", button.center(), 1},
      {"the button's top-left pixel", button.topLeft(), 1},
      {"the button's bottom-right pixel", button.bottomRight(), 1},
  };
  for (const Click& c : clicks) {
    SCOPED_TRACE(c.what);
    cancels = 0;
    panel.onClick(c.at.x(), c.at.y());
    EXPECT_EQ(cancels, c.cancels);
  }
  window.hideFromScreen();
  cancels = 0;
  panel.onClick(button.center().x(), button.center().y());
  EXPECT_EQ(cancels, 0);  // a click that arrives after the hide
}

}  // namespace
}  // namespace zol
