// A bare client of KWin's org.kde.KWin.ScreenShot2, independent of the program's own code:
// the end-to-end tests compare the program's captures with its pictures, and the benchmark
// times it as the peer of a whole capture request.
//
//   kwin_screenshot_probe workspace|active-window OUT.ppm|OUT.pam [REPEAT]
//
// Calls CaptureWorkspace or CaptureActiveWindow REPEAT times (default 1), each time reading
// the pixels from the pipe on a thread of its own while the call is pending, and writes the
// last picture as a binary PPM (R,G,B, alpha dropped), or for a name ending in .pam as a PAM
// of R,G,B,A with straight alpha. Prints one line per call:
//   call <milliseconds> <width>x<height> format=<QImage format>
// Exits 1 with the D-Bus error name on stderr when KWin refuses.

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QImage>
#include <QVariantMap>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Raw {
  std::vector<unsigned char> bytes;
  QVariantMap results;
  QString error;
};

Raw capture(const QString& method) {
  Raw raw;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    raw.error = QStringLiteral("pipe2 failed");
    return raw;
  }
  std::thread reader([&raw, fd = fds[0]] {
    unsigned char chunk[1 << 16];
    for (;;) {
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n > 0) {
        raw.bytes.insert(raw.bytes.end(), chunk, chunk + n);
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
  });
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
      QStringLiteral("org.kde.KWin.ScreenShot2"), method);
  QVariantMap options;
  options.insert(QStringLiteral("include-cursor"), false);
  options.insert(QStringLiteral("include-decoration"), true);
  options.insert(QStringLiteral("include-shadow"), false);
  options.insert(QStringLiteral("native-resolution"), true);
  options.insert(QStringLiteral("hide-caller-windows"), false);
  {
    QDBusUnixFileDescriptor writeEnd(fds[1]);
    close(fds[1]);
    call << options << QVariant::fromValue(writeEnd);
  }
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 30000);
  call = QDBusMessage();  // our last copy of the write end: the reader sees the end of the data
  // KWin closes its copy once the pixels are written, or at once when it refuses.
  reader.join();
  close(fds[0]);
  if (reply.type() != QDBusMessage::ReplyMessage)
    raw.error = reply.errorName() + QLatin1Char(' ') + reply.errorMessage();
  else
    raw.results = qdbus_cast<QVariantMap>(reply.arguments().value(0));
  return raw;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 3) {
    std::fputs("usage: kwin_screenshot_probe workspace|active-window OUT.ppm [REPEAT]\n", stderr);
    return 2;
  }
  const std::string what = argv[1];
  const QString method = what == "workspace" ? QStringLiteral("CaptureWorkspace")
                                             : QStringLiteral("CaptureActiveWindow");
  const int repeat = argc > 3 ? std::atoi(argv[3]) : 1;
  Raw raw;
  for (int i = 0; i < repeat; ++i) {
    QElapsedTimer timer;
    timer.start();
    raw = capture(method);
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (!raw.error.isEmpty()) {
      std::fprintf(stderr, "%s\n", raw.error.toUtf8().constData());
      return 1;
    }
    std::printf("call %.1f %ux%u format=%u\n", ms,
                raw.results.value(QStringLiteral("width")).toUInt(),
                raw.results.value(QStringLiteral("height")).toUInt(),
                raw.results.value(QStringLiteral("format")).toUInt());
    std::fflush(stdout);
  }
  const int width = static_cast<int>(raw.results.value(QStringLiteral("width")).toUInt());
  const int height = static_cast<int>(raw.results.value(QStringLiteral("height")).toUInt());
  const qsizetype stride = raw.results.value(QStringLiteral("stride")).toUInt();
  const auto format =
      static_cast<QImage::Format>(raw.results.value(QStringLiteral("format")).toUInt());
  if (width < 1 || height < 1 || stride < width ||
      raw.bytes.size() < static_cast<size_t>(stride) * height) {
    std::fprintf(stderr, "short picture: %zu bytes for %dx%d stride %lld\n", raw.bytes.size(),
                 width, height, static_cast<long long>(stride));
    return 1;
  }
  const QImage view(raw.bytes.data(), width, height, stride, format);
  const std::string name = argv[2];
  const bool withAlpha = name.size() > 4 && name.compare(name.size() - 4, 4, ".pam") == 0;
  const QImage pixels =
      view.convertToFormat(withAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
  FILE* out = std::fopen(argv[2], "wb");
  if (!out) return 1;
  if (withAlpha)
    std::fprintf(out, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                 width, height);
  else
    std::fprintf(out, "P6\n%d %d\n255\n", width, height);
  const size_t rowBytes = static_cast<size_t>(width) * (withAlpha ? 4 : 3);
  for (int y = 0; y < height; ++y) std::fwrite(pixels.constScanLine(y), 1, rowBytes, out);
  return std::fclose(out) == 0 ? 0 : 1;
}
