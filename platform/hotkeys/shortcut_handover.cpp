/*
 * Writes our two capture commands into a desktop's shortcut settings and takes them out again,
 * with all access going through a SettingsStore. GSettingsHandOver serves three desktops from one
 * table each, XfceHandOver serves xfconf, and both walk kOurs for the two keys. bind() adds our
 * entries, held() reports conflicts, and free() resolves them while recording each change as a
 * LentSetting. giveBack() replays those records backwards and should come before unbind(). The
 * text helpers at the top produce the exact spellings that are stored and later compared.
 */
#include "platform/hotkeys/shortcut_handover.h"

#include <algorithm>

namespace zol {
namespace {

struct OurBinding {
  const char* leaf;
  const char* name;
  const WindowsKey HandOver::*key;
  const std::string HandOver::*command;
};
// The leaf identifies an entry between runs: bind() writes under it and unbind() looks for it
// again, so entries stored under a changed leaf would no longer be found. It ends in '/' because
// it closes a settings path; where names are listed instead, the slash is cut off.
constexpr OurBinding kOurs[] = {
    {"zol-screenshot-desktop/", "Zol ScreenShot: デスクトップ画面全体", &HandOver::desktopKey,
     &HandOver::desktopCommand},
    {"zol-screenshot-window/", "Zol ScreenShot: アクティブウィンドウ", &HandOver::windowKey,
     &HandOver::windowCommand},
};

}  // namespace

// held() and free() compare this text with the stored accelerators character by character, so the
// spelling and the order of the modifiers both matter.
std::string gtkAccelerator(const WindowsKey& key) {
  return keyText(key, {"<Control>", "<Alt>", "<Shift>", "<Super>"});
}

std::string xfceAccelerator(const WindowsKey& key) {
  return keyText(key, {"<Primary>", "<Alt>", "<Shift>", "<Super>"});
}

std::string swayKeyName(const WindowsKey& key) {
  return keyText(key, {"Ctrl+", "Mod1+", "Shift+", "Mod4+"});
}

std::string gvariantString(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

// An empty array needs its type written out, since a bare [] doesn't tell GVariant what it holds.
// Two items a and b give ['a', 'b'].
std::string gvariantStringArray(const std::vector<std::string>& items) {
  if (items.empty()) return "@as []";
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + gvariantString(items[i]);
  return out + "]";
}

// Accepts an optional @as, then a bracketed list of strings in single or double quotes, with
// nothing but white space after it. "@as []" gives an empty vector, while malformed text gives
// nullopt. Callers rely on the difference: bind() would otherwise take an unreadable list for an
// empty one and overwrite the user's entries.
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
        // The backslash is dropped and the character after it taken as it is, so an escaped quote
        // doesn't end the item.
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

// Words made only of harmless characters stay bare. Others go in single quotes, where a quote
// inside has to close the string, add an escaped quote and open it again: it's becomes 'it'\''s'.
// An empty word becomes '' so that it still counts as an argument.
std::string shellQuoted(const std::string& word) {
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '.' || c == '_' || c == '-' || c == '+' || c == ':' || c == '=';
  });
  if (plain) return word;
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Works from the newest change to the oldest. If one setting was changed from A to B and later
// from B to C, C goes back to B first, and only then does the older record find its B and restore
// A. A failed write is remembered in the result, but the remaining settings are still tried.
bool giveBackLent(SettingsStore& store, const std::vector<LentSetting>& lent) {
  bool ok = true;
  for (auto it = lent.rbegin(); it != lent.rend(); ++it) {
    const auto current = store.get(it->schema, it->key);
    // A setting that no longer exists is passed over and doesn't count as a failure.
    if (!current) continue;
    const auto items = parseGVariantStringArray(*current),
               ours = parseGVariantStringArray(it->after);
    // Arrays are compared by items because the store may print the same value differently: "@as
    // []" and "[]" are equal here. When either side isn't an array, as with MATE's strings or
    // xfconf's commands, the plain text decides.
    const bool still = items && ours ? *items == *ours : *current == it->after;
    if (still && !store.set(it->schema, it->key, it->before)) ok = false;
  }
  return ok;
}

namespace {

// Where a GSettings desktop keeps custom keybindings and its screenshot tool's keys.
struct GSettingsDesktop {
  const char* listSchema;  // the list of custom entries; null where the desktop has none
  const char* listKey;
  bool listHoldsNames;      // the list names entries by their last path element
  const char* entrySchema;  // relocatable schema of one entry
  const char* entryFolder;  // entries' paths start with this
  const char* commandKey;   // "command" or "action"
  bool bindingIsList;       // the entry's binding is an array of accelerators
  const char* toolSchema;   // the screenshot tool's keys
  std::vector<const char*> toolKeys;
  bool toolKeysAreLists;
};

const GSettingsDesktop kGnome{"org.gnome.settings-daemon.plugins.media-keys",
                              "custom-keybindings",
                              false,
                              "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding",
                              "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/",
                              "command",
                              false,
                              "org.gnome.shell.keybindings",
                              {"show-screenshot-ui", "screenshot", "screenshot-window"},
                              true};
// Cinnamon lists entries by bare name, such as zol-screenshot-desktop, where GNOME lists the full
// path, and its entries hold an array of accelerators.
const GSettingsDesktop kCinnamon{"org.cinnamon.desktop.keybindings",
                                 "custom-list",
                                 true,
                                 "org.cinnamon.desktop.keybindings.custom-keybinding",
                                 "/org/cinnamon/desktop/keybindings/custom-keybindings/",
                                 "command",
                                 true,
                                 "org.cinnamon.desktop.keybindings.media-keys",
                                 {"screenshot", "window-screenshot", "area-screenshot"},
                                 true};
// With no list schema, bind() and unbind() skip the list step and work on the entries alone.
const GSettingsDesktop kMate{nullptr,
                             nullptr,
                             false,
                             "org.mate.control-center.keybinding",
                             "/org/mate/desktop/keybindings/",
                             "action",
                             false,
                             "org.mate.SettingsDaemon.plugins.media-keys",
                             {"screenshot", "window-screenshot"},
                             false};

// The accelerators a tool key holds: a list, or one string ('' for none).
std::optional<std::vector<std::string>> accelerators(const GSettingsDesktop& d,
                                                     const std::string& value) {
  if (d.toolKeysAreLists) return parseGVariantStringArray(value);
  // Brackets around a single string let the array parser unquote it: '<Alt>Print' becomes
  // ['<Alt>Print'], one item. An unset key, '', gives one empty item, which is cleared so that it
  // reads as no accelerator.
  auto one = parseGVariantStringArray("[" + value + "]");
  if (one && one->size() == 1 && one->front().empty()) one->clear();
  return one;
}

// Reverse of accelerators(). A string key yields at most one item there, so writing only the front
// loses nothing.
std::string acceleratorsText(const GSettingsDesktop& d, const std::vector<std::string>& accels) {
  if (d.toolKeysAreLists) return gvariantStringArray(accels);
  return gvariantString(accels.empty() ? std::string() : accels.front());
}

class GSettingsHandOver final : public ShortcutHandOver {
 public:
  GSettingsHandOver(SettingsStore& store, const GSettingsDesktop& desktop)
      : store_(store), d_(desktop) {}

  bool bind(const HandOver& h) override {
    std::optional<std::vector<std::string>> list;
    if (d_.listSchema) {
      const auto current = store_.get(d_.listSchema, d_.listKey);
      list = current ? parseGVariantStringArray(*current) : std::nullopt;
      if (!list) return false;  // nothing is written without a readable list
    }
    bool changed = false;
    for (const OurBinding& b : kOurs) {
      const std::string path = std::string(d_.entryFolder) + b.leaf;
      // A relocatable schema is addressed as schema:path, and the path has to begin and end with a
      // slash.
      const std::string schema = std::string(d_.entrySchema) + ":" + path;
      const std::string accel = gtkAccelerator(h.*(b.key));
      // A failed write returns before the list is touched, so a new entry that is only half
      // written doesn't get listed.
      if (!store_.set(schema, "name", gvariantString(b.name)) ||
          !store_.set(schema, d_.commandKey, gvariantString(h.*(b.command))) ||
          !store_.set(schema, "binding",
                      d_.bindingIsList ? gvariantStringArray({accel}) : gvariantString(accel)))
        return false;
      if (list) {
        std::string name = d_.listHoldsNames ? std::string(b.leaf) : path;
        if (d_.listHoldsNames) name.pop_back();  // without the trailing '/'
        // Entries are rewritten on each call, but a name already listed isn't added twice, and an
        // unchanged list isn't written at all.
        if (std::find(list->begin(), list->end(), name) == list->end()) {
          list->push_back(name);
          changed = true;
        }
      }
    }
    // The list last: the desktop picks up complete entries only.
    return !changed || store_.set(d_.listSchema, d_.listKey, gvariantStringArray(*list));
  }

  std::vector<HeldBinding> held(const HandOver& h) override {
    const std::string ours[] = {gtkAccelerator(h.desktopKey), gtkAccelerator(h.windowKey)};
    std::vector<HeldBinding> held;
    for (const char* key : d_.toolKeys) {
      const auto value = store_.get(d_.toolSchema, key);
      const auto accels = value ? accelerators(d_, *value) : std::nullopt;
      if (!accels) continue;
      // A tool key that holds both of our accelerators is reported twice, once for each.
      for (const std::string& a : *accels)
        for (const std::string& o : ours)
          if (!o.empty() && a == o) held.push_back({d_.toolSchema, key, a});
    }
    return held;
  }

  bool free(const HandOver& h, std::vector<LentSetting>* lent) override {
    const std::string ours[] = {gtkAccelerator(h.desktopKey), gtkAccelerator(h.windowKey)};
    for (const char* key : d_.toolKeys) {
      const auto value = store_.get(d_.toolSchema, key);
      auto accels = value ? accelerators(d_, *value) : std::nullopt;
      if (!accels) continue;
      const auto end =
          std::remove_if(accels->begin(), accels->end(),
                         [&ours](const std::string& a) { return a == ours[0] || a == ours[1]; });
      // None of our keys is in this setting, so it is neither written nor recorded as lent.
      if (end == accels->end()) continue;
      accels->erase(end, accels->end());
      // Other accelerators of the same tool key survive. With <Alt>Print as our window key,
      // ['<Alt>Print', 'Print'] becomes ['Print'], and ['<Alt>Print'] alone becomes @as [].
      const std::string written = acceleratorsText(d_, *accels);
      if (!store_.set(d_.toolSchema, key, written)) return false;
      // Recorded only after the write succeeded, with the original text as `before`. If a later
      // key fails, `lent` still names the changes already made, so the caller can give them back.
      if (lent) lent->push_back({d_.toolSchema, key, *value, written});
    }
    return true;
  }

  bool giveBack(const std::vector<LentSetting>& lent) override {
    return giveBackLent(store_, lent);
  }

  bool unbind(const HandOver& h) override {
    bool ok = true;
    if (d_.listSchema) {
      const auto current = store_.get(d_.listSchema, d_.listKey);
      auto list = current ? parseGVariantStringArray(*current) : std::nullopt;
      // An unreadable list is left alone, but the entries below are still cleaned up.
      if (list) {
        const auto end = std::remove_if(list->begin(), list->end(), [this](const std::string& n) {
          for (const OurBinding& b : kOurs) {
            std::string name =
                d_.listHoldsNames ? std::string(b.leaf) : d_.entryFolder + std::string(b.leaf);
            if (d_.listHoldsNames) name.pop_back();
            if (n == name) return true;
          }
          return false;
        });
        // The list first: the desktop drops the entries before they are emptied.
        if (end != list->end()) {
          list->erase(end, list->end());
          // The write stands before `&& ok` so that it runs whatever failed earlier; the resets
          // below follow the same pattern.
          ok = store_.set(d_.listSchema, d_.listKey, gvariantStringArray(*list)) && ok;
        }
      }
    }
    for (const OurBinding& b : kOurs) {
      const std::string schema =
          std::string(d_.entrySchema) + ":" + d_.entryFolder + std::string(b.leaf);
      const auto command = store_.get(schema, d_.commandKey);
      // An entry whose command differs from ours, or is missing, keeps its values. The comparison
      // uses the quoted GVariant text, the same form that bind() stored.
      if (!command || *command != gvariantString(h.*(b.command))) continue;
      for (const char* key : {"name", d_.commandKey, "binding"})
        ok = store_.reset(schema, key) && ok;
    }
    return ok;
  }

  std::vector<std::string> restoreCommands(const std::vector<HeldBinding>& held) override {
    std::vector<std::string> lines;
    for (const HeldBinding& b : held) {
      // This returns the key to the desktop's default, not to a value the user may have set. A key
      // held for both accelerators gives the same line twice, hence the check for duplicates.
      const std::string line = "gsettings reset " + b.schema + " " + b.key;
      if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
    }
    return lines;
  }

 private:
  SettingsStore& store_;
  const GSettingsDesktop& d_;
};

}  // namespace

namespace {

const char* const kXfceChannel = "xfce4-keyboard-shortcuts";

// In xfconf the accelerator is part of the property name and the value is the command, as plain
// text without GVariant quoting. A key thus has a single owner, and a conflict means that the
// property exists with a command other than ours.
class XfceHandOver final : public ShortcutHandOver {
 public:
  explicit XfceHandOver(SettingsStore& store) : store_(store) {}

  bool bind(const HandOver& h) override {
    for (const OurBinding& b : kOurs) {
      const std::string property = "/commands/custom/" + xfceAccelerator(h.*(b.key));
      const auto current = store_.get(kXfceChannel, property);
      // A key in use doesn't make bind() fail, so a true result doesn't mean that both keys run
      // our commands.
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
      if (current && *current != h.*(b.command))
        held.push_back({kXfceChannel, "/commands/custom/" + accel, accel});
    }
    return held;
  }

  bool free(const HandOver& h, std::vector<LentSetting>* lent) override {
    for (const OurBinding& b : kOurs) {
      const std::string property = "/commands/custom/" + xfceAccelerator(h.*(b.key));
      const auto current = store_.get(kXfceChannel, property);
      // Only a property with a foreign command is replaced. A missing one is left to bind().
      if (!current || *current == h.*(b.command)) continue;
      if (!store_.set(kXfceChannel, property, h.*(b.command))) return false;
      if (lent) lent->push_back({kXfceChannel, property, *current, h.*(b.command)});
    }
    return true;
  }

  bool giveBack(const std::vector<LentSetting>& lent) override {
    return giveBackLent(store_, lent);
  }

  // After giveBack(): what still runs our commands is what bind() added.
  bool unbind(const HandOver& h) override {
    bool ok = true;
    for (const OurBinding& b : kOurs) {
      const std::string property = "/commands/custom/" + xfceAccelerator(h.*(b.key));
      const auto current = store_.get(kXfceChannel, property);
      // The order matters here. Before giveBack(), a lent property still holds our command and
      // would be removed; giveBack() would then find nothing there, skip it, and the desktop's own
      // command would be lost.
      if (current && *current == h.*(b.command)) ok = store_.reset(kXfceChannel, property) && ok;
    }
    return ok;
  }

  std::vector<std::string> restoreCommands(const std::vector<HeldBinding>& held) override {
    std::vector<std::string> lines;
    for (const HeldBinding& b : held) {
      // The command printed is the one stored right now, so this has to run before free():
      // afterwards the property holds our command, and the line would restore that instead.
      const auto current = store_.get(b.schema, b.key);
      if (!current) continue;
      lines.push_back("xfconf-query -c " + b.schema + " -p " + shellQuoted(b.key) + " -s " +
                      shellQuoted(*current));
    }
    return lines;
  }

 private:
  // Held by reference, as in GSettingsHandOver, so the store must outlive the object the create
  // functions return.
  SettingsStore& store_;
};

}  // namespace

std::unique_ptr<ShortcutHandOver> createGnomeHandOver(SettingsStore& store) {
  return std::make_unique<GSettingsHandOver>(store, kGnome);
}

std::unique_ptr<ShortcutHandOver> createCinnamonHandOver(SettingsStore& store) {
  return std::make_unique<GSettingsHandOver>(store, kCinnamon);
}

std::unique_ptr<ShortcutHandOver> createMateHandOver(SettingsStore& store) {
  return std::make_unique<GSettingsHandOver>(store, kMate);
}

std::unique_ptr<ShortcutHandOver> createXfceHandOver(SettingsStore& store) {
  return std::make_unique<XfceHandOver>(store);
}

// The commands are inserted as they are, so any quoting they need must already be in the HandOver.
// Each line ends with a line break, ready for pasting.
std::string swayBindLines(const HandOver& h) {
  return "bindsym " + swayKeyName(h.desktopKey) + " exec " + h.desktopCommand + "\n" + "bindsym " +
         swayKeyName(h.windowKey) + " exec " + h.windowCommand + "\n";
}

}  // namespace zol
