#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/folders.h"
#include "platform/hotkeys.h"
#include "platform/shell.h"

namespace {

// Sets an environment variable for the length of a scope (nullopt: unset).
class EnvGuard {
 public:
  EnvGuard(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  ~EnvGuard() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace

TEST(PlatformFolders, ConfigFolderFollowsXdgConfigHome) {
  EnvGuard home("HOME", "/home/tester");
  struct Case { std::optional<std::string> xdg; std::string expected; };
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
