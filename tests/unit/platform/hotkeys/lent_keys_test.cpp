/*
 * Checks that the record of lent shortcut settings comes back unchanged from its text form and
 * from a file. Both tests compare through same(), which has to be extended when LentKeys gains a
 * field, or a loss of that field goes unnoticed.
 */
#include "platform/hotkeys/lent_keys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace zol {
namespace {

bool same(const LentKeys& a, const LentKeys& b) {
  return a.handedOver == b.handedOver && a.freeAgreed == b.freeAgreed &&
         a.heldNoteShown == b.heldNoteShown && a.lent == b.lent;
}

TEST(LentKeys, TextRoundTripsAndUnknownLinesAreSkipped) {
  // The last case holds a tab, a backslash and a newline inside a value, which must not be taken
  // for the ends of fields or lines.
  const LentKeys cases[] = {
      {},
      {true, false, false, {}},
      {false,
       true,
       true,
       {{"org.gnome.shell.keybindings", "show-screenshot-ui", "['Print']", "@as []"},
        {"xfce4-keyboard-shortcuts", "/commands/custom/Print", "a\tb\\c\nd", "/usr/bin/x --y"}}},
  };
  for (const LentKeys& c : cases) {
    const std::string text = lentKeysText(c);
    SCOPED_TRACE(text);
    EXPECT_TRUE(same(parseLentKeys(text), c));
    EXPECT_TRUE(same(parseLentKeys("what\nlent\tonly\tthree\n" + text + "\n"), c));
  }
  EXPECT_EQ(lentKeysText({}), "");
}

TEST(LentKeys, FileWrittenAndReadBackAMissingOneIsNothingLent) {
  char tmpl[] = "/tmp/zol_lent_keys_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string path = std::string(tmpl) + "/lent-keys";
  EXPECT_TRUE(same(readLentKeys(path), {}));
  const LentKeys keys{true, true, true, {{"s", "k", "before", "after"}}};
  ASSERT_TRUE(writeLentKeys(path, keys));
  EXPECT_TRUE(same(readLentKeys(path), keys));
  // A successful write leaves no .new file beside the target.
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));
  EXPECT_FALSE(writeLentKeys(std::string(tmpl) + "/no/such/folder", keys));
  std::filesystem::remove_all(tmpl);
}

}  // namespace
}  // namespace zol
