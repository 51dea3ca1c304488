#include <gtest/gtest.h>

#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <functional>

#include <jpeglib.h>

#include "base/bitmap24.h"
#include "capture/bmp_writer.h"
#include "base/file_write.h"
#include "base/error_text.h"
#include "capture/capture_settings.h"
#include "capture/jpeg_writer.h"
#include "capture/pdf_file_output.h"
#include "pdf/pdf_templates.h"
#include "viewer/thumbnail_entry.h"
#include "test_support.h"

using namespace zol;

namespace {

// Smooth shading with a few hard-edged coloured blocks: photo-like enough for the DCT,
// with known colours to check the channel order.
Bitmap24 photoLike(int w, int h) {
  Bitmap24 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.setPixel(x, y, static_cast<std::uint8_t>(40 + 150 * x / w),
                 static_cast<std::uint8_t>(60 + 120 * y / h),
                 static_cast<std::uint8_t>(128 + 60 * std::sin((x + y) / 23.0)));
  for (int y = h / 4; y < h / 2; ++y)
    for (int x = w / 8; x < w / 3; ++x) b.setPixel(x, y, 220, 20, 20);  // red block
  return b;
}

// ---- BMP ----------------------------------------------------------------------------------

TEST(BmpWriter, ThreeByTwoIsExactlyTheExpectedBytes) {
  Bitmap24 b(3, 2);
  b.setPixel(0, 0, 1, 2, 3);
  b.setPixel(1, 0, 4, 5, 6);
  b.setPixel(2, 0, 7, 8, 9);
  b.setPixel(0, 1, 10, 11, 12);
  b.setPixel(1, 1, 13, 14, 15);
  b.setPixel(2, 1, 16, 17, 18);
  const std::vector<std::uint8_t> expected = {
      'B', 'M', 78, 0, 0,  0,  0,  0,  0,  0,  54, 0,  0,  0,  // file header
      40,  0,   0,  0, 3,  0,  0,  0,  2,  0,  0,  0,  1,  0, 24, 0, 0, 0,
      0,   0,   24, 0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 0,  0, 0, 0,
      0,   0,   0,  0, 12, 11, 10, 15, 14, 13, 18, 17, 16, 0, 0,  0,  // bottom row first, B G R, padded to 12
      3,   2,   1,  6, 5,  4,  9,  8,  7,  0,  0,  0,
  };
  EXPECT_EQ(encodeBmp(b), expected);

  test::TempDir dir;
  writeBmpFile(b, dir.file("a.bmp"));
  const std::string onDisk = test::readFile(dir.file("a.bmp"));
  EXPECT_EQ(std::vector<std::uint8_t>(onDisk.begin(), onDisk.end()), expected);
}

TEST(BmpWriter, RowSizesArePaddedToFourBytes) {
  const struct {
    int w, h;
    std::size_t size;
  } cases[] = {
      {1, 1, 54 + 4},
      {4, 1, 54 + 12},
      {5, 3, 54 + 16 * 3},
      {1920, 1080, 54 + 5760 * 1080},
  };
  for (const auto& c : cases) {
    const auto bytes = encodeBmp(Bitmap24(c.w, c.h));
    EXPECT_EQ(bytes.size(), c.size) << c.w << "x" << c.h;
    EXPECT_EQ(bytes[2] | bytes[3] << 8 | bytes[4] << 16 | bytes[5] << 24, static_cast<int>(c.size));
  }
}

// ---- JPEG stream structure ------------------------------------------------------------------

struct Segment {
  int marker;
  std::vector<std::uint8_t> body;  // without marker and length
};

// The marker segments up to SOS, then EOI as the last two bytes.
std::vector<Segment> segmentsOf(const std::vector<std::uint8_t>& j) {
  std::vector<Segment> out;
  std::size_t p = 2;
  out.push_back({0xD8, {}});
  while (p + 4 <= j.size() && j[p] == 0xFF) {
    const int marker = j[p + 1];
    const std::size_t len = static_cast<std::size_t>(j[p + 2] << 8 | j[p + 3]);
    out.push_back({marker, std::vector<std::uint8_t>(j.begin() + static_cast<long>(p + 4),
                                                     j.begin() + static_cast<long>(p + 2 + len))});
    if (marker == 0xDA) break;
    p += 2 + len;
  }
  return out;
}

constexpr int kNaturalOrder[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                   12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                   35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                   58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
constexpr int kLumaBase[64] = {16,  11,  10,  16,  24, 40, 51,  61,  12,  12,  14,  19,  26,
                               58,  60,  55,  14,  13, 16, 24,  40,  57,  69,  56,  14,  17,
                               22,  29,  51,  87,  80, 62, 18,  22,  37,  56,  68,  109, 103,
                               77,  24,  35,  55,  64, 81, 104, 113, 92,  49,  64,  78,  87,
                               103, 121, 120, 101, 72, 92, 95,  98,  112, 100, 103, 99};
constexpr int kChromaBase[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                 24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Quality 80: scale 40, (base * 40 + 50) / 100, kept within 1..255, stored in zigzag order.
std::vector<std::uint8_t> dqtBody(int id, const int* base) {
  std::vector<std::uint8_t> body{static_cast<std::uint8_t>(id)};
  for (int k = 0; k < 64; ++k) {
    int v = (base[kNaturalOrder[k]] * 40 + 50) / 100;
    body.push_back(static_cast<std::uint8_t>(std::clamp(v, 1, 255)));
  }
  return body;
}

TEST(JpegWriter, StreamHasTheBaselineStructure) {
  const auto jpeg = encodeJpeg(photoLike(64, 48));
  ASSERT_GE(jpeg.size(), 4u);
  EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
  EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);  // EOI
  const auto segs = segmentsOf(jpeg);
  std::vector<int> markers;
  for (const auto& s : segs) markers.push_back(s.marker);
  EXPECT_EQ(markers,
            (std::vector<int>{0xD8, 0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA}));
  ASSERT_EQ(segs.size(), 10u);

  // APP0: "JFIF\0", version 1.01, units 0, densities 1 and 1, no thumbnail.
  EXPECT_EQ(segs[1].body,
            (std::vector<std::uint8_t>{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}));
  EXPECT_EQ(segs[2].body, dqtBody(0, kLumaBase));
  EXPECT_EQ(segs[3].body, dqtBody(1, kChromaBase));
  // SOF0: 8 bits, 48 high, 64 wide, Y 2x2 table 0, Cb and Cr 1x1 table 1.
  EXPECT_EQ(segs[4].body,
            (std::vector<std::uint8_t>{8, 0, 48, 0, 64, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1}));

  // The standard Huffman tables: class/id, the 16 code counts, then the values.
  const std::vector<std::uint8_t> bits[4] = {
      {0x00, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
      {0x10, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
      {0x01, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
      {0x11, 0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
  };
  const std::vector<std::uint8_t> firstValues[4] = {
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
      {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
       0x07},
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
      {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
       0x71},
  };
  const std::size_t valueCounts[4] = {12, 162, 12, 162};
  for (int t = 0; t < 4; ++t) {
    SCOPED_TRACE(t);
    const auto& body = segs[5 + t].body;
    ASSERT_EQ(body.size(), 17 + valueCounts[t]);
    EXPECT_EQ(std::vector<std::uint8_t>(body.begin(), body.begin() + 17), bits[t]);
    EXPECT_EQ(std::vector<std::uint8_t>(
                  body.begin() + 17, body.begin() + 17 + static_cast<long>(firstValues[t].size())),
              firstValues[t]);
  }
  // SOS: three components with their tables, full spectral range, no approximation.
  EXPECT_EQ(segs[9].body, (std::vector<std::uint8_t>{3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0}));
  // No restart markers in the entropy-coded data.
  for (std::size_t i = 0; i + 1 < jpeg.size() - 2; ++i)
    if (jpeg[i] == 0xFF) {
      EXPECT_FALSE(jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7) << "RST at " << i;
    }
}

// ---- JPEG decodes back to the picture --------------------------------------------------------

struct DecodeError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

void onDecodeError(j_common_ptr c) {
  std::longjmp(reinterpret_cast<DecodeError*>(c->err)->jump, 1);
}

// RGB rows of a JPEG; empty on a decoding error.
bool decodeRgb(const std::vector<std::uint8_t>* jpeg, std::vector<std::uint8_t>* rgb, int* w,
               int* h) {
  jpeg_decompress_struct d;
  DecodeError err;
  d.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = onDecodeError;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, jpeg->data(), static_cast<unsigned long>(jpeg->size()));
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  *w = static_cast<int>(d.output_width);
  *h = static_cast<int>(d.output_height);
  rgb->resize(static_cast<std::size_t>(*w) * static_cast<std::size_t>(*h) * 3);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = rgb->data() +
                   static_cast<std::size_t>(d.output_scanline) * static_cast<std::size_t>(*w) * 3;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return true;
}

TEST(JpegWriter, DecodesBackToThePicture) {
  for (auto [w, h] :
       {std::pair{64, 48}, std::pair{333, 127}, std::pair{1, 1}, std::pair{17, 300}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    const Bitmap24 b = photoLike(w, h);
    const auto jpeg = encodeJpeg(b);
    std::vector<std::uint8_t> rgb;
    int dw = 0, dh = 0;
    ASSERT_TRUE(decodeRgb(&jpeg, &rgb, &dw, &dh));
    ASSERT_EQ(dw, w);
    ASSERT_EQ(dh, h);
    double total = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) {
          const int original = b.row(y)[3 * x + (2 - c)];  // stored B,G,R; decoded R,G,B
          total += std::abs(original - rgb[(static_cast<std::size_t>(y) * w + x) * 3 + c]);
        }
    EXPECT_LT(total / (3.0 * w * h), 6.0);
  }
  // The inside of the red block stays red: the channel order is right.
  const Bitmap24 b = photoLike(160, 160);
  const auto jpeg = encodeJpeg(b);
  std::vector<std::uint8_t> rgb;
  int dw = 0, dh = 0;
  ASSERT_TRUE(decodeRgb(&jpeg, &rgb, &dw, &dh));
  const std::uint8_t* p = &rgb[(60u * 160u + 35u) * 3];
  EXPECT_GT(p[0], 190);
  EXPECT_LT(p[1], 50);
  EXPECT_LT(p[2], 50);
}

// ---- Files are replaced whole or not at all ----------------------------------------------------

TEST(FileOutput, ErrorsNameThePathAndLeaveNoFile) {
  test::TempDir dir;
  const Bitmap24 b = photoLike(16, 16);
  const std::string path = dir.file("missing/20260101-000000.jpg");
  try {
    writeJpegFile(b, path);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).rfind(error_texts::kFolderMissing, 0), 0u) << e.what();
  }
  EXPECT_THROW(writeBmpFile(b, path), std::runtime_error);
  EXPECT_TRUE(test::listFolder(dir.path()).empty());
}

// Every writer that replaces a file works under a hidden name beside it: a folder listing
// taken while the write is in flight (the viewer's strip, a file manager) shows the old file or
// the new one, never a half-written file of another name. The folder's own record of names made
// in it (inotify) shows each name as it appeared, however briefly.
TEST(FileOutput, EveryNameMadeWhileWritingIsHidden) {
  pdf::TF_PDF templates;
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> write;
  };
  const Case cases[] = {
      {"a.jpg", [](const std::string& p) { writeJpegFile(photoLike(64, 48), p); }},
      {"a.bmp", [](const std::string& p) { writeBmpFile(photoLike(64, 48), p); }},
      {"a.pdf", [&](const std::string& p) { writePdfCapture(photoLike(64, 48), p, templates); }},
      {"zerid.ini", [](const std::string& p) { ASSERT_TRUE(saveIni(p, CaptureSettings())); }},
      {"0123456789abcdef0123456789abcdef.png",
       [](const std::string& p) { ASSERT_TRUE(writeEntryFile(p, "entry")); }},
  };
  for (const Case& c : cases) {
    for (const bool older : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (older ? " over an older file" : " new"));
      test::TempDir dir;
      const std::string path = dir.file(c.name);
      if (older) test::writeFile(path, "older");
      const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      ASSERT_GE(watch, 0);
      ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_CREATE | IN_MOVED_TO), 0);
      c.write(path);
      std::vector<std::string> created, movedIn;
      alignas(inotify_event) char buffer[64 * 1024];
      for (;;) {
        const ssize_t n = ::read(watch, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
          const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
          const std::string name = e->len ? e->name : "";
          (e->mask & IN_CREATE ? created : movedIn).push_back(name);
          at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
      }
      ::close(watch);
      EXPECT_FALSE(created.empty());
      for (const std::string& name : created) EXPECT_EQ(name.rfind(".", 0), 0u) << name;
      EXPECT_EQ(movedIn, std::vector<std::string>{c.name});  // the whole file, renamed into place
      EXPECT_EQ(test::listFolder(dir.path()), std::vector<std::string>{c.name});
    }
  }
}

// A writer told to make a new file never replaces one: a file, a link (dangling or not) or a
// folder of the name is left exactly as it was, and nothing else stays in the folder.
TEST(FileOutput, NewFileModeNeverReplaces) {
  pdf::TF_PDF templates;
  const std::function<void(const std::string&)> writers[] = {
      [](const std::string& p) { writeJpegFile(photoLike(16, 16), p, FileWriteMode::CreateNew); },
      [](const std::string& p) { writeBmpFile(photoLike(16, 16), p, FileWriteMode::CreateNew); },
      [&](const std::string& p) {
        writePdfCapture(photoLike(16, 16), p, templates, FileWriteMode::CreateNew);
      },
  };
  for (const char* stands : {"file", "link", "dangling link", "folder"}) {
    for (const auto& write : writers) {
      SCOPED_TRACE(stands);
      test::TempDir dir;
      const std::string path = dir.file("a"), target = dir.file("target");
      const std::string kind = stands;
      if (kind == "file") test::writeFile(path, "older");
      if (kind == "link" || kind == "dangling link") {
        ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
      }
      if (kind == "link") test::writeFile(target, "older");
      if (kind == "folder") {
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
      }
      const auto before = test::listFolder(dir.path());
      EXPECT_THROW(write(path), FileExistsError);
      EXPECT_EQ(test::listFolder(dir.path()), before);
      if (kind == "file") {
        EXPECT_EQ(test::readFile(path), "older");
      }
      if (kind == "link") {
        EXPECT_EQ(test::readFile(target), "older");
      }
    }
  }
  // A free name is written as ever.
  test::TempDir dir;
  writers[1](dir.file("b.bmp"));
  EXPECT_EQ(test::readFile(dir.file("b.bmp")).substr(0, 2), "BM");
  EXPECT_EQ(test::listFolder(dir.path()), std::vector<std::string>{"b.bmp"});
}

TEST(FileOutput, ReplacesAnOlderFileOfTheSameName) {
  test::TempDir dir;
  const std::string path = dir.file("a.bmp");
  test::writeFile(path, std::string(100000, 'x'));
  writeBmpFile(Bitmap24(3, 2), path);
  EXPECT_EQ(test::readFile(path).size(), 78u);
  EXPECT_EQ(test::listFolder(dir.path()), std::vector<std::string>{"a.bmp"});
}

TEST(FileOutput, ReadOnlyFileIsNotReplaced) {
  test::TempDir dir;
  const std::string path = dir.file("a.jpg");
  test::writeFile(path, "old");
  ::chmod(path.c_str(), 0444);
  EXPECT_THROW(writeJpegFile(Bitmap24(8, 8), path), std::runtime_error);
  EXPECT_EQ(test::readFile(path), "old");
}

// A full disk, made real with a file-size limit in a child process: the write fails, the older
// file of the same name survives untouched and no temporary file is left behind.
TEST(FileOutput, FullDiskKeepsTheOlderFile) {
  test::TempDir dir;
  const Bitmap24 b = photoLike(400, 300);
  for (const char* name : {"a.bmp", "a.jpg"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    test::writeFile(path, "older capture");
    const pid_t child = ::fork();
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{4096, 4096};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      try {
        if (std::string(name).find(".bmp") != std::string::npos)
          writeBmpFile(b, path);
        else
          writeJpegFile(b, path);
      } catch (const std::runtime_error&) {
        ::_exit(3);
      }
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    EXPECT_EQ(test::readFile(path), "older capture");
    EXPECT_EQ(test::listFolder(dir.path()).size(), std::string(name) == "a.bmp" ? 1u : 2u);
  }
}

TEST(Bitmap24, RejectsImpossibleSizes) {
  for (auto [w, h] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{-5, 5}, std::pair{40000, 10}})
    EXPECT_THROW(Bitmap24(w, h), std::invalid_argument) << w << "x" << h;
}

TEST(Bitmap24, InvertsARectangleClippedToThePicture) {
  struct Case {
    const char* what;
    int left, top, right, bottom;
    std::array<int, 4> inverted;  // the part expected inverted: left, top, right, bottom
  };
  const Case cases[] = {
      {"inside", 1, 1, 3, 2, {1, 1, 3, 2}},   {"over every edge", -2, -3, 9, 9, {0, 0, 5, 3}},
      {"empty", 2, 1, 2, 3, {0, 0, 0, 0}},    {"beside the picture", 5, 0, 8, 3, {0, 0, 0, 0}},
      {"reversed", 4, 2, 1, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bitmap24 b(5, 3);  // white; a stride of 16 with one padding byte
    b.invert(c.left, c.top, c.right, c.bottom);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) {
        const bool in =
            x >= c.inverted[0] && x < c.inverted[2] && y >= c.inverted[1] && y < c.inverted[3];
        const std::uint8_t* p = b.row(y) + 3 * x;
        EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}),
                  (std::array<int, 3>{in ? 0 : 255, in ? 0 : 255, in ? 0 : 255}))
            << x << "," << y;
      }
  }
}

}  // namespace
