#include "platform/shortcut_handover.h"

#include <algorithm>

namespace zol {
namespace {

constexpr unsigned kAlt = 1, kControl = 2, kShift = 4, kWin = 8;

const char* const kMediaKeys = "org.gnome.settings-daemon.plugins.media-keys";
const char* const kCustomSchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
const char* const kCustomFolder = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
const char* const kShellKeys = "org.gnome.shell.keybindings";
// The screenshot tool's entries of GNOME Shell 42 and later.
const char* const kShellScreenshotKeys[] = {"show-screenshot-ui", "screenshot", "screenshot-window"};

std::string keysymOf(const WindowsKey& key) {
  const std::string trigger = triggerForKey({0, key.virtualKey});
  return trigger;
}

struct OurBinding {
  const char* leaf;
  const char* name;
  const WindowsKey HandOver::*key;
  const std::string HandOver::*command;
};
constexpr OurBinding kOurs[] = {
    {"zol-screenshot-desktop/", "Zol ScreenShot: デスクトップ画面全体", &HandOver::desktopKey, &HandOver::desktopCommand},
    {"zol-screenshot-window/", "Zol ScreenShot: アクティブウィンドウ", &HandOver::windowKey, &HandOver::windowCommand},
};

}  // namespace

std::string gtkAccelerator(const WindowsKey& key) {
  const std::string name = keysymOf(key);
  if (name.empty()) return {};
  std::string a;
  if (key.modifiers & kControl) a += "<Control>";
  if (key.modifiers & kAlt) a += "<Alt>";
  if (key.modifiers & kShift) a += "<Shift>";
  if (key.modifiers & kWin) a += "<Super>";
  return a + name;
}

std::string xfceAccelerator(const WindowsKey& key) {
  const std::string name = keysymOf(key);
  if (name.empty()) return {};
  std::string a;
  if (key.modifiers & kControl) a += "<Primary>";
  if (key.modifiers & kAlt) a += "<Alt>";
  if (key.modifiers & kShift) a += "<Shift>";
  if (key.modifiers & kWin) a += "<Super>";
  return a + name;
}

std::string swayKeyName(const WindowsKey& key) {
  const std::string name = keysymOf(key);
  if (name.empty()) return {};
  std::string a;
  if (key.modifiers & kControl) a += "Ctrl+";
  if (key.modifiers & kAlt) a += "Mod1+";
  if (key.modifiers & kShift) a += "Shift+";
  if (key.modifiers & kWin) a += "Mod4+";
  return a + name;
}

std::string gvariantString(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

std::string gvariantStringArray(const std::vector<std::string>& items) {
  if (items.empty()) return "@as []";
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + gvariantString(items[i]);
  return out + "]";
}

std::optional<std::vector<std::string>> parseGVariantStringArray(const std::string& text) {
  std::size_t i = 0;
  auto skipSpace = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\t')) ++i;
  };
  skipSpace();
  if (text.compare(i, 3, "@as") == 0) i += 3;
  skipSpace();
  if (i >= text.size() || text[i] != '[') return std::nullopt;
  ++i;
  std::vector<std::string> items;
  skipSpace();
  if (i < text.size() && text[i] == ']') {
    ++i;
  } else {
    while (true) {
      skipSpace();
      if (i >= text.size() || (text[i] != '\'' && text[i] != '"')) return std::nullopt;
      const char quote = text[i++];
      std::string item;
      while (i < text.size() && text[i] != quote) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        item += text[i++];
      }
      if (i >= text.size()) return std::nullopt;
      ++i;
      items.push_back(item);
      skipSpace();
      if (i < text.size() && text[i] == ',') {
        ++i;
        continue;
      }
      if (i < text.size() && text[i] == ']') {
        ++i;
        break;
      }
      return std::nullopt;
    }
  }
  skipSpace();
  if (i != text.size()) return std::nullopt;
  return items;
}

std::string shellQuoted(const std::string& word) {
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '/' || c == '.' || c == '_' || c == '-' || c == '+' || c == ':' || c == '=';
  });
  if (plain) return word;
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool bindGnomeShortcuts(SettingsStore& store, const HandOver& h) {
  const auto current = store.get(kMediaKeys, "custom-keybindings");
  if (!current) return false;
  auto paths = parseGVariantStringArray(*current);
  if (!paths) return false;
  bool changed = false;
  for (const OurBinding& b : kOurs) {
    const std::string path = std::string(kCustomFolder) + b.leaf;
    const std::string schema = std::string(kCustomSchema) + ":" + path;
    if (!store.set(schema, "name", gvariantString(b.name)) ||
        !store.set(schema, "command", gvariantString(h.*(b.command))) ||
        !store.set(schema, "binding", gvariantString(gtkAccelerator(h.*(b.key)))))
      return false;
    if (std::find(paths->begin(), paths->end(), path) == paths->end()) {
      paths->push_back(path);
      changed = true;
    }
  }
  // The list last: the desktop picks up complete entries only.
  return !changed || store.set(kMediaKeys, "custom-keybindings", gvariantStringArray(*paths));
}

std::vector<HeldBinding> gnomeBindingsHolding(SettingsStore& store, const HandOver& h) {
  const std::string ours[] = {gtkAccelerator(h.desktopKey), gtkAccelerator(h.windowKey)};
  std::vector<HeldBinding> held;
  for (const char* key : kShellScreenshotKeys) {
    const auto value = store.get(kShellKeys, key);
    const auto accels = value ? parseGVariantStringArray(*value) : std::nullopt;
    if (!accels) continue;
    for (const std::string& a : *accels)
      for (const std::string& o : ours)
        if (!o.empty() && a == o) held.push_back({kShellKeys, key, a});
  }
  return held;
}

bool freeGnomeBindings(SettingsStore& store, const HandOver& h) {
  const std::string ours[] = {gtkAccelerator(h.desktopKey), gtkAccelerator(h.windowKey)};
  for (const char* key : kShellScreenshotKeys) {
    const auto value = store.get(kShellKeys, key);
    auto accels = value ? parseGVariantStringArray(*value) : std::nullopt;
    if (!accels) continue;
    const auto end = std::remove_if(accels->begin(), accels->end(), [&ours](const std::string& a) {
      return a == ours[0] || a == ours[1];
    });
    if (end == accels->end()) continue;
    accels->erase(end, accels->end());
    if (!store.set(kShellKeys, key, gvariantStringArray(*accels))) return false;
  }
  return true;
}

namespace {

const char* const kXfceChannel = "xfce4-keyboard-shortcuts";

class GnomeHandOver final : public ShortcutHandOver {
 public:
  explicit GnomeHandOver(SettingsStore& store) : store_(store) {}
  bool bind(const HandOver& h) override { return bindGnomeShortcuts(store_, h); }
  std::vector<HeldBinding> held(const HandOver& h) override { return gnomeBindingsHolding(store_, h); }
  bool free(const HandOver& h) override { return freeGnomeBindings(store_, h); }

 private:
  SettingsStore& store_;
};

class XfceHandOver final : public ShortcutHandOver {
 public:
  explicit XfceHandOver(SettingsStore& store) : store_(store) {}

  bool bind(const HandOver& h) override {
    for (const OurBinding& b : kOurs) {
      const std::string property = "/commands/custom/" + xfceAccelerator(h.*(b.key));
      const auto current = store_.get(kXfceChannel, property);
      if (current) continue;  // ours already, or the desktop's: see held()
      if (!store_.set(kXfceChannel, property, h.*(b.command))) return false;
    }
    return true;
  }

  std::vector<HeldBinding> held(const HandOver& h) override {
    std::vector<HeldBinding> held;
    for (const OurBinding& b : kOurs) {
      const std::string accel = xfceAccelerator(h.*(b.key));
      const auto current = store_.get(kXfceChannel, "/commands/custom/" + accel);
      if (current && *current != h.*(b.command)) held.push_back({kXfceChannel, "/commands/custom/" + accel, accel});
    }
    return held;
  }

  bool free(const HandOver& h) override {
    for (const OurBinding& b : kOurs) {
      const std::string property = "/commands/custom/" + xfceAccelerator(h.*(b.key));
      const auto current = store_.get(kXfceChannel, property);
      if (current && *current != h.*(b.command) && !store_.set(kXfceChannel, property, h.*(b.command)))
        return false;
    }
    return true;
  }

 private:
  SettingsStore& store_;
};

}  // namespace

std::unique_ptr<ShortcutHandOver> createGnomeHandOver(SettingsStore& store) {
  return std::make_unique<GnomeHandOver>(store);
}

std::unique_ptr<ShortcutHandOver> createXfceHandOver(SettingsStore& store) {
  return std::make_unique<XfceHandOver>(store);
}

std::string swayBindLines(const HandOver& h) {
  return "bindsym " + swayKeyName(h.desktopKey) + " exec " + h.desktopCommand + "\n" + "bindsym " +
         swayKeyName(h.windowKey) + " exec " + h.windowCommand + "\n";
}

}  // namespace zol
