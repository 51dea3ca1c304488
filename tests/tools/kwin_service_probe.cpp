// Drives the program's KWin picture service directly, for the end-to-end tests of what it
// answers where the program cannot tell (no desktop entry, no ScreenShot2 on the bus).
//
//   kwin_service_probe desktop|window
//
// Prints one line: "none" when the service is not offered here, "picture WIDTHxHEIGHT",
// "nothing" (the service passes the target on), or "error " and the text for the user.
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

#include "platform/screen/screen_backends.h"

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2 || (std::strcmp(argv[1], "desktop") != 0 && std::strcmp(argv[1], "window") != 0)) {
    std::fputs("usage: kwin_service_probe desktop|window\n", stderr);
    return 2;
  }
  const auto service = zol::createKWinScreenService();
  if (!service) {
    std::puts("none");
    return 0;
  }
  try {
    const std::optional<zol::ScreenGrab> grab = std::strcmp(argv[1], "desktop") == 0
                                                    ? service->captureDesktop()
                                                    : service->captureActiveWindow();
    if (grab)
      std::printf("picture %dx%d\n", grab->picture.width(), grab->picture.height());
    else
      std::puts("nothing");
  } catch (const std::exception& e) {
    std::printf("error %s\n", e.what());
  }
  return 0;
}
