/*
 * Runs the shortcut hand-over for GNOME, Cinnamon, MATE and Xfce against a settings store kept in
 * a map, so none of these desktops is needed. bind() adds our entries, held() lists the desktop's
 * own settings that still use our keys, and free() takes those keys and can record what it
 * changed. At the end giveBack() restores from that record and unbind() removes our entries. The
 * tests check the stored text and, where nothing may change, the number of writes. The last ones
 * cover the text forms: GVariant, key names and shell quoting.
 */
#include "platform/hotkeys/shortcut_handover.h"

#include <gtest/gtest.h>

#include <map>

namespace zol {
namespace {

// GSettings as a map of "schema key" to GVariant text; every write is counted.
class MapStore : public SettingsStore {
 public:
  // The space separates schema and key, which is why the prefix constants below end in one.
  std::map<std::string, std::string> values;
  int writes = 0;
  bool failWrites = false;

  // A key that is not in the map reads as nullopt, so a test sets up a missing setting by leaving
  // it out.
  std::optional<std::string> get(const std::string& schema, const std::string& key) override {
    const auto it = values.find(schema + " " + key);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  bool set(const std::string& schema, const std::string& key, const std::string& value) override {
    if (failWrites) return false;
    ++writes;
    values[schema + " " + key] = value;
    return true;
  }
  // Erases the value, as this store knows no defaults. A setting that is reset is therefore absent
  // afterwards, which lets a test compare the whole map with its starting state.
  bool reset(const std::string& schema, const std::string& key) override {
    if (failWrites) return false;
    ++writes;
    values.erase(schema + " " + key);
    return true;
  }
};

const std::string kList = "org.gnome.settings-daemon.plugins.media-keys custom-keybindings";
// Prefix of one custom entry: the schema, a colon, the path of that entry and a space. Tests
// append a key such as "binding" or "command".
const std::string kEntry =
    "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:"
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/zol-screenshot-desktop/ ";
const std::string kWindowEntry =
    "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:"
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/zol-screenshot-window/ ";
const std::string kShell = "org.gnome.shell.keybindings ";

// The first number of a key is a set of modifier bits, 1 for Alt and 2 for Ctrl, and the second is
// the virtual key. {0, 0x2C} thus becomes Print and {1, 0x2C} becomes <Alt>Print.
HandOver defaultKeys() {
  return {{0, 0x2C},
          {1, 0x2C},
          "/usr/bin/zol-screenshot --capture-desktop",
          "/usr/bin/zol-screenshot --capture-window"};
}

// Our paths are added behind custom0 and do not replace it, since the list also holds what the
// user has set up.
TEST(GnomeHandOver, BindsOurTwoEntriesOnceAndKeepsTheUsersOwn) {
  MapStore store;
  store.values[kList] =
      "['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/']";
  const auto gnome = createGnomeHandOver(store);
  ASSERT_TRUE(gnome->bind(defaultKeys()));
  EXPECT_EQ(
      store.values[kList],
      "['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/', "
      "'/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/zol-screenshot-desktop/', "
      "'/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/zol-screenshot-window/']");
  EXPECT_EQ(store.values[kEntry + "binding"], "'Print'");
  EXPECT_EQ(store.values[kEntry + "command"], "'/usr/bin/zol-screenshot --capture-desktop'");
  EXPECT_EQ(store.values[kWindowEntry + "binding"], "'<Alt>Print'");

  // A second click: the same entries, no second list entry.
  const auto before = store.values;
  ASSERT_TRUE(gnome->bind(defaultKeys()));
  EXPECT_EQ(store.values, before);
}

// The list must be read and understood before anything is stored. Writing a new one over text that
// could not be parsed would lose the user's entries, and zero writes shows that our own entries
// are not left half made either.
TEST(GnomeHandOver, NothingIsWrittenWithoutAReadableList) {
  for (const char* list : {"", "not a list", "['unterminated"}) {
    SCOPED_TRACE(list);
    MapStore store;
    if (*list) store.values[kList] = list;
    EXPECT_FALSE(createGnomeHandOver(store)->bind(defaultKeys()));
    EXPECT_EQ(store.writes, 0);
  }
}

// Single accelerators are removed, not whole settings. From "['<Alt>Print', '<Super>w']" only
// <Alt>Print goes, while show-screenshot-ui loses its sole key and becomes "@as []", an empty
// array with its type. <Shift>Print is not ours, so that setting is not rewritten, which leaves
// two writes.
TEST(GnomeHandOver, TheScreenshotToolLosesOnlyOurKeysAndOnlyWhenAsked) {
  MapStore store;
  store.values[kShell + "show-screenshot-ui"] = "['Print']";
  store.values[kShell + "screenshot"] = "['<Shift>Print']";
  store.values[kShell + "screenshot-window"] = "['<Alt>Print', '<Super>w']";

  const auto gnome = createGnomeHandOver(store);
  const auto held = gnome->held(defaultKeys());
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[0].key + " " + held[0].accelerator, "show-screenshot-ui Print");
  EXPECT_EQ(held[1].key + " " + held[1].accelerator, "screenshot-window <Alt>Print");
  EXPECT_EQ(store.writes, 0);  // looking changes nothing

  ASSERT_TRUE(gnome->free(defaultKeys()));
  EXPECT_EQ(store.values[kShell + "show-screenshot-ui"], "@as []");
  EXPECT_EQ(store.values[kShell + "screenshot"], "['<Shift>Print']");
  EXPECT_EQ(store.values[kShell + "screenshot-window"], "['<Super>w']");
  EXPECT_EQ(store.writes, 2);
}

// Cinnamon and MATE keep the same things under other names and forms.
TEST(GSettingsHandOver, CinnamonAndMateEntriesAndTheirScreenshotKeys) {
  {
    SCOPED_TRACE("Cinnamon");
    MapStore store;
    const std::string media = "org.cinnamon.desktop.keybindings.media-keys ";
    // Cinnamon lists bare entry names where GNOME lists full paths, and an entry's binding is an
    // array and not a single string.
    store.values["org.cinnamon.desktop.keybindings custom-list"] = "['custom0']";
    store.values[media + "screenshot"] = "['Print']";
    store.values[media + "window-screenshot"] = "['<Alt>Print']";
    store.values[media + "area-screenshot"] = "['<Shift>Print']";
    const auto cinnamon = createCinnamonHandOver(store);
    ASSERT_TRUE(cinnamon->bind(defaultKeys()));
    ASSERT_TRUE(cinnamon->bind(defaultKeys()));
    EXPECT_EQ(store.values["org.cinnamon.desktop.keybindings custom-list"],
              "['custom0', 'zol-screenshot-desktop', 'zol-screenshot-window']");
    EXPECT_EQ(
        store.values
            ["org.cinnamon.desktop.keybindings.custom-keybinding:"
             "/org/cinnamon/desktop/keybindings/custom-keybindings/zol-screenshot-window/ binding"],
        "['<Alt>Print']");
    // The area tool on <Shift>Print does not count, so two of the three settings are held.
    EXPECT_EQ(cinnamon->held(defaultKeys()).size(), 2u);
    ASSERT_TRUE(cinnamon->free(defaultKeys()));
    EXPECT_EQ(store.values[media + "screenshot"], "@as []");
    EXPECT_EQ(store.values[media + "area-screenshot"], "['<Shift>Print']");
  }
  {
    // MATE keeps one accelerator in each setting as a plain string, so a freed one becomes a
    // quoted empty string and not an empty array. bind() works here without any list of entries,
    // and an entry's command is stored under "action".
    SCOPED_TRACE("MATE");
    MapStore store;
    const std::string media = "org.mate.SettingsDaemon.plugins.media-keys ";
    store.values[media + "screenshot"] = "'Print'";
    store.values[media + "window-screenshot"] = "'<Alt>Print'";
    const auto mate = createMateHandOver(store);
    ASSERT_TRUE(mate->bind(defaultKeys()));
    const std::string entry =
        "org.mate.control-center.keybinding:/org/mate/desktop/keybindings/zol-screenshot-desktop/ ";
    EXPECT_EQ(store.values[entry + "action"], "'/usr/bin/zol-screenshot --capture-desktop'");
    EXPECT_EQ(store.values[entry + "binding"], "'Print'");
    const auto held = mate->held(defaultKeys());
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[1].key, "window-screenshot");
    ASSERT_TRUE(mate->free(defaultKeys()));
    EXPECT_EQ(store.values[media + "screenshot"], "''");
    EXPECT_EQ(store.values[media + "window-screenshot"], "''");
    EXPECT_TRUE(mate->held(defaultKeys()).empty());
  }
}

// In Xfce the key is part of the property name and the command is its value, so a key has room for
// one command. bind() writes only where the key is free: <Alt>Print gets our command, while Print
// keeps xfce4-screenshooter and is reported by held(). free() then puts our command in its place,
// so no second bind() is needed.
TEST(XfceHandOver, FreeKeysAreBoundAndTheScreenshotToolKeepsItsKeysUntilTheUserAgrees) {
  const std::string ch = "xfce4-keyboard-shortcuts ";
  MapStore store;
  // Xfce's defaults: the screenshot tool on PrintScreen only here, Alt+PrintScreen free.
  store.values[ch + "/commands/custom/Print"] = "xfce4-screenshooter -f";
  const auto handOver = createXfceHandOver(store);
  HandOver keys = defaultKeys();

  ASSERT_TRUE(handOver->bind(keys));
  EXPECT_EQ(store.values[ch + "/commands/custom/<Alt>Print"],
            "/usr/bin/zol-screenshot --capture-window");
  EXPECT_EQ(store.values[ch + "/commands/custom/Print"], "xfce4-screenshooter -f");
  const auto held = handOver->held(keys);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].accelerator, "Print");

  // Counting writes also catches a rewrite of the same value, which a comparison of the texts
  // would miss.
  const int writes = store.writes;
  ASSERT_TRUE(handOver->bind(keys));  // a second click
  EXPECT_EQ(store.writes, writes);

  ASSERT_TRUE(handOver->free(keys));
  EXPECT_EQ(store.values[ch + "/commands/custom/Print"],
            "/usr/bin/zol-screenshot --capture-desktop");
  EXPECT_TRUE(handOver->held(keys).empty());

  // {2, '0'} is Ctrl+0. Xfce's property names spell Ctrl as <Primary>, unlike the <Control> that
  // gtkAccelerator() gives.
  keys.desktopKey = {2, '0'};
  ASSERT_TRUE(handOver->bind(keys));
  EXPECT_EQ(store.values[ch + "/commands/custom/<Primary>0"],
            "/usr/bin/zol-screenshot --capture-desktop");
}

// What free() changed goes back at the end exactly, where it still holds what was written;
// the entries bind() made go too, the user's own stay.
TEST(HandOverLent, FreedKeysGoBackAsTheyWereAndOurEntriesGo) {
  struct Case {
    const char* desktop;
    std::unique_ptr<ShortcutHandOver> (*make)(SettingsStore&);
    std::map<std::string, std::string> start;  // the desktop's settings before
    std::string changedByTheUser;              // set anew after free(); kept at the end
  };
  const std::string ch = "xfce4-keyboard-shortcuts ";
  const std::string mate = "org.mate.SettingsDaemon.plugins.media-keys ";
  const Case cases[] = {
      {"GNOME",
       createGnomeHandOver,
       {{kList, "['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/']"},
        {kShell + "show-screenshot-ui", "['Print']"},
        {kShell + "screenshot", "['<Shift>Print']"},
        {kShell + "screenshot-window", "['<Alt>Print', '<Super>w']"}},
       kShell + "screenshot-window"},
      {"MATE",
       createMateHandOver,
       {{mate + "screenshot", "'Print'"}, {mate + "window-screenshot", "'<Alt>Print'"}},
       mate + "screenshot"},
      {"Xfce", createXfceHandOver, {{ch + "/commands/custom/Print", "xfce4-screenshooter -f"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desktop);
    MapStore store;
    store.values = c.start;
    const auto handOver = c.make(store);
    ASSERT_TRUE(handOver->bind(defaultKeys()));
    std::vector<LentSetting> lent;
    ASSERT_TRUE(handOver->free(defaultKeys(), &lent));
    EXPECT_FALSE(lent.empty());
    // The same list is passed again on purpose. A record added now would hold the already freed
    // value as the one to restore.
    ASSERT_TRUE(handOver->free(defaultKeys(), &lent));  // nothing more to free: nothing added
    EXPECT_TRUE(handOver->held(defaultKeys()).empty());
    std::map<std::string, std::string> expected = c.start;
    if (!c.changedByTheUser.empty()) {
      // Plays a user who picks another key after free(). On GNOME, screenshot-window then no
      // longer holds the "['<Super>w']" that free() wrote, so giveBack() must leave it at
      // "['<Super>u']", while show-screenshot-ui still goes back to "['Print']".
      store.values[c.changedByTheUser] = "['<Super>u']";
      expected[c.changedByTheUser] = "['<Super>u']";
    }

    // The lent settings go back first, while they still hold what free() wrote. In Xfce that value
    // is our own command, the same one that the entries removed by unbind() carry.
    ASSERT_TRUE(handOver->giveBack(lent));
    ASSERT_TRUE(handOver->unbind(defaultKeys()));
    // Comparing the whole map also finds leftovers: our entries must be gone, not merely blanked.
    EXPECT_EQ(store.values, expected);
  }
}

// show-screenshot-ui holds both of our keys but gives one command, as commands are made per
// setting and not per key. The Xfce command carries the present value, quoted because of its
// space. held() is empty after free(), so the commands have to be asked for before it.
TEST(HandOverLent, RestoreCommandsNameEachHeldSetting) {
  MapStore store;
  store.values[kShell + "show-screenshot-ui"] = "['Print', '<Alt>Print']";
  const auto gnome = createGnomeHandOver(store);
  EXPECT_EQ(
      gnome->restoreCommands(gnome->held(defaultKeys())),
      std::vector<std::string>{"gsettings reset org.gnome.shell.keybindings show-screenshot-ui"});
  store.values["xfce4-keyboard-shortcuts /commands/custom/Print"] = "xfce4-screenshooter -f";
  const auto xfce = createXfceHandOver(store);
  EXPECT_EQ(
      xfce->restoreCommands(xfce->held(defaultKeys())),
      std::vector<std::string>{"xfconf-query -c xfce4-keyboard-shortcuts -p /commands/custom/Print "
                               "-s 'xfce4-screenshooter -f'"});
}

struct ArrayCase {
  const char* text;
  // nullopt means that the text is not an array of strings, which differs from an array without
  // items.
  std::optional<std::vector<std::string>> items;
};

// Both kinds of quotes and a trailing newline are accepted. A missing comma, an open end, a bare
// string or text after the bracket refuses the whole input, and no partial list is returned.
const ArrayCase kArrays[] = {
    {"@as []", std::vector<std::string>{}},
    {"[]", std::vector<std::string>{}},
    {"['a', 'b']", std::vector<std::string>{"a", "b"}},
    {"['it\\'s', \"x\"]\n", std::vector<std::string>{"it's", "x"}},
    {"['a' 'b']", std::nullopt},
    {"['a',", std::nullopt},
    {"'a'", std::nullopt},
    {"['a'] tail", std::nullopt},
};

TEST(GnomeHandOver, StringArraysAreReadAndWrittenInGVariantText) {
  for (const ArrayCase& c : kArrays) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseGVariantStringArray(c.text), c.items);
    if (c.items) {
      // The round trip compares items and not text, as the written form may differ from the one
      // read, for instance in its quotes.
      EXPECT_EQ(parseGVariantStringArray(gvariantStringArray(*c.items)), c.items);
    }
  }
  EXPECT_EQ(gvariantString("a'b\\c"), "'a\\'b\\\\c'");
}

TEST(HandOverText, KeyNamesAndCommandLines) {
  // 3 is 1 + 2, so Alt and Ctrl together. Sway calls Alt Mod1.
  const WindowsKey ctrlAlt0{3, '0'}, ctrlBack{2, 0x08};
  EXPECT_EQ(gtkAccelerator(ctrlAlt0), "<Control><Alt>0");
  EXPECT_EQ(gtkAccelerator(ctrlBack), "<Control>BackSpace");
  EXPECT_EQ(swayKeyName(ctrlAlt0), "Ctrl+Mod1+0");
  EXPECT_EQ(swayBindLines(defaultKeys()),
            "bindsym Print exec /usr/bin/zol-screenshot --capture-desktop\n"
            "bindsym Mod1+Print exec /usr/bin/zol-screenshot --capture-window\n");
  EXPECT_EQ(shellQuoted("/usr/bin/zol-screenshot"), "/usr/bin/zol-screenshot");
  // A single quote cannot stand inside single quotes, so the quoting is closed, \' is written and
  // the quoting opened again. A plain path stays as it is.
  EXPECT_EQ(shellQuoted("/home/a b/it's"), "'/home/a b/it'\\''s'");
  EXPECT_EQ(shellQuoted(""), "''");
}

}  // namespace
}  // namespace zol
