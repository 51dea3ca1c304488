#pragma once
// Handing our two keys over to the desktop's own shortcut settings, where the program
// cannot take them itself: custom keybindings that run our capture commands, and, only
// when the user agrees, the desktop's own screenshot bindings on those keys freed. No Qt
// in this header: the settings are read and written through a SettingsStore.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/hotkeys/shortcut_trigger.h"

namespace zol {

// A desktop's settings database: GSettings (schema, or "schema:/path/" for relocatable
// schemas; values in GVariant text form) or xfconf (channel, property; plain strings).
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // nullopt when the key does not exist (or the store cannot be read).
  virtual std::optional<std::string> get(const std::string& schema, const std::string& key) = 0;
  virtual bool set(const std::string& schema, const std::string& key, const std::string& value) = 0;
  // Back to the desktop's default (GSettings), or removed (xfconf). False when it failed.
  virtual bool reset(const std::string& schema, const std::string& key) = 0;
};

struct HandOver {
  WindowsKey desktopKey, windowKey;           // the keys of the settings
  std::string desktopCommand, windowCommand;  // full command lines that ask the running program
};

// The desktop's own bindings that hold one of our keys.
struct HeldBinding {
  std::string schema, key;
  std::string accelerator;  // as the desktop writes it, e.g. "<Alt>Print"
};

// One desktop setting the program changed: its value before, and the value it wrote.
struct LentSetting {
  std::string schema, key, before, after;
  bool operator==(const LentSetting& o) const {
    return schema == o.schema && key == o.key && before == o.before && after == o.after;
  }
};

// One desktop's way of handing the keys over.
class ShortcutHandOver {
 public:
  virtual ~ShortcutHandOver() = default;
  // Binds our commands to our keys wherever the desktop does not use them itself; a second
  // hand-over changes nothing. False when a write failed.
  virtual bool bind(const HandOver& h) = 0;
  // The desktop's own bindings that hold one of our keys.
  virtual std::vector<HeldBinding> held(const HandOver& h) = 0;
  // Gives those keys to our commands (after the user agreed); each setting changed is added
  // to `lent` where given. False when a write failed.
  virtual bool free(const HandOver& h, std::vector<LentSetting>* lent = nullptr) = 0;
  // Puts back each of `lent` (newest first) that still holds what we wrote: a value the user
  // changed since stays. False when a write failed.
  virtual bool giveBack(const std::vector<LentSetting>& lent) = 0;
  // Removes the entries bind() made, where they still run our commands.
  virtual bool unbind(const HandOver& h) = 0;
  // Command lines that bring the desktop's bindings in `held` back by hand.
  virtual std::vector<std::string> restoreCommands(const std::vector<HeldBinding>& held) = 0;
};

// giveBack() over a settings store; GSettings' arrays compare by their items.
bool giveBackLent(SettingsStore& store, const std::vector<LentSetting>& lent);

// GNOME (also on X11), Cinnamon and MATE, through GSettings: custom keybindings at paths of
// our own, and the screenshot tool's keys of GNOME Shell 42 and later, of Cinnamon's media
// keys and of mate-settings-daemon.
std::unique_ptr<ShortcutHandOver> createGnomeHandOver(SettingsStore& store);
std::unique_ptr<ShortcutHandOver> createCinnamonHandOver(SettingsStore& store);
std::unique_ptr<ShortcutHandOver> createMateHandOver(SettingsStore& store);
// Xfce (the xfce4-keyboard-shortcuts channel of xfconf): one command per key, so a key the
// screenshot tool holds is ours only once freed.
std::unique_ptr<ShortcutHandOver> createXfceHandOver(SettingsStore& store);

// The two lines a sway user adds to the sway configuration.
std::string swayBindLines(const HandOver& h);

// Text forms, exposed for tests.
std::string gtkAccelerator(const WindowsKey& key);   // "<Control><Alt>Print"
std::string xfceAccelerator(const WindowsKey& key);  // "<Primary><Alt>Print"
std::string swayKeyName(const WindowsKey& key);      // "Ctrl+Mod1+Print"
std::string gvariantString(const std::string& s);    // 'it''s' → 'it\'s'
std::string gvariantStringArray(const std::vector<std::string>& items);
std::optional<std::vector<std::string>> parseGVariantStringArray(const std::string& text);
std::string shellQuoted(const std::string& word);  // for command lines a desktop parses

}  // namespace zol
