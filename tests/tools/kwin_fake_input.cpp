// A mouse and a keyboard for a headless KWin, which has no input devices of its own: KWin's
// org_kde_kwin_fake_input (version 4 for keys). KWin offers it only to a program whose
// executable is the Exec= of a desktop entry listing the interface under
// X-KDE-Wayland-Interfaces (tests/e2e/kwin_desktop.py installs one for this tool). Prints
// "ready" once KWin has taken the device's authentication, then reads commands on stdin, one
// a line, and answers "ok" once KWin has taken each:
//   key CODE          a key (a Linux input code) pressed and released
//   down CODE | up CODE   a key pressed, released (modifiers held over the next lines)
//   move X Y          the pointer to X,Y of the layout (logical)
//   press | release   the left button
// The interface is declared here by hand (requests in protocol order).
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

namespace {

const wl_interface* noTypes[] = {nullptr, nullptr, nullptr};

const wl_message fakeInputRequests[] = {
    {"authenticate", "ss", noTypes},  {"pointer_motion", "ff", noTypes},
    {"button", "uu", noTypes},        {"axis", "uf", noTypes},
    {"touch_down", "2uff", noTypes},  {"touch_motion", "2uff", noTypes},
    {"touch_up", "2u", noTypes},      {"touch_cancel", "2", nullptr},
    {"touch_frame", "2", nullptr},    {"pointer_motion_absolute", "3ff", noTypes},
    {"keyboard_key", "4uu", noTypes},
};
const wl_interface fakeInputInterface = {"org_kde_kwin_fake_input", 4, 11,
                                         fakeInputRequests,         0, nullptr};

enum Request : uint32_t { kAuthenticate = 0, kButton = 2, kMotionAbsolute = 9, kKey = 10 };
constexpr uint32_t kLeftButton = 0x110;  // BTN_LEFT

struct Globals {
  wl_proxy* fakeInput = nullptr;
  uint32_t version = 0;
};

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
  auto* g = static_cast<Globals*>(data);
  if (!g->fakeInput && std::strcmp(interface, fakeInputInterface.name) == 0) {
    g->version = version < 4 ? version : 4;
    g->fakeInput =
        static_cast<wl_proxy*>(wl_registry_bind(registry, name, &fakeInputInterface, g->version));
  }
}

void onGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "kwin_fake_input: no Wayland display\n");
    return 1;
  }
  Globals g;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registryListener, &g);
  wl_display_roundtrip(display);
  if (!g.fakeInput || g.version < 4) {
    std::fprintf(stderr, "kwin_fake_input: KWin offers no %s (version 4) to this program\n",
                 fakeInputInterface.name);
    return 1;
  }
  wl_proxy_marshal(g.fakeInput, kAuthenticate, "zol e2e", "input of the end-to-end tests");
  if (wl_display_roundtrip(display) < 0) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    uint32_t code = 0;
    double x = 0, y = 0;
    if ((command == "key" || command == "down" || command == "up") && (words >> code)) {
      if (command != "up") wl_proxy_marshal(g.fakeInput, kKey, code, uint32_t{1});
      if (command != "down") wl_proxy_marshal(g.fakeInput, kKey, code, uint32_t{0});
    } else if (command == "move" && (words >> x >> y)) {
      wl_proxy_marshal(g.fakeInput, kMotionAbsolute, wl_fixed_from_double(x),
                       wl_fixed_from_double(y));
    } else if (command == "press" || command == "release") {
      wl_proxy_marshal(g.fakeInput, kButton, kLeftButton,
                       uint32_t(command == "press" ? WL_POINTER_BUTTON_STATE_PRESSED
                                                   : WL_POINTER_BUTTON_STATE_RELEASED));
    } else {
      std::printf("error: unknown command\n");
      std::fflush(stdout);
      continue;
    }
    if (wl_display_roundtrip(display) < 0) return 1;
    std::printf("ok\n");
    std::fflush(stdout);
  }
  wl_display_disconnect(display);
  return 0;
}
