// A window of one solid colour for the Wayland end-to-end tests: a known scene whose
// pictures can be checked pixel by pixel.
//
//   solid_window TITLE WIDTH HEIGHT RRGGBB
//
// Shows a WIDTH x HEIGHT window (its inside, in device pixels at scale 1) titled TITLE,
// filled with the colour, and prints "shown" once the first frame is painted and "active"
// / "inactive" whenever it gains or loses the focus.
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>

#include <cstdio>
#include <cstdlib>

namespace {

class SolidWindow : public QRasterWindow {
 public:
  explicit SolidWindow(QColor colour) : colour_(colour) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(QRect(QPoint(0, 0), size()), colour_);
    if (!shown_) {
      shown_ = true;
      say("shown");
    }
  }
  void focusInEvent(QFocusEvent*) override { say("active"); }
  void focusOutEvent(QFocusEvent*) override { say("inactive"); }

 private:
  static void say(const char* what) {
    std::printf("%s\n", what);
    std::fflush(stdout);
  }

  QColor colour_;
  bool shown_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 5) {
    std::fputs("usage: solid_window TITLE WIDTH HEIGHT RRGGBB\n", stderr);
    return 2;
  }
  SolidWindow window(QColor(QLatin1Char('#') + QString::fromLatin1(argv[4])));
  window.setTitle(QString::fromUtf8(argv[1]));
  const QSize size(std::atoi(argv[2]), std::atoi(argv[3]));
  window.setMinimumSize(size);
  window.setMaximumSize(size);
  window.resize(size);
  window.show();
  return QGuiApplication::exec();
}
