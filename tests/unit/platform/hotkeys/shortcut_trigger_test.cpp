/*
 * Checks the translation between hotkeys and the trigger text used with the desktop, in both
 * directions. The rows of the settings tables must survive the way there and back, a second table
 * covers other spellings and refusals, and the last test covers keys that get no trigger.
 */
#include "platform/hotkeys/shortcut_trigger.h"

#include <gtest/gtest.h>

#include "app/hotkey_table.h"

namespace zol {
namespace {

// Every row of the three settings tables, with the trigger the desktop is offered.
struct RowCase {
  const HotkeyRow& row;
  const char* trigger;
};

// Rows are picked by index, so a row inserted into a settings table shifts those after it against
// their triggers here.
const RowCase kRows[] = {
    {kDesktopHotkeys[0], "Print"},         {kDesktopHotkeys[1], "CTRL+Print"},
    {kDesktopHotkeys[2], "CTRL+0"},        {kDesktopHotkeys[3], "CTRL+1"},
    {kDesktopHotkeys[4], "CTRL+Tab"},      {kDesktopHotkeys[5], "CTRL+BackSpace"},
    {kWindowHotkeys[0], "ALT+Print"},      {kWindowHotkeys[1], "CTRL+ALT+Print"},
    {kWindowHotkeys[2], "CTRL+ALT+0"},     {kWindowHotkeys[3], "CTRL+ALT+1"},
    {kWindowHotkeys[4], "CTRL+ALT+Tab"},   {kWindowHotkeys[5], "CTRL+ALT+BackSpace"},
    {kRegionHotkeys[0], "SHIFT+Print"},    {kRegionHotkeys[1], "CTRL+SHIFT+Print"},
    {kRegionHotkeys[2], "CTRL+SHIFT+0"},   {kRegionHotkeys[3], "CTRL+SHIFT+1"},
    {kRegionHotkeys[4], "CTRL+SHIFT+Tab"}, {kRegionHotkeys[5], "CTRL+SHIFT+BackSpace"},
};

TEST(ShortcutTrigger, EverySettingsChoiceMapsToATriggerAndBack) {
  for (const RowCase& c : kRows) {
    SCOPED_TRACE(c.row.text);
    const WindowsKey key{c.row.modifiers, c.row.virtualKey};
    EXPECT_EQ(triggerForKey(key), c.trigger);
    EXPECT_EQ(keyForTrigger(c.trigger), key);
  }
}

struct ParseCase {
  const char* trigger;
  std::optional<WindowsKey> key;
};

// Modifier bits add up: alt and ctrl give 1 + 2 = 3, LOGO and SHIFT give 8 + 4 = 12. Control and
// SUPER are read as other names for CTRL and LOGO.
const ParseCase kParses[] = {
    {"alt+ctrl+print", WindowsKey{3, 0x2C}},  // any case, any order
    {"Control+Alt+BackSpace", WindowsKey{3, 0x08}},
    {"LOGO+SHIFT+a", WindowsKey{12, 'A'}},
    {"SUPER+F12", WindowsKey{8, 0x7B}},
    {"Print", WindowsKey{0, 0x2C}},
    {"", std::nullopt},
    {"CTRL+", std::nullopt},            // no key
    {"CTRL+CTRL+Print", std::nullopt},  // a modifier twice
    {"HYPER+Print", std::nullopt},      // unknown modifier
    {"CTRL+Sys_Req", std::nullopt},     // a key none of the choices has
    {"F13", std::nullopt},
    {"CTRL+F0", std::nullopt},
};

TEST(ShortcutTrigger, TriggersFromTheDesktopAreReadStrictly) {
  for (const ParseCase& c : kParses) {
    SCOPED_TRACE(c.trigger);
    EXPECT_EQ(keyForTrigger(c.trigger), c.key);
  }
}

TEST(ShortcutTrigger, KeysWithoutANameGiveNoTrigger) {
  EXPECT_EQ(triggerForKey({0, 0x91}), "");       // Scroll Lock: not offered
  // Dropping the unknown bit would offer plain Print, a different key from the one asked for.
  EXPECT_EQ(triggerForKey({0x4000, 0x2C}), "");  // an unknown modifier bit
}

}  // namespace
}  // namespace zol
