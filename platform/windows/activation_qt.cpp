// Qt's Wayland platform reads an activation token from XDG_ACTIVATION_TOKEN when a window asks
// to be activated, and clears the variable once it has sent the token to the compositor. From
// Qt 6.8 on a window that is shown asks by itself, so the token is taken by show(); Qt 6.4
// shows without asking, and the token goes with the activation request that follows. The
// variable still set after show() tells the two apart, with no version test.

#include "platform/windows/activation_qt.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QWidget>

namespace zol {

namespace {
constexpr char kTokenVariable[] = "XDG_ACTIVATION_TOKEN";
}  // namespace

void activateWithToken(QWidget* window, const std::string& token) {
  if (!window) return;
  const bool withToken =
      !token.empty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
  if (withToken) qputenv(kTokenVariable, QByteArray::fromStdString(token));
  if (!window->isVisible()) window->show();
  window->raise();
  if (!withToken || qEnvironmentVariableIsSet(kTokenVariable)) window->activateWindow();
  // Not taken where the compositor has no xdg activation: it would otherwise reach the next
  // window that asks, long after the click it was made for.
  if (withToken) qunsetenv(kTokenVariable);
}

ScopedActivationToken::ScopedActivationToken(const std::string& token)
    : set_(!token.empty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
  if (set_) qputenv(kTokenVariable, QByteArray::fromStdString(token));
}

ScopedActivationToken::~ScopedActivationToken() {
  if (set_) qunsetenv(kTokenVariable);
}

}  // namespace zol
