#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <string>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Test discovery runs this program without the test environment: no display is needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The viewer writes the shared thumbnail cache: the tests get a private one, never the user's.
  std::string cache = "/tmp/zol-gui-cache-XXXXXX";
  const bool privateCache = ::mkdtemp(cache.data()) != nullptr;
  if (privateCache) ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  int result = 0;
  {
    QApplication app(argc, argv);
    result = RUN_ALL_TESTS();
  }
  if (privateCache) QDir(QString::fromLocal8Bit(cache.c_str())).removeRecursively();
  return result;
}
