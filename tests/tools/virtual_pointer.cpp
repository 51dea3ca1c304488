// A pointer device for a headless wlroots desktop (sway), which has none of its own: without
// one the seat offers its clients no pointer. The device is the compositor's virtual pointer
// (zwlr_virtual_pointer_manager_v1), there as long as this program runs, and it moves and
// presses as a real mouse does: sway's `seat seat0 cursor set` sends no motion while a
// button is held, so a drag needs the device's own motion. Prints "ready" once the
// compositor has made the device, then reads commands on stdin, one a line, and answers
// "ok" once the compositor has taken each:
//   move X Y WIDTH HEIGHT   the pointer to X,Y of a layout WIDTH x HEIGHT (absolute motion)
//   press | release          the left button
//   virtual_pointer
// The two interfaces are declared here by hand (requests in protocol order).
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>

namespace {

extern const wl_interface pointerInterface;

const wl_interface* createTypes[] = {&wl_seat_interface, &pointerInterface};
const wl_interface* noTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};

const wl_message managerRequests[] = {
    {"create_virtual_pointer", "?on", createTypes},
    {"destroy", "", nullptr},
};
const wl_message pointerRequests[] = {
    {"motion", "uff", noTypes},        {"motion_absolute", "uuuuu", noTypes},
    {"button", "uuu", noTypes},        {"axis", "uuf", noTypes},
    {"frame", "", nullptr},            {"axis_source", "u", noTypes},
    {"axis_stop", "uu", noTypes},      {"axis_discrete", "uufi", noTypes},
    {"destroy", "", nullptr},
};

const wl_interface managerInterface = {"zwlr_virtual_pointer_manager_v1", 1, 2, managerRequests, 0, nullptr};
const wl_interface pointerInterface = {"zwlr_virtual_pointer_v1", 1, 9, pointerRequests, 0, nullptr};

struct Globals {
  wl_seat* seat = nullptr;
  wl_proxy* manager = nullptr;
};

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* g = static_cast<Globals*>(data);
  if (!g->seat && std::strcmp(interface, wl_seat_interface.name) == 0)
    g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  else if (!g->manager && std::strcmp(interface, managerInterface.name) == 0)
    g->manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &managerInterface, 1));
}

void onGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

enum PointerRequest : uint32_t { kMotionAbsolute = 1, kButton = 2, kFrame = 4 };
constexpr uint32_t kLeftButton = 0x110;  // BTN_LEFT

uint32_t nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "virtual_pointer: no Wayland display\n");
    return 1;
  }
  Globals g;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registryListener, &g);
  wl_display_roundtrip(display);
  if (!g.seat || !g.manager) {
    std::fprintf(stderr, "virtual_pointer: the compositor offers no %s\n",
                 g.seat ? managerInterface.name : "seat");
    return 1;
  }
  wl_proxy* pointer = wl_proxy_marshal_constructor(g.manager, 0, &pointerInterface, g.seat, nullptr);
  if (!pointer || wl_display_roundtrip(display) < 0) {
    std::fprintf(stderr, "virtual_pointer: the compositor refused the pointer\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "move") {
      uint32_t x = 0, y = 0, width = 0, height = 0;
      if (!(words >> x >> y >> width >> height) || !width || !height) {
        std::printf("error: move X Y WIDTH HEIGHT\n");
        std::fflush(stdout);
        continue;
      }
      wl_proxy_marshal(pointer, kMotionAbsolute, nowMs(), x, y, width, height);
    } else if (command == "press" || command == "release") {
      wl_proxy_marshal(pointer, kButton, nowMs(), kLeftButton,
                       uint32_t(command == "press" ? WL_POINTER_BUTTON_STATE_PRESSED
                                                   : WL_POINTER_BUTTON_STATE_RELEASED));
    } else {
      std::printf("error: unknown command\n");
      std::fflush(stdout);
      continue;
    }
    wl_proxy_marshal(pointer, kFrame);
    if (wl_display_roundtrip(display) < 0) return 1;
    std::printf("ok\n");
    std::fflush(stdout);
  }
  wl_display_disconnect(display);
  return 0;
}
