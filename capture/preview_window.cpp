#include "capture/preview_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "base/step_log.h"
#include "capture/preview_fit.h"
#include "platform/windows/window_state_x11.h"

// The icons live in this library's compiled resources (see main_window.cpp).
static void initZolResources() { Q_INIT_RESOURCE(zol); }

namespace zol {
namespace {

// How long the preview may take to reach the screen before the pause starts anyway (a
// window that never shows there as painted: covered, or made translucent by the desktop).
constexpr int kOnScreenLimitMs = 3000;

QFont gothic(int pixels, bool bold = false) {
  QFont f;
  f.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

// Paints now what is waiting to be painted in the window, if anything; nothing is marked
// for painting anew (a window already on the screen with its picture is not drawn again).
void paintPending(QWidget* window) {
  QCoreApplication::sendPostedEvents(window->window(), QEvent::UpdateRequest);
}

// Waits with the event loop running, for at most a given time or until the window is
// exposed (mapped, or uncovered), whichever comes first: the window manager maps a window
// between two polls, and its check should follow the painting at once.
class ExposeWait final : public QObject {
 public:
  explicit ExposeWait(QWindow* window) : window_(window) {
    if (window_) window_->installEventFilter(this);
  }
  ~ExposeWait() override {
    if (window_) window_->removeEventFilter(this);
  }

  void wait(int ms) {
    QEventLoop loop;
    loop_ = &loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    loop_ = nullptr;
  }

 private:
  bool eventFilter(QObject*, QEvent* event) override {
    // The window handles the event first; the wait ends once it has.
    if (event->type() == QEvent::Expose && loop_) loop_->quit();
    return false;
  }

  QPointer<QWindow> window_;
  QEventLoop* loop_ = nullptr;
};

}  // namespace

QImage toQImage(const Bitmap24& picture) {
  if (picture.empty()) return {};
  // The bitmap's rows are B,G,R; Format_BGR888 reads them as they lie.
  const QImage view(picture.data(), picture.width(), picture.height(),
                    static_cast<qsizetype>(picture.stride()), QImage::Format_BGR888);
  return view.copy();
}

TF_Pre::TF_Pre(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  initZolResources();
  setObjectName(QStringLiteral("F_Pre"));
  setWindowTitle(QStringLiteral("Zol VariduRozu2"));
  setWindowIcon(QIcon(QStringLiteral(":/icons/zol48.png")));
  setFixedSize(413, 440);
  setFont(gothic(13));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  pal.setColor(QPalette::WindowText, Qt::black);
  setPalette(pal);
  setAutoFillBackground(true);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(8, 35, 400, 400);
  Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  Label1 = new QLabel(QStringLiteral("印刷 又は 画像ファイル保存プレビュー"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(8, 8, 359, 21);
  Label1->setFont(gothic(21, true));

  // Written over the lower part of the picture, on a white ground.
  L_SaveFilePath = new QLabel(this);
  L_SaveFilePath->setObjectName(QStringLiteral("L_SaveFilePath"));
  L_SaveFilePath->setFont(gothic(12));
  L_SaveFilePath->setAutoFillBackground(true);
  L_SaveFilePath->move(24, 368);
  L_SaveFilePath->resize(77, 12);
}

void TF_Pre::setPicture(const Bitmap24& capture) {
  if (capture.empty()) {
    shown_ = QImage();
    Image1->clear();
    return;
  }
  const FitSize fit = fitProportional(capture.width(), capture.height(), 400, 400);
  // On a scaled screen the box of 400 x 400 covers more of the screen's pixels: the picture
  // is made in those (the same size on the screen, but sharp), not enlarged from 400.
  const qreal scale = std::max<qreal>(1, devicePixelRatioF());
  const int width = std::max(1, qRound(fit.width * scale)),
            height = std::max(1, qRound(fit.height * scale));
  // The window's own picture, in the screen's pixel format. Its bytes are written in place
  // when its size is that of the last one (captures of one screen): the label's pixmap, which
  // shares them, is dropped first, so nothing new is allocated (after an idle spell fresh
  // memory costs more than the stretch itself).
  Image1->clear();
  if (shown_.width() != width || shown_.height() != height ||
      shown_.format() != QImage::Format_RGB32)
    shown_ = QImage(width, height, QImage::Format_RGB32);
  shown_.setDevicePixelRatio(scale);
  stretchToRgb32(capture, width, height, reinterpret_cast<std::uint32_t*>(shown_.bits()),
                 static_cast<std::size_t>(shown_.bytesPerLine()) / sizeof(std::uint32_t));
  Image1->setPixmap(QPixmap::fromImage(shown_));
}

void TF_Pre::setPathLine(const std::string& text) {
  L_SaveFilePath->setText(QString::fromStdString(text));
  L_SaveFilePath->adjustSize();
}

void TF_Pre::show() {
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect area = s->geometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  QWidget::show();
}

// The pause is for the user to see the capture: it starts once the screen shows the window
// with its picture. A compositing window manager draws a newly mapped window only when it
// next composites the screen, which on a loaded or throttled desktop takes longer than the
// whole pause.
void TF_Pre::bringToFront() {
  QElapsedTimer waited;
  waited.start();
  ExposeWait exposed(windowHandle());
  while (!paintedOnScreen(this) && waited.elapsed() < kOnScreenLimitMs) {
    // Not yet exposed, the check costs nothing and the window manager maps it any moment;
    // exposed, each check reads the window back from the screen.
    const QWindow* handle = windowHandle();
    exposed.wait(handle && handle->isExposed() ? 4 : 1);
    paintPending(this);
  }
  markStep("on-screen");
  SetTopMost(this);
}

void TF_Pre::hide() { QWidget::hide(); }

// At least `ms` and hardly more: a coarse timer (Qt's default) may end a wait up to 5 % early,
// and the event loop wakes for a timer in whole milliseconds, often one or more late. The
// loop runs until shortly before the end; the last moment is slept to the microsecond.
void pauseWithEvents(int ms) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kSlept = std::chrono::milliseconds(2);
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (auto left = end - kSlept - Clock::now(); left.count() > 0;
       left = end - kSlept - Clock::now()) {
    QEventLoop loop;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(left);
    QTimer::singleShot(static_cast<int>(wait.count()), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
  }
  std::this_thread::sleep_until(end);
}

void SetTopMost(QWidget* myhandle) {
  QCoreApplication::processEvents();
  pauseWithEvents(100);
  myhandle->raise();
  myhandle->activateWindow();
  setKeepAbove(myhandle, true);
  paintPending(myhandle);
  QCoreApplication::processEvents();
  setKeepAbove(myhandle, false);
  paintPending(myhandle);
  QCoreApplication::processEvents();
  pauseWithEvents(300);
  markStep("pauses-end");
}

}  // namespace zol
