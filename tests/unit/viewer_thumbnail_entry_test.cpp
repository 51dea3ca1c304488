#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "viewer/md5.h"
#include "viewer/thumbnail_entry.h"

namespace zol {
namespace {

using test::TempDir;

std::string bytesUpTo(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(i);
  return s;
}

TEST(ThumbnailMd5, Rfc1321TestSuite) {
  struct Case {
    std::string input, digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(md5Hex(c.input), c.digest);
  }
}

// Lengths around the 56-byte padding limit and the 64-byte block, where the tail needs one or
// two blocks (digests from Python's hashlib).
TEST(ThumbnailMd5, PaddingAtBlockBoundaries) {
  struct Case {
    int length;
    std::string digest;
  };
  const Case cases[] = {
      {55, "6912ee65fff2d9f9ce2508cddf8bcda0"},  {56, "51fdd1acda72405dfdfa03fcb85896d7"},
      {63, "48a6295221902e8e0938f773a7185e72"},  {64, "b2d3f56bc197fd985d5965079b5e7148"},
      {65, "8bd7053801c768420faf816fadba971c"},  {119, "1c772251899a7ff007400b888d6b2042"},
      {120, "b7ba1efc6022e9ed272f00b8831e26e6"}, {128, "37eff01866ba3f538421b30b7cbefcac"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(md5Hex(bytesUpTo(c.length)), c.digest);
  }
  std::string large;
  for (int i = 0; i < 40; ++i) large += bytesUpTo(256);
  EXPECT_EQ(md5Hex(large), "c3cd26e07e555c0116db237fbc06d99c");
}

// Expected URIs as GLib 2.74's g_filename_to_uri(path, NULL) gives them.
TEST(ThumbnailUri, EncodesLikeGlib) {
  struct Case {
    std::string path, uri;
  };
  const Case cases[] = {
      {"/home/u/a b.png", "file:///home/u/a%20b.png"},
      {"/home/u/\xE7\x94\xBB\xE5\x83\x8F.jpg", "file:///home/u/%E7%94%BB%E5%83%8F.jpg"},
      {"/x/100%.png", "file:///x/100%25.png"},
      {"/x/a#b?c.png", "file:///x/a%23b%3Fc.png"},
      {"/x/\xFF\xFE.png", "file:///x/%FF%FE.png"},  // not UTF-8: bytes kept as bytes
      {"/x/!$&'()*+,;=:@~-_.png", "file:///x/!$&'()*+,%3B=:@~-_.png"},
      {"/x/\"<>[]\\^`{|}.png", "file:///x/%22%3C%3E%5B%5D%5C%5E%60%7B%7C%7D.png"},
      {"/x/\x01\x1f\x7f\tTab\n.png", "file:///x/%01%1F%7F%09Tab%0A.png"},
      {"/x//y/./z.png", "file:///x//y/./z.png"},  // the path as given, not tidied
      {"/", "file:///"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(thumbnailUri(c.path), c.uri);
  }
}

TEST(ThumbnailUri, KeepsExactlyGlibsSetOfBytes) {
  // Every byte GLib leaves unescaped in a file URI's path, in byte order.
  const std::string glibKeeps =
      "!$&'()*+,-./0123456789:=@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~";
  std::string kept;
  for (int b = 1; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    if (thumbnailUri("/" + one) == "file:///" + one) kept += one;
  }
  EXPECT_EQ(kept, glibKeeps);
}

TEST(ThumbnailUri, RelativePathsHaveNoUri) {
  EXPECT_EQ(thumbnailUri(""), "");
  EXPECT_EQ(thumbnailUri("a.png"), "");
  EXPECT_EQ(thumbnailUri("./a.png"), "");
}

// Expected paths as GLib 2.74's g_file_new_for_path() holds them.
TEST(ThumbnailUri, PathsTidiedLikeGlibFileObjects) {
  struct Case {
    std::string path, canonical;
  };
  const Case cases[] = {
      {"/tmp//gt/./a/../a/b;c.png", "/tmp/gt/a/b;c.png"},
      {"/a/b/..", "/a"},
      {"/..", "/"},
      {"/a/../..", "/"},
      {"/a/.", "/a"},
      {"//", "//"},
      {"/./a", "/a"},
      {"/a//b///c/", "/a/b/c"},
      {"//a/../b", "//b"},
      {"/a/..b/.c", "/a/..b/.c"},
      {"/", "/"},
      {"/a/b/../../c", "/c"},
      {"////a", "/a"},
      {"relative/./x", "relative/./x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(canonicalFilePath(c.path), c.canonical);
  }
}

TEST(ThumbnailEntryName, Md5OfTheUri) {
  // The example of the Thumbnail Managing Standard.
  EXPECT_EQ(thumbnailEntryName("file:///home/jens/photos/me.png"),
            "c6ee772d9e49320e97ec29a7eb5b1697.png");
  EXPECT_EQ(thumbnailEntryName(thumbnailUri("/home/u/a b.png")),
            "207e836b540c01e27fd831f5798de372.png");
}

TEST(ThumbnailEntryFolder, SmallestStandardSizeHoldingTheSide) {
  // A cell of 100 pixels on screens of scale 1, 1.25, 1.5, 2, 2.5 and 3.
  const struct {
    int side;
    std::string folder;
    int entrySide;
  } kCases[] = {{0, "normal", 128},   {100, "normal", 128}, {125, "normal", 128},
                {128, "normal", 128}, {129, "large", 256},  {150, "large", 256},
                {200, "large", 256},  {250, "large", 256},  {256, "large", 256},
                {300, "large", 256}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.side);
    const EntryFolder f = entryFolderFor(c.side);
    EXPECT_EQ(f.name, c.folder);
    EXPECT_EQ(f.side, c.entrySide);
  }
}

TEST(ThumbnailRoot, XdgCacheHomeThenHome) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string root;
  };
  const Case cases[] = {
      {"/c", "/home/u", "/c/thumbnails"},
      {"/c/", "/home/u", "/c/thumbnails"},
      {"", "/home/u", "/home/u/.cache/thumbnails"},
      {nullptr, "/home/u/", "/home/u/.cache/thumbnails"},
      {"relative/cache", "/home/u", "/home/u/.cache/thumbnails"},  // ignored, as XDG says
      {nullptr, "/", "/.cache/thumbnails"},
      {nullptr, nullptr, ""},
      {nullptr, "relative", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
    EXPECT_EQ(thumbnailRootFor(c.xdg, c.home), c.root);
  }
}

TEST(ThumbnailEntryValidity, MTimeUriAndSizeWhenPresent) {
  const std::string uri = "file:///p/a.png";
  const FileStamp stamp{1700000000, 4096};
  using S = std::optional<std::string>;
  struct Case {
    S uri, mtime, size;
    bool valid;
  };
  const Case cases[] = {
      {uri, "1700000000", "4096", true},
      {uri, "1700000000", std::nullopt, true},  // Size is optional
      {uri, "1700000001", "4096", false},       // file modified since
      {uri, "1699999999", "4096", false},
      {uri, "1700000000", "4095", false},  // same second, other size
      {uri, std::nullopt, "4096", false},  // MTime is required
      {std::nullopt, "1700000000", "4096", false},
      {"file:///p/b.png", "1700000000", "4096", false},  // another file with the same digest
      {uri, "1700000000.5", "4096", false},
      {uri, " 1700000000", "4096", false},
      {uri, "1700000000x", "4096", false},
      {uri, "", "4096", false},
      {uri, "1700000000", "", false},
      {uri, "99999999999999999999", "4096", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.uri.value_or("-") << " " << c.mtime.value_or("-") << " "
                                    << c.size.value_or("-"));
    EXPECT_EQ(entryMatches(EntryKeys{c.uri, c.mtime, c.size, std::nullopt}, uri, stamp), c.valid);
  }
  EXPECT_TRUE(
      entryMatches(EntryKeys{"file:///n", "-5", "0", std::nullopt}, "file:///n", FileStamp{-5, 0}));
}

TEST(ThumbnailCacheFolder, PathsInsideTheFolder) {
  struct Case {
    std::string path, folder;
    bool inside;
  };
  const Case cases[] = {
      {"/h/.cache/thumbnails/normal/x.png", "/h/.cache/thumbnails", true},
      {"/h/.cache/thumbnails", "/h/.cache/thumbnails", true},
      {"/h/.cache/thumbnails/", "/h/.cache/thumbnails", true},
      {"/h/.cache//thumbnails/./large/x.png", "/h/.cache/thumbnails", true},
      {"/h/pics/../.cache/thumbnails/x.png", "/h/.cache/thumbnails", true},
      {"/h/.cache/thumbnails-old/x.png", "/h/.cache/thumbnails", false},
      {"/h/.cache/thumbnails/../x.png", "/h/.cache/thumbnails", false},
      {"/h/.cache/x.png", "/h/.cache/thumbnails", false},
      {"/h/pics/x.png", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " in " + c.folder);
    EXPECT_EQ(pathInsideFolder(c.path, c.folder), c.inside);
  }
}

TEST(ThumbnailCacheFolder, LinksAreFollowed) {
  TempDir dir;
  ASSERT_TRUE(makePrivateFolders(dir.file("cache/thumbnails/normal")));
  test::writeFile(dir.file("cache/thumbnails/normal/x.png"), "x");
  ASSERT_EQ(::mkdir(dir.file("pics").c_str(), 0700), 0);
  ASSERT_EQ(::symlink(dir.file("cache/thumbnails/normal").c_str(), dir.file("pics/linked").c_str()),
            0);
  ASSERT_EQ(::symlink(dir.file("cache").c_str(), dir.file("cachelink").c_str()), 0);
  EXPECT_TRUE(pathInsideFolder(dir.file("pics/linked/x.png"), dir.file("cache/thumbnails")));
  EXPECT_TRUE(pathInsideFolder(dir.file("cache/thumbnails/normal/x.png"),
                               dir.file("cachelink/thumbnails")));
  test::writeFile(dir.file("pics/y.png"), "y");
  EXPECT_FALSE(pathInsideFolder(dir.file("pics/y.png"), dir.file("cachelink/thumbnails")));
}

TEST(ThumbnailFileStamp, SecondsAndBytesOfRegularFiles) {
  TempDir dir;
  test::writeFile(dir.file("a.png"), std::string(1234, 'x'));
  const struct timespec times[2] = {{1700000000, 999999999}, {1600000000, 750000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("a.png").c_str(), times, 0), 0);
  const auto stamp = fileStampOf(dir.file("a.png"));
  ASSERT_TRUE(stamp);
  EXPECT_EQ(*stamp, (FileStamp{1600000000, 1234}));  // whole seconds, never rounded up
  EXPECT_FALSE(fileStampOf(dir.path()));
  EXPECT_FALSE(fileStampOf(dir.file("missing.png")));
}

// The chunks of a PNG as (type, data) pairs, with each CRC checked against `crcOk`.
std::vector<std::pair<std::string, std::string>> chunksOf(const std::string& png, bool& crcOk);

TEST(ThumbnailPngText, TextChunksFollowTheHeader) {
  // A 1x1 grey PNG: signature, IHDR, IDAT, IEND.
  const std::string png(
      "\x89PNG\r\n\x1a\n"
      "\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x00\0\0\0\x3a\x7e\x9b\x55"
      "\0\0\0\x0aIDAT\x78\x9c\x63\x68\x00\x00\x00\x82\x00\x81\x77\xcd\x72\xb6"
      "\0\0\0\0IEND\xae\x42\x60\x82",
      8 + 25 + 22 + 12);
  bool crcOk = false;
  chunksOf(png, crcOk);
  ASSERT_TRUE(crcOk) << "fixture";
  const std::string out =
      pngWithText(png, {{"Thumb::URI", "file:///a%20b.png"}, {"Thumb::MTime", "17"}});
  const auto chunks = chunksOf(out, crcOk);
  EXPECT_TRUE(crcOk);
  ASSERT_EQ(chunks.size(), 5u);
  EXPECT_EQ(chunks[0].first, "IHDR");
  EXPECT_EQ(chunks[1],
            std::make_pair(std::string("tEXt"), std::string("Thumb::URI\0file:///a%20b.png", 28)));
  EXPECT_EQ(chunks[2], std::make_pair(std::string("tEXt"), std::string("Thumb::MTime\0"
                                                                       "17",
                                                                       15)));
  EXPECT_EQ(chunks[3].first, "IDAT");
  EXPECT_EQ(chunks[4].first, "IEND");
  EXPECT_EQ(out.substr(out.size() - 12), png.substr(png.size() - 12));

  EXPECT_EQ(pngWithText("GIF89a", {{"k", "v"}}), "");
  EXPECT_EQ(pngWithText(png.substr(0, 20), {{"k", "v"}}), "");
}

std::uint32_t crcReference(const std::string& s) {
  // Plain bit-by-bit CRC-32 (reflected polynomial 0xEDB88320), a peer for the table-driven one.
  std::uint32_t c = 0xffffffffu;
  for (const char ch : s) {
    c ^= static_cast<unsigned char>(ch);
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xffffffffu;
}

std::vector<std::pair<std::string, std::string>> chunksOf(const std::string& png, bool& crcOk) {
  auto be = [&](std::size_t at) {
    return std::uint32_t(static_cast<unsigned char>(png[at])) << 24 |
           std::uint32_t(static_cast<unsigned char>(png[at + 1])) << 16 |
           std::uint32_t(static_cast<unsigned char>(png[at + 2])) << 8 |
           std::uint32_t(static_cast<unsigned char>(png[at + 3]));
  };
  std::vector<std::pair<std::string, std::string>> out;
  crcOk = png.size() >= 8;
  std::size_t at = 8;
  while (crcOk && at + 12 <= png.size()) {
    const std::uint32_t length = be(at);
    if (at + 12 + length > png.size()) {
      crcOk = false;
      break;
    }
    const std::string typeAndData = png.substr(at + 4, 4 + length);
    if (crcReference(typeAndData) != be(at + 8 + length)) crcOk = false;
    out.emplace_back(typeAndData.substr(0, 4), typeAndData.substr(4));
    at += 12 + length;
  }
  if (at != png.size()) crcOk = false;
  return out;
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(ThumbnailFolders, NewFoldersArePrivateExistingOnesUntouched) {
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const mode_t oldMask = ::umask(0);  // the most permissive umask must not leak into the modes
  const bool made = makePrivateFolders(dir.file("cache/thumbnails/fail/zol-screenshot"));
  ::umask(oldMask);
  ASSERT_TRUE(made);
  for (const char* f : {"cache", "cache/thumbnails", "cache/thumbnails/fail",
                        "cache/thumbnails/fail/zol-screenshot"}) {
    SCOPED_TRACE(f);
    EXPECT_EQ(modeOf(dir.file(f)), 0700u);
  }
  EXPECT_EQ(modeOf(dir.path()), 0755u);
  EXPECT_TRUE(makePrivateFolders(dir.file("cache/thumbnails")));  // already there

  test::writeFile(dir.file("plain"), "x");
  EXPECT_FALSE(makePrivateFolders(dir.file("plain")));
  EXPECT_FALSE(makePrivateFolders(dir.file("plain/thumbnails/normal")));
}

TEST(ThumbnailEntryFile, WrittenWholeWithOwnerOnlyMode) {
  TempDir dir;
  const mode_t oldMask = ::umask(0);
  const bool written = writeEntryFile(dir.file("e.png"), "first");
  ::umask(oldMask);
  ASSERT_TRUE(written);
  EXPECT_EQ(test::readFile(dir.file("e.png")), "first");
  EXPECT_EQ(modeOf(dir.file("e.png")), 0600u);

  ASSERT_EQ(::chmod(dir.file("e.png").c_str(), 0644), 0);
  ASSERT_TRUE(writeEntryFile(dir.file("e.png"), std::string(100000, 'z')));
  EXPECT_EQ(test::readFile(dir.file("e.png")), std::string(100000, 'z'));
  EXPECT_EQ(modeOf(dir.file("e.png")), 0600u);
  EXPECT_EQ(test::listFolder(dir.path()), std::vector<std::string>{"e.png"});  // no temporary left
}

TEST(ThumbnailEntryFile, FailureLeavesNothingBehind) {
  TempDir dir;
  EXPECT_FALSE(writeEntryFile(dir.file("missing/e.png"), "x"));
  // The target is a folder: the rename fails after the temporary file was written.
  ASSERT_EQ(::mkdir(dir.file("e.png").c_str(), 0700), 0);
  test::writeFile(dir.file("e.png/inside"), "keep");
  EXPECT_FALSE(writeEntryFile(dir.file("e.png"), "x"));
  EXPECT_EQ(test::listFolder(dir.path()), std::vector<std::string>{"e.png"});
  EXPECT_EQ(test::readFile(dir.file("e.png/inside")), "keep");
}

}  // namespace
}  // namespace zol
