#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/hotkey_table.h"
#include "app/folders.h"
#include "app/radio_index.h"
#include "capture/capture_settings.h"
#include "test_support.h"

using namespace zol;

namespace {

TEST(LoadIni, NoFileLeavesTheSettingsAsTheyAre) {
  test::TempDir dir;
  CaptureSettings s;
  s.sall = 4;
  s.sclip = true;
  EXPECT_FALSE(loadIni(dir.file("zerid.ini"), s));
  EXPECT_EQ(s.sall, 4);
  EXPECT_TRUE(s.sclip);
  EXPECT_FALSE(test::exists(dir.file("zerid.ini")));
}

TEST(LoadIni, ReadsEachValueByTheProfileRules) {
  struct Case {
    const char* file;
    CaptureSettings expected;
  };
  auto make = [](int sall, int sw, bool rev, bool clip, bool half, int pf, int fk, int sr = 0) {
    CaptureSettings s;
    s.sall = sall;
    s.sw = sw;
    s.sreverse = rev;
    s.sclip = clip;
    s.shalf = half;
    s.printfile = pf;
    s.filekind = fk;
    s.sr = sr;
    return s;
  };
  const Case cases[] = {
      {"[zerid]\nsall=1\nsw=2\nsreverse=1\nsclip=1\nshalf=1\nprintfile=1\nfilekind=2\n",
       make(1, 2, true, true, true, 1, 2)},
      {"[zerid]\nsw=0x3\n", make(0, 3, false, false, false, 0, 0)},
      {"[zerid]\nsreverse=2\nsclip=-1\nshalf=yes\n", make(0, 0, true, true, false, 0, 0)},
      {"[zerid]\nsreverse=true\nsclip=0\nshalf=\n", make(0, 0, false, false, false, 0, 0)},
      {"[zerid]\nsall=9\nsw=-4\nprintfile=7\nfilekind=-3\n",
       make(9, -4, false, false, false, 7, -3)},
      {"[zerid]\nsall=abc\nsw=5\n", make(0, 5, false, false, false, 0, 0)},
      {"[other]\nsall=3\n", make(0, 0, false, false, false, 0, 0)},
      // The region key, read raw as the other two keys (the form brings it into range).
      {"[zerid]\nsr=3\n", make(0, 0, false, false, false, 0, 0, 3)},
      {"[zerid]\nsr=9\nsall=1\n", make(1, 0, false, false, false, 0, 0, 9)},
      {"[zerid]\nsr=-4\n", make(0, 0, false, false, false, 0, 0, -4)},
      {"[zerid]\nsr=0x5\n", make(0, 0, false, false, false, 0, 0, 5)},
      {"[zerid]\nsr=x\n", make(0, 0, false, false, false, 0, 0, 0)},
      {"[other]\nsr=2\n", make(0, 0, false, false, false, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    test::TempDir dir;
    test::writeFile(dir.file("zerid.ini"), c.file);
    CaptureSettings s = make(5, 5, true, true, true, 9, 9, 5);  // every value is replaced
    EXPECT_TRUE(loadIni(dir.file("zerid.ini"), s));
    EXPECT_EQ(s, c.expected);
  }
}

// The seven keys in order, then the region key that came later.
TEST(SaveIni, WritesTheSevenKeysInOrderThenTheRegionKey) {
  test::TempDir dir;
  CaptureSettings s;
  ASSERT_TRUE(saveIni(dir.file("zerid.ini"), s));
  EXPECT_EQ(test::readFile(dir.file("zerid.ini")),
            "[zerid]\nsall=0\nsw=0\nsreverse=0\nsclip=0\nshalf=0\nprintfile=0\nfilekind=0\nsr=0\n");

  s.sall = -1;
  s.sw = 5;
  s.sreverse = true;
  s.shalf = true;
  s.printfile = 1;
  s.filekind = 2;
  s.sr = 4;
  ASSERT_TRUE(saveIni(dir.file("zerid.ini"), s));
  EXPECT_EQ(
      test::readFile(dir.file("zerid.ini")),
      "[zerid]\nsall=-1\nsw=5\nsreverse=1\nsclip=0\nshalf=1\nprintfile=1\nfilekind=2\nsr=4\n");
  CaptureSettings back;
  ASSERT_TRUE(loadIni(dir.file("zerid.ini"), back));
  EXPECT_EQ(back, s);
}

TEST(SaveIni, KeepsOtherSectionsAndKeys) {
  test::TempDir dir;
  test::writeFile(dir.file("zerid.ini"), "[window]\nleft=10\n[zerid]\nfilekind=9\nextra=x\n");
  CaptureSettings s;
  s.sall = 2;
  ASSERT_TRUE(saveIni(dir.file("zerid.ini"), s));
  EXPECT_EQ(test::readFile(dir.file("zerid.ini")),
            "[window]\nleft=10\n[zerid]\nfilekind=0\nextra=x\nsall=2\nsw=0\nsreverse=0\nsclip=0\n"
            "shalf=0\nprintfile=0\nsr=0\n");
}

// The chosen printer has a key of its own; it and the seven keys leave each other alone.
TEST(ChosenPrinter, KeptBesideTheSevenKeys) {
  test::TempDir dir;
  const std::string ini = dir.file("zerid.ini");
  EXPECT_EQ(loadChosenPrinter(ini), "");
  ASSERT_TRUE(saveChosenPrinter(ini, "PDF2"));
  EXPECT_EQ(test::readFile(ini), "[zerid]\nprinter=PDF2\n");
  CaptureSettings s;
  s.filekind = 2;
  ASSERT_TRUE(saveIni(ini, s));
  ASSERT_TRUE(saveChosenPrinter(ini, "Office/duplex"));
  EXPECT_EQ(
      test::readFile(ini),
      "[zerid]\nprinter=Office/duplex\nsall=0\nsw=0\nsreverse=0\nsclip=0\nshalf=0\nprintfile=0\n"
      "filekind=2\nsr=0\n");
  EXPECT_EQ(loadChosenPrinter(ini), "Office/duplex");
  CaptureSettings back;
  ASSERT_TRUE(loadIni(ini, back));
  EXPECT_EQ(back, s);
  // A read-only file stays as it is.
  ::chmod(ini.c_str(), 0444);
  EXPECT_FALSE(saveChosenPrinter(ini, "Other"));
  EXPECT_EQ(loadChosenPrinter(ini), "Office/duplex");
}

TEST(SaveIni, FailsWithoutTouchingAReadOnlyFileOrMissingFolder) {
  test::TempDir dir;
  const std::string old = "[zerid]\nsall=3\n";
  test::writeFile(dir.file("zerid.ini"), old);
  ::chmod(dir.file("zerid.ini").c_str(), 0444);
  CaptureSettings s;
  EXPECT_FALSE(saveIni(dir.file("zerid.ini"), s));
  EXPECT_EQ(test::readFile(dir.file("zerid.ini")), old);
  EXPECT_EQ(test::listFolder(dir.path()).size(), 1u);

  // A folder that cannot exist (a file stands where it would be).
  test::writeFile(dir.file("plain-file"), "x");
  EXPECT_FALSE(saveIni(dir.file("plain-file/zerid.ini"), s));
  EXPECT_EQ(test::readFile(dir.file("plain-file")), "x");
}

TEST(SaveIni, CreatesAMissingSettingsFolder) {
  test::TempDir dir;
  CaptureSettings s;
  s.filekind = 2;
  ASSERT_TRUE(saveIni(dir.file("home/.config/zerid.ini"), s));
  CaptureSettings back;
  ASSERT_TRUE(loadIni(dir.file("home/.config/zerid.ini"), back));
  EXPECT_EQ(back.filekind, 2);
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("home/.config").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A settings file kept elsewhere and linked in stays linked: OK updates the file it names.
TEST(SaveIni, WritesThroughALinkedFile) {
  test::TempDir dir;
  ::mkdir(dir.file("dotfiles").c_str(), 0700);
  test::writeFile(dir.file("dotfiles/zerid.ini"), "[zerid]\nfilekind=1\n");
  ASSERT_EQ(::symlink("dotfiles/zerid.ini", dir.file("zerid.ini").c_str()), 0);
  CaptureSettings s;
  ASSERT_TRUE(saveIni(dir.file("zerid.ini"), s));
  struct stat st {};
  ASSERT_EQ(::lstat(dir.file("zerid.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  CaptureSettings back;
  back.filekind = 7;
  ASSERT_TRUE(loadIni(dir.file("dotfiles/zerid.ini"), back));
  EXPECT_EQ(back.filekind, 0);
  EXPECT_EQ(test::listFolder(dir.file("dotfiles")).size(), 1u);  // no temporary left
}

// Saving replaces the file: the new one keeps the old one's mode, whatever the umask, so a
// private settings file stays private and a group-writable one stays shared.
TEST(SaveIni, ReplacedFileKeepsItsMode) {
  struct Case {
    mode_t mode;
    bool linked;  // the settings file is a link to the file of that mode
  };
  const Case cases[] = {{0600, false}, {0664, false}, {0640, false},
                        {0604, false}, {0600, true},  {0660, true}};
  const mode_t oldMask = ::umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.mode << (c.linked ? " linked" : ""));
    test::TempDir dir;
    const std::string file = dir.file(c.linked ? "real.ini" : "zerid.ini");
    test::writeFile(file, "[zerid]\nsall=3\n");
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    if (c.linked) {
      ASSERT_EQ(::symlink("real.ini", dir.file("zerid.ini").c_str()), 0);
    }
    CaptureSettings s;
    s.sall = 4;
    ASSERT_TRUE(saveIni(dir.file("zerid.ini"), s));
    CaptureSettings back;
    ASSERT_TRUE(loadIni(file, back));
    EXPECT_EQ(back.sall, 4);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
  ::umask(oldMask);
}

TEST(RadioGroup, BringsAnIndexIntoRange) {
  const struct {
    int index, items, expected;
  } cases[] = {
      {0, 6, 0},   {5, 6, 5}, {6, 6, 5},   {9, 6, 5}, {-1, 6, -1},
      {-4, 6, -1}, {7, 2, 1}, {-3, 3, -1}, {2, 3, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(radioIndexInRange(c.index, c.items), c.expected) << c.index;
}

TEST(Folders, CreateOnlyTheLastLevelOfTheSaveFolder) {
  test::TempDir dir;
  ::mkdir(dir.file("Documents").c_str(), 0700);
  const Folders f = computeFolders(dir.file("config"), dir.file("Documents"));
  EXPECT_EQ(f.settingsFolder, dir.file("config/"));
  EXPECT_EQ(f.saveFolder, dir.file("Documents/Zol ScreenShot Files/"));
  struct stat st {};
  EXPECT_EQ(::stat(f.saveFolder.c_str(), &st), 0);
  EXPECT_FALSE(test::exists(dir.file("config")));  // the settings folder is never created here

  const Folders missing = computeFolders(dir.file("config"), dir.file("NoDocs"));
  EXPECT_EQ(missing.saveFolder, dir.file("NoDocs/Zol ScreenShot Files/"));
  EXPECT_FALSE(test::exists(dir.file("NoDocs")));
}

TEST(HotkeyTables, RowsAndDerivedPairs) {
  const struct {
    int choice;
    KeyPair desktop, window, region;
  } cases[] = {
      {0, {0, 0x2C}, {1, 0x2C}, {4, 0x2C}}, {1, {2, 0x2C}, {3, 0x2C}, {6, 0x2C}},
      {2, {2, 0x30}, {3, 0x30}, {6, 0x30}}, {3, {2, 0x31}, {3, 0x31}, {6, 0x31}},
      {4, {2, 0x09}, {3, 0x09}, {6, 0x09}}, {5, {2, 0x08}, {3, 0x08}, {6, 0x08}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    KeyPair d, w, r;
    applyHotkeyChoice(kDesktopHotkeys, c.choice, d);
    applyHotkeyChoice(kWindowHotkeys, c.choice, w);
    applyHotkeyChoice(kRegionHotkeys, c.choice, r);
    EXPECT_EQ(d, c.desktop);
    EXPECT_EQ(w, c.window);
    EXPECT_EQ(r, c.region);
    // Desktop combinations have neither Alt nor Shift, window ones always Alt and never Shift,
    // region ones always Shift and never Alt: no row of one table is a row of another.
    EXPECT_EQ(d.mod & 5, 0);
    EXPECT_EQ(w.mod & 5, 1);
    EXPECT_EQ(r.mod & 5, 4);
  }
  EXPECT_STREQ(kDesktopHotkeys[0].text, "PrintScreen");
  EXPECT_STREQ(kDesktopHotkeys[2].text, "Ctrl + 0 （テンキーではない）");
  EXPECT_STREQ(kWindowHotkeys[3].text, "Alt + Ctrl + 1 （テンキーではない）");
  EXPECT_STREQ(kWindowHotkeys[5].text, "Alt + Ctrl + BackSpace");
  EXPECT_STREQ(kRegionHotkeys[0].text, "Shift + PrintScreen");
  EXPECT_STREQ(kRegionHotkeys[1].text, "Shift + Ctrl + PrintScreen");
  EXPECT_STREQ(kRegionHotkeys[3].text, "Shift + Ctrl + 1 （テンキーではない）");
  EXPECT_STREQ(kRegionHotkeys[5].text, "Shift + Ctrl + BackSpace");
}

TEST(HotkeyTables, ChoiceOutOfRangeLeavesThePair) {
  for (int choice : {-1, -4, 6, 9}) {
    KeyPair p{2, 0x31};
    applyHotkeyChoice(kDesktopHotkeys, choice, p);
    EXPECT_EQ(p, (KeyPair{2, 0x31})) << choice;
    KeyPair start;
    applyHotkeyChoice(kWindowHotkeys, choice, start);
    EXPECT_EQ(start, KeyPair{}) << choice;
    KeyPair region{6, 0x09};
    applyHotkeyChoice(kRegionHotkeys, choice, region);
    EXPECT_EQ(region, (KeyPair{6, 0x09})) << choice;
  }
}

}  // namespace
