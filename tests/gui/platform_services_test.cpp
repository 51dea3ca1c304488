#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QThreadPool>

#include "platform/clipboard/clipboard.h"
#include "platform/clipboard/clipboard_transfer_qt.h"
#include "platform/system/folders.h"
#include "platform/picture/png_picture.h"
#include "platform/hotkeys/hotkeys.h"
#include "platform/system/shell.h"

namespace {

// Sets an environment variable for the length of a scope (nullopt: unset).
class EnvGuard {
 public:
  EnvGuard(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~EnvGuard() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace

TEST(PlatformFolders, ConfigFolderFollowsXdgConfigHome) {
  EnvGuard home("HOME", "/home/tester");
  struct Case {
    std::optional<std::string> xdg;
    std::string expected;
  };
  const Case kCases[] = {
      {std::nullopt, "/home/tester/.config"},
      {"", "/home/tester/.config"},
      {"relative/config", "/home/tester/.config"},  // invalid: only absolute paths count
      {"/srv/conf", "/srv/conf"},
      {"/srv/conf/", "/srv/conf"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.xdg.value_or("(unset)"));
    EnvGuard xdg("XDG_CONFIG_HOME", c.xdg);
    EXPECT_EQ(zol::configFolder(), c.expected);
  }
}

TEST(PlatformFolders, DocumentsFolderIsTheXdgDocumentsFolderWithoutTrailingSlash) {
  const std::string docs = zol::documentsFolder();
  ASSERT_FALSE(docs.empty());
  EXPECT_EQ(docs.front(), '/');
  EXPECT_NE(docs.back(), '/');
}

TEST(PlatformShell, ApplicationTitleIsTheDisplayNameOnlyWhenOneIsSet) {
  const QString before = QGuiApplication::applicationDisplayName();
  QGuiApplication::setApplicationDisplayName(QString());
  EXPECT_EQ(zol::applicationTitle(), "Zol ScreenShot");
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Other Title"));
  EXPECT_EQ(zol::applicationTitle(), "Other Title");
  QGuiApplication::setApplicationDisplayName(before);
}

TEST(PlatformHotkeys, WithoutAnXServerEveryRegistrationIsRefused) {
  // The window tests run on the offscreen platform: no global keys to grab.
  auto hotkeys = zol::createSystemHotkeys();
  EXPECT_FALSE(hotkeys->registerHotKey(101, 0, 0x2C));
  hotkeys->unregisterHotKey(101);
}

// Qt's readers (X11 asks for image/png, image/bmp, ... through these) get the capture's
// pixels from the held copy, and the same pixels after the idle step made it compact.
TEST(PlatformClipboard, ReadersGetTheCaptureBeforeAndAfterTheIdleStep) {
  zol::Bitmap24 capture(333, 17);  // an odd width pads the rows
  for (int y = 0; y < capture.height(); ++y)
    for (int x = 0; x < capture.width(); ++x)
      capture.setPixel(x, y, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y * 15),
                       static_cast<std::uint8_t>(x ^ y));
  const auto clipboard = zol::createSystemClipboard();
  clipboard->setImage(std::make_shared<zol::Bitmap24>(capture));
  const auto samePixels = [&capture](const QImage& got) {
    if (got.size() != QSize(capture.width(), capture.height())) return false;
    for (int y = 0; y < capture.height(); ++y)
      for (int x = 0; x < capture.width(); ++x) {
        const std::uint8_t* p = capture.row(y) + 3 * x;
        if (got.pixel(x, y) != qRgb(p[2], p[1], p[0])) return false;
      }
    return true;
  };
  const auto pngPixels = [&] {
    const QByteArray png =
        QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/png"));
    std::vector<std::uint8_t> scratch;
    const auto d = zol::decodeScreenshotPng(reinterpret_cast<const std::uint8_t*>(png.constData()),
                                            static_cast<std::size_t>(png.size()), scratch);
    return d.result == zol::PngDecode::Result::Done &&
           samePixels(QImage(d.picture.data(), d.picture.width(), d.picture.height(),
                             static_cast<qsizetype>(d.picture.stride()), QImage::Format_BGR888));
  };
  EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasImage());
  EXPECT_TRUE(samePixels(QGuiApplication::clipboard()->image())) << "from the held copy";

  clipboard->compact();
  QThreadPool::globalInstance()->waitForDone();
  EXPECT_TRUE(samePixels(QGuiApplication::clipboard()->image())) << "decoded from the file";
  EXPECT_TRUE(pngPixels()) << "the file itself";
  clipboard->compact();  // nothing left to do
  EXPECT_TRUE(samePixels(QGuiApplication::clipboard()->image()));
}

// A reader that takes part of the file and goes away (`wl-paste | head -c 10`): the transfer
// ends, and the program lives on (SIGPIPE's default would end it). One that takes all gets
// every byte.
TEST(PlatformClipboard, TransfersSurviveReadersThatGoAway) {
  ASSERT_EQ(signal(SIGPIPE, SIG_DFL), SIG_DFL) << "the test needs SIGPIPE's default action";
  auto data = std::make_shared<zol::ClipboardPicture::Png>(std::size_t{1} << 20);
  for (std::size_t i = 0; i < data->size(); ++i) (*data)[i] = static_cast<std::uint8_t>(i * 7);
  const auto waitGone = [](const QPointer<QObject>& t) {
    for (int i = 0; i < 300 && t; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return t.isNull();
  };
  QObject parent;
  {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    QPointer<QObject> t = new zol::ClipboardTransfer(fds[1], data, &parent);
    char head[10];
    ASSERT_EQ(read(fds[0], head, sizeof head), static_cast<ssize_t>(sizeof head));
    close(fds[0]);
    EXPECT_TRUE(waitGone(t));
  }
  {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    QPointer<QObject> t = new zol::ClipboardTransfer(fds[1], data, &parent);
    std::vector<std::uint8_t> got;
    char buf[65536];
    for (int i = 0; i < 3000; ++i) {
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n == 0) break;  // the transfer closed its end
      if (n > 0) got.insert(got.end(), buf, buf + n);
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    close(fds[0]);
    EXPECT_TRUE(got == *data);
    EXPECT_TRUE(waitGone(t));
  }
}
