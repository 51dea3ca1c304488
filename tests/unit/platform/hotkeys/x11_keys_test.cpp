/*
 * Pins down the pure functions that turn Windows-style hotkeys into X11 terms, using tables of
 * inputs and expected results. A virtual key becomes a keysym and modifier flags become an X mask;
 * lockVariants then widens that mask to the lock-key combinations, and stateMatches compares a key
 * event's state with it. One test runs the application's own hotkey tables through the same two
 * conversions, so a row that X11 cannot express fails here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "app/hotkey_table.h"
#include "platform/hotkeys/x11_keys.h"

using namespace zol::x11;

TEST(X11Keys, VirtualKeysOfTheHotkeyTablesMapToTheirKeysyms) {
  // A keysym of 0 means the key has no mapping. Letters map to the lower-case keysym, so 0x41
  // gives 'a', not 'A'.
  struct Case {
    unsigned vk;
    std::uint32_t keysym;
  };
  constexpr Case kCases[] = {
      {0x2C, kKeysymPrint},
      {0x30, 0x30},
      {0x31, 0x31},
      {0x09, kKeysymTab},
      {0x08, kKeysymBackSpace},
      {0x41, 'a'},
      {0x5A, 'z'},
      {0x39, '9'},
      {0x60, 0},  // VK_NUMPAD0: the keypad digit is not the main-keyboard one
      {0x00, 0},
      {0x2D, 0},
      {0xFFFF, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.vk);
    EXPECT_EQ(keysymForVirtualKey(c.vk), c.keysym);
  }
}

TEST(X11Keys, EveryRowOfBothTablesHasAKeyAndModifiers) {
  for (const auto* table : {&zol::kDesktopHotkeys, &zol::kWindowHotkeys})
    for (const auto& row : *table) {
      SCOPED_TRACE(row.text);
      // Starting with every bit set means a conversion that reports success without writing the
      // mask leaves the Alt bit on, which fails the check below for the desktop table.
      std::uint16_t mask = 0xFFFF;
      EXPECT_NE(keysymForVirtualKey(row.virtualKey), 0u);
      EXPECT_TRUE(modifierMaskFor(row.modifiers, mask));
      // Alt exactly for the active-window table, so the two never collide.
      EXPECT_EQ((mask & kMod1Mask) != 0, table == &zol::kWindowHotkeys);
    }
}

TEST(X11Keys, WindowsModifiersBecomeXMasks) {
  struct Case {
    unsigned mods;
    bool ok;
    std::uint16_t mask;
  };
  constexpr Case kCases[] = {
      {0, true, 0},
      {1, true, kMod1Mask},
      {2, true, kControlMask},
      {3, true, kMod1Mask | kControlMask},
      {4, true, kShiftMask},
      {8, true, kMod4Mask},
      {0x4002, true, kControlMask},  // MOD_NOREPEAT has no X meaning
      {0x10, false, 0},
      {0x80000000u, false, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mods);
    // A recognisable filler, so that a refused conversion can be seen to have left the caller's
    // mask untouched.
    std::uint16_t mask = 0x5555;
    EXPECT_EQ(modifierMaskFor(c.mods, mask), c.ok);
    EXPECT_EQ(mask, c.ok ? c.mask : 0x5555) << "left alone on refusal";
  }
}

TEST(X11Keys, LockVariantsCoverCapsAndNumLockOnce) {
  struct Case {
    std::uint16_t mask, numLock;
    // Compared as a whole vector, so order and length count: plain mask, with Caps Lock, with Num
    // Lock, with both.
    std::vector<std::uint16_t> expected;
  };
  const Case kCases[] = {
      {0, kMod2Mask, {0, kLockMask, kMod2Mask, kLockMask | kMod2Mask}},
      {kMod1Mask | kControlMask,
       kMod2Mask,
       {kMod1Mask | kControlMask, kMod1Mask | kControlMask | kLockMask,
        kMod1Mask | kControlMask | kMod2Mask, kMod1Mask | kControlMask | kLockMask | kMod2Mask}},
      // Num Lock on another modifier (Mod3 here) is followed.
      {kControlMask,
       1 << 5,
       {kControlMask, kControlMask | kLockMask, kControlMask | (1 << 5),
        kControlMask | kLockMask | (1 << 5)}},
      // No Num Lock modifier at all: no repeats.
      {kMod1Mask, 0, {kMod1Mask, kMod1Mask | kLockMask}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(lockVariants(c.mask, c.numLock), c.expected);
  }
}

TEST(X11Keys, KeyStateMatchesIgnoringLocksAndButtons) {
  constexpr std::uint16_t kButton1 = 1 << 8;
  struct Case {
    std::uint16_t state, mask;
    bool match;
  };
  constexpr Case kCases[] = {
      {0, 0, true},
      {kMod2Mask, 0, true},
      {kLockMask | kMod2Mask, 0, true},
      {kButton1, 0, true},
      {kMod1Mask, 0, false},
      {kMod1Mask | kMod2Mask, kMod1Mask, true},
      {kMod1Mask | kControlMask, kMod1Mask, false},
      {kControlMask, kMod1Mask | kControlMask, false},
      {kShiftMask | kControlMask, kControlMask, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.state << " vs " << c.mask);
    // Num Lock is Mod2 here. Apart from locks and buttons the match is exact: Mod1|Mod2 matches a
    // mask of Mod1, while Mod1|Control does not, because Control is an extra modifier.
    EXPECT_EQ(stateMatches(c.state, c.mask, kMod2Mask), c.match);
  }
}
