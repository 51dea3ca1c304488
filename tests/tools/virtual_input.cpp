// A mouse and a keyboard for a headless wlroots desktop (sway), which has no input devices of
// its own: without them the seat offers its clients no pointer and no keyboard.
// - The pointer is the compositor's virtual pointer (zwlr_virtual_pointer_manager_v1) and
//   moves and presses as a real mouse does (sway's `seat seat0 cursor set` sends no motion
//   while a button is held, so a drag needs a device's own motion).
// - The keyboard (zwp_virtual_keyboard_manager_v1, US layout) only stays: a client binds its
//   wl_keyboard when the seat first has a keyboard, so keys that `wtype` (whose keyboard
//   comes and goes with each run) sends at once would otherwise reach clients that have
//   not bound one yet, and be lost.
// Both are there as long as this program runs. Prints "ready" once the compositor has made
// them, then reads commands on stdin, one a line, and answers "ok" once the compositor has
// taken each:
//   move X Y WIDTH HEIGHT   the pointer to X,Y of a layout WIDTH x HEIGHT (absolute motion)
//   press | release          the left button
//   virtual_input
// The interfaces are declared here by hand (requests in protocol order).
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

extern const wl_interface pointerInterface;

const wl_interface* createTypes[] = {&wl_seat_interface, &pointerInterface};
const wl_interface* noTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};

const wl_message managerRequests[] = {
    {"create_virtual_pointer", "?on", createTypes},
    {"destroy", "", nullptr},
};
const wl_message pointerRequests[] = {
    {"motion", "uff", noTypes},   {"motion_absolute", "uuuuu", noTypes},
    {"button", "uuu", noTypes},   {"axis", "uuf", noTypes},
    {"frame", "", nullptr},       {"axis_source", "u", noTypes},
    {"axis_stop", "uu", noTypes}, {"axis_discrete", "uufi", noTypes},
    {"destroy", "", nullptr},
};

const wl_interface managerInterface = {
    "zwlr_virtual_pointer_manager_v1", 1, 2, managerRequests, 0, nullptr};
const wl_interface pointerInterface = {"zwlr_virtual_pointer_v1", 1, 9,
                                       pointerRequests,           0, nullptr};

extern const wl_interface keyboardInterface;
const wl_interface* createKeyboardTypes[] = {&wl_seat_interface, &keyboardInterface};
const wl_message keyboardManagerRequests[] = {
    {"create_virtual_keyboard", "on", createKeyboardTypes},
};
const wl_message keyboardRequests[] = {
    {"keymap", "uhu", noTypes},
    {"key", "uuu", noTypes},
    {"modifiers", "uuuu", noTypes},
    {"destroy", "", nullptr},
};
const wl_interface keyboardManagerInterface = {"zwp_virtual_keyboard_manager_v1", 1, 1,
                                               keyboardManagerRequests,           0, nullptr};
const wl_interface keyboardInterface = {"zwp_virtual_keyboard_v1", 1, 4,
                                        keyboardRequests,          0, nullptr};

// The keymap the compositor and its clients compile (xkbcommon resolves the includes).
const char kKeymap[] =
    "xkb_keymap {\n"
    "  xkb_keycodes { include \"evdev+aliases(qwerty)\" };\n"
    "  xkb_types { include \"complete\" };\n"
    "  xkb_compat { include \"complete\" };\n"
    "  xkb_symbols { include \"pc+us+inet(evdev)\" };\n"
    "};\n";

struct Globals {
  wl_seat* seat = nullptr;
  wl_proxy* manager = nullptr;
  wl_proxy* keyboardManager = nullptr;
};

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* g = static_cast<Globals*>(data);
  if (!g->seat && std::strcmp(interface, wl_seat_interface.name) == 0)
    g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  else if (!g->manager && std::strcmp(interface, managerInterface.name) == 0)
    g->manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &managerInterface, 1));
  else if (!g->keyboardManager && std::strcmp(interface, keyboardManagerInterface.name) == 0)
    g->keyboardManager =
        static_cast<wl_proxy*>(wl_registry_bind(registry, name, &keyboardManagerInterface, 1));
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
    std::fprintf(stderr, "virtual_input: no Wayland display\n");
    return 1;
  }
  Globals g;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registryListener, &g);
  wl_display_roundtrip(display);
  if (!g.seat || !g.manager || !g.keyboardManager) {
    std::fprintf(stderr, "virtual_input: the compositor offers no %s\n",
                 !g.seat      ? "seat"
                 : !g.manager ? managerInterface.name
                              : keyboardManagerInterface.name);
    return 1;
  }
  wl_proxy* pointer =
      wl_proxy_marshal_constructor(g.manager, 0, &pointerInterface, g.seat, nullptr);
  wl_proxy* keyboard =
      wl_proxy_marshal_constructor(g.keyboardManager, 0, &keyboardInterface, g.seat, nullptr);
  // The keymap goes as a file of its text, NUL included.
  const int fd = memfd_create("keymap", MFD_CLOEXEC);
  if (fd < 0 || write(fd, kKeymap, sizeof kKeymap) != static_cast<ssize_t>(sizeof kKeymap)) {
    std::fprintf(stderr, "virtual_input: cannot write the keymap\n");
    return 1;
  }
  wl_proxy_marshal(keyboard, 0, uint32_t(WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1), fd,
                   uint32_t(sizeof kKeymap));
  if (!pointer || wl_display_roundtrip(display) < 0) {
    std::fprintf(stderr, "virtual_input: the compositor refused the devices\n");
    return 1;
  }
  close(fd);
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
