/*
 * Checks reading and changing a text file of sections and keys: parsing a string, looking a value
 * up, writing one, and saving and loading on disk. Reading is lenient about case, spaces, quotes
 * and line ends, while writing must leave the other lines untouched byte for byte. A round trip
 * ties the two together: what write puts down, read must give back. Number parsing is tested apart
 * from files.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/system/profile_file.h"
#include "test_support.h"

using zol::parseProfileInt;
using zol::ProfileFile;

namespace {

struct ReadCase {
  const char* name;
  std::string text;
  const char* section;
  const char* key;
  // No value means that the key was not found; an empty string means it is there with nothing
  // after the equals sign.
  std::optional<std::string> expected;
};

TEST(ProfileFileRead, FollowsTheProfileRules) {
  // Longer than the limit, so the read has to cut it: 2047 of the 3000 characters come back.
  const std::string longValue(3000, '7');
  const ReadCase cases[] = {
      {"plain", "[zerid]\nsall=1\n", "zerid", "sall", "1"},
      {"section and key case", "[ZeRiD]\nSALL=2\n", "zerid", "sall", "2"},
      {"spaces around names and value", "  [ zerid ]  \n  sall   =   3  \n", "zerid", "sall", "3"},
      {"double quotes removed", "[zerid]\nsall=\"4\"\n", "zerid", "sall", "4"},
      {"single quotes removed", "[zerid]\nsall='5'\n", "zerid", "sall", "5"},
      {"unmatched quote kept", "[zerid]\nsall=\"6\n", "zerid", "sall", "\"6"},
      {"CRLF lines", "[zerid]\r\nsall=7\r\nsw=8\r\n", "zerid", "sw", "8"},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF[zerid]\nsall=9\n", "zerid", "sall", "9"},
      {"key in another section", "[other]\nsall=1\n[zerid]\nsw=2\n", "zerid", "sall", std::nullopt},
      {"missing section", "[other]\nsall=1\n", "zerid", "sall", std::nullopt},
      {"empty value", "[zerid]\nsall=\n", "zerid", "sall", ""},
      {"first of two keys", "[zerid]\nsall=1\nsall=2\n", "zerid", "sall", "1"},
      {"line without equals ignored", "[zerid]\njunk\nsall=3\n", "zerid", "sall", "3"},
      {"value with equals sign", "[zerid]\nsall=a=b\n", "zerid", "sall", "a=b"},
      {"long value cut", "[zerid]\nsall=" + longValue + "\n", "zerid", "sall",
       std::string(2047, '7')},
      {"no final line end", "[zerid]\nsall=12", "zerid", "sall", "12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProfileFile(c.text).read(c.section, c.key), c.expected);
  }
}

struct WriteCase {
  const char* name;
  std::string before;
  const char* key;
  const char* value;
  std::string after;
};

TEST(ProfileFileWrite, ChangesOnlyTheKeyWritten) {
  // A key replaced in place loses its old spacing and case, " SALL = 1 " becoming "sall=5", while
  // the section line stays as it was. A new line takes the file's line end; a replaced one keeps
  // its own. Values with outer spaces or wrapped in quotes get a pair of double quotes, because
  // reading would otherwise strip what belongs to the value.
  const WriteCase cases[] = {
      {"new file", "", "sall", "0", "[zerid]\nsall=0\n"},
      {"in place", "[zerid]\nsall=1\nsw=2\n", "sall", "5", "[zerid]\nsall=5\nsw=2\n"},
      {"in place, other case and spaces", "[ZERID]\n SALL = 1 \n", "sall", "5",
       "[ZERID]\nsall=5\n"},
      {"appended after the section's last key", "[zerid]\nsall=1\n\n[other]\nx=1\n", "sw", "3",
       "[zerid]\nsall=1\nsw=3\n\n[other]\nx=1\n"},
      {"section appended", "[other]\nx=1\n", "sall", "2", "[other]\nx=1\n[zerid]\nsall=2\n"},
      {"lines without equals kept", "; note\n[zerid]\nremark\nsall=1\n", "sall", "4",
       "; note\n[zerid]\nremark\nsall=4\n"},
      {"CRLF file stays CRLF", "[zerid]\r\nsall=1\r\n", "sw", "2", "[zerid]\r\nsall=1\r\nsw=2\r\n"},
      {"section added to a CRLF file stays CRLF", "[other]\r\nx=1\r\n", "sall", "2",
       "[other]\r\nx=1\r\n[zerid]\r\nsall=2\r\n"},
      {"section added after a CRLF last line without a line end", "[other]\r\nx=1", "sall", "2",
       "[other]\r\nx=1\r\n[zerid]\r\nsall=2\r\n"},
      {"byte-order mark kept", "\xEF\xBB\xBF[zerid]\nsall=1\n", "sall", "0",
       "\xEF\xBB\xBF[zerid]\nsall=0\n"},
      {"same key in a later section untouched", "[zerid]\nsall=1\n[other]\nsall=9\n", "sall", "2",
       "[zerid]\nsall=2\n[other]\nsall=9\n"},
      {"other lines keep their own line ends", "[zerid]\nsall=1\r\nx\r\r\n; end", "sall", "3",
       "[zerid]\nsall=3\r\nx\r\r\n; end"},
      {"last line without a line end gets one", "[zerid]\nsall=1", "sw", "2",
       "[zerid]\nsall=1\nsw=2\n"},
      {"value with outer spaces quoted", "[zerid]\n", "sall", " a ", "[zerid]\nsall=\" a \"\n"},
      {"value in quotes quoted again", "[zerid]\n", "sall", "'a'", "[zerid]\nsall=\"'a'\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileFile ini(c.before);
    ini.write("zerid", c.key, c.value);
    EXPECT_EQ(ini.text(), c.after);
  }
}

TEST(ProfileFileWrite, UnchangedTextComesBackByteForByte) {
  // Odd line ends, a lone carriage return or a missing final line end must survive parsing when
  // nothing is written.
  for (const std::string text :
       {"", "\n", "a", "[zerid]\r\nsall=1\nx\r\r\n", "\xEF\xBB\xBF\r\n\r", "k=v\r"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ProfileFile(text).text(), text);
  }
}

TEST(ProfileFileWrite, WrittenValuesReadBackAsGiven) {
  zol::test::TempDir dir;
  // One path for all values: from the second on, each save replaces the file of the one before.
  const std::string path = dir.file("zerid.ini");
  // Values that quoting could damage: a quote at one end only, a lone quote, quotes inside, spaces
  // at either end. Reading strips one matching pair, so a value that has its own pair must be
  // stored with a second one around it.
  for (const std::string value :
       {"", "1", "plain text", " a", "b ", "  both ends  ", "\"\"", "''", "\"q\"", "'s'", "\"",
        "'x\"", "a \"quoted\" word", "\"half", "a=b", " \"both\" "}) {
    SCOPED_TRACE("[" + value + "]");
    ProfileFile ini("[zerid]\r\nsall=0\r\n");
    ini.write("zerid", "sall", value);
    ini.write("zerid", "sw", value);  // a new key as well as one replaced in place
    EXPECT_EQ(ProfileFile(ini.text()).read("zerid", "sall"), value);
    EXPECT_EQ(ProfileFile(ini.text()).read("zerid", "sw"), value);
    // And through the file on disk.
    ASSERT_TRUE(ini.save(path));
    const auto loaded = ProfileFile::load(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->read("zerid", "sall"), value);
    EXPECT_EQ(loaded->read("zerid", "sw"), value);
  }
}

TEST(ProfileFileSave, ReplacesTheWholeFileOrNothing) {
  zol::test::TempDir dir;
  const std::string path = dir.file("zerid.ini");
  // Starts from no text at all, so the write also has to create the section.
  ProfileFile ini;
  ini.write("zerid", "sall", "1");
  ASSERT_TRUE(ini.save(path));
  EXPECT_EQ(zol::test::readFile(path), "[zerid]\nsall=1\n");

  ::chmod(path.c_str(), 0444);
  // Mode 0444 has just made the file read-only. The change lives in `ini` alone: save reports
  // failure and the old text stays on disk.
  ini.write("zerid", "sall", "2");
  EXPECT_FALSE(ini.save(path));
  EXPECT_EQ(zol::test::readFile(path), "[zerid]\nsall=1\n");

  // A folder that does not exist is not created; save fails instead.
  EXPECT_FALSE(ini.save(dir.file("missing-folder/zerid.ini")));
  EXPECT_EQ(zol::test::listFolder(dir.path()),
            std::vector<std::string>{"zerid.ini"});  // no temporary left
}

TEST(ProfileInt, ReadsDecimalAndHexadecimal) {
  // The range is that of a signed 32-bit number. Hexadecimal may use all 32 bits and wraps to
  // negative, so 0xFFFFFFFF is -1, while decimal 2147483648, one above the largest, gives no
  // value. Trailing text rejects the whole string: "12abc" is not 12.
  const std::pair<const char*, std::optional<long>> cases[] = {
      {"0", 0},
      {"3", 3},
      {"-1", -1},
      {"+4", 4},
      {" 12 ", 12},
      {"0x3", 3},
      {"0X1f", 31},
      {"0xFFFFFFFF", -1},
      {"2147483647", 2147483647L},
      {"-2147483648", -2147483648L},
      {"2147483648", std::nullopt},
      {"0x100000000", std::nullopt},
      {"0x", std::nullopt},  // two characters: not hexadecimal, not decimal either
      {"", std::nullopt},
      {"yes", std::nullopt},
      {"true", std::nullopt},
      {"12abc", std::nullopt},
      {"1.5", std::nullopt},
      {"-", std::nullopt},
      {"$10", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parseProfileInt(text), expected);
  }
}

}  // namespace
