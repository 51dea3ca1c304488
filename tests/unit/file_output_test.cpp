#include "capture/file_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "base/error_text.h"
#include "base/file_write.h"
#include "capture/jpeg_writer.h"
#include "capture/preview_fit.h"
#include "capture_fakes.h"

namespace zol {
namespace {

using namespace testing_fakes;
namespace fs = std::filesystem;

struct Fixture {
  Log log;
  FakePreview preview{log};
  std::string failWith;
  // A format whose writer says in the log what it wrote.
  FileFormat format(const char* extension, const char* kind) {
    return {extension, nullptr, [this, kind](const Bitmap24&, const std::string& path) {
              log.push_back(std::string(kind) + " " + path);
              if (!failWith.empty()) throw std::runtime_error(failWith);
            }};
  }
};

// The core's format of a file kind, written with its encoders (and no PDF writer).
FileFormat coreFormat(int filekind) {
  CaptureSettings settings;
  settings.printfile = 1;
  settings.filekind = filekind;
  return *fileFormat(settings, coreFileWriters());
}

TEST(FileOutput, PathByFileKindWithPreviewAroundTheWrite) {
  const std::pair<const char*, const char*> cases[] = {{".jpg", "jpeg /s/20210409-142530.jpg"},
                                                       {".bmp", "bmp /s/20210409-142530.bmp"},
                                                       {".pdf", "pdf /s/20210409-142530.pdf"}};
  for (const auto& [extension, write] : cases) {
    SCOPED_TRACE(extension);
    Fixture f;
    const std::string kind = std::string(write).substr(0, std::string(write).find(' '));
    runFileOutput(Bitmap24(3, 2), "20210409-142530", "/s/", f.format(extension, kind.c_str()),
                  f.preview);
    const std::string path = std::string(write).substr(std::string(write).find(' ') + 1);
    // The capture job has shown the preview: file output only brings it to the front.
    EXPECT_EQ(f.log, (Log{"path " + path, "front", write, "hide"}));
  }
}

// The one decision whether and how a capture is written: printfile exactly 1 and a filekind
// 0..2, JPEG and BMP by their encoders, PDF by its writer; nothing otherwise.
TEST(FileOutput, TheSettingsDecideWhetherAndHowAFileIsWritten) {
  FileWriters writers = coreFileWriters();
  writers.pdf = [](const Bitmap24&, const std::string&) {};
  struct Case {
    int printfile, filekind;
    const char* extension;  // nullptr: no file
    bool byEncoder;
  };
  const Case cases[] = {
      {1, 0, ".jpg", true},
      {1, 1, ".bmp", true},
      {1, 2, ".pdf", false},
      {1, -1, nullptr, false},
      {1, 3, nullptr, false},
      {1, 99, nullptr, false},
      {1, -2147483647 - 1, nullptr, false},
      {0, 0, nullptr, false},
      {2, 1, nullptr, false},
      {-1, 2, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "printfile " << c.printfile << ", filekind " << c.filekind);
    CaptureSettings settings;
    settings.printfile = c.printfile;
    settings.filekind = c.filekind;
    const std::optional<FileFormat> format = fileFormat(settings, writers);
    if (!c.extension) {
      EXPECT_FALSE(format);
      if (c.printfile == 1) {
        EXPECT_EQ(fileExtension(c.filekind), nullptr);
      }
      continue;
    }
    ASSERT_TRUE(format);
    EXPECT_STREQ(format->extension, c.extension);
    EXPECT_STREQ(fileExtension(c.filekind), c.extension);
    EXPECT_EQ(static_cast<bool>(format->encoder), c.byEncoder);
    EXPECT_EQ(static_cast<bool>(format->writer), !c.byEncoder);
  }
}

TEST(FileOutput, FailedWriteHidesThePreviewAndPassesTheErrorOn) {
  Fixture f;
  f.failWith = "disk full";
  f.preview.show();
  EXPECT_THROW(runFileOutput(Bitmap24(3, 2), "n", "/s/", f.format(".bmp", "bmp"), f.preview),
               std::runtime_error);
  EXPECT_EQ(f.log.back(), "hide");
  EXPECT_FALSE(f.preview.visible);
}

// A kind the program has no writer for (no PDF writer given) is an error for the user.
TEST(FileOutput, AKindWithoutAWriterFails) {
  Fixture f;
  f.preview.show();
  EXPECT_THROW(runFileOutput(Bitmap24(3, 2), "n", "/s/", coreFormat(2), f.preview), UserError);
  EXPECT_FALSE(f.preview.visible);
}

class FileOutputOnDisk : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/zol_file_output_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = std::string(tmpl) + "/";
  }
  void TearDown() override {
    chmod(dir.c_str(), 0700);
    fs::remove_all(dir);
  }
  static std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
};

TEST_F(FileOutputOnDisk, CoreWritersWriteJpegAndBmpIntoTheSaveFolder) {
  Log log;
  FakePreview preview{log};
  runFileOutput(Bitmap24(3, 2), "20210409-142530", dir, coreFormat(1), preview);
  const std::string bmp = readAll(dir + "20210409-142530.bmp");
  EXPECT_EQ(bmp.size(), 78u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  runFileOutput(Bitmap24(3, 2), "20210409-142530", dir, coreFormat(0), preview);
  const std::string jpg = readAll(dir + "20210409-142530.jpg");
  ASSERT_GE(jpg.size(), 4u);
  EXPECT_EQ(jpg.substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(jpg.substr(jpg.size() - 2), "\xFF\xD9");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 2);
}

// A capture never replaces a file: the same second again takes the next free number, whatever
// stands in the way (a file, a folder, a dangling link), and the older files keep their bytes.
TEST_F(FileOutputOnDisk, SameNameAgainTakesTheNextFreeNumber) {
  Log log;
  FakePreview preview{log};
  const std::string n = "20210409-142530";
  struct Step {
    const char* before;  // made in the folder first ("" for nothing)
    const char* kind;    // "file", "dir" or "link"
    int filekind;
    const char* expected;
  };
  const Step steps[] = {
      {"", "", 1, "20210409-142530.bmp"},
      {"", "", 1, "20210409-142530-2.bmp"},
      {"20210409-142530-3.bmp", "dir", 1, "20210409-142530-4.bmp"},
      {"20210409-142530-5.bmp", "link", 1, "20210409-142530-6.bmp"},
      {"", "", 0, "20210409-142530.jpg"},
      {"20210409-142530-2.jpg", "file", 0, "20210409-142530-3.jpg"},
      {"", "", 0, "20210409-142530-4.jpg"},
  };
  std::map<std::string, std::string> older;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.expected);
    const std::string before = dir + step.before;
    if (std::string(step.kind) == "file") writeFile(before, "older");
    if (std::string(step.kind) == "dir") fs::create_directory(before);
    if (std::string(step.kind) == "link") fs::create_symlink(dir + "nowhere", before);
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file()) older[e.path().string()] = readAll(e.path().string());
    runFileOutput(Bitmap24(3, 2), n, dir, coreFormat(step.filekind), preview);
    EXPECT_EQ(log[log.size() - 3], "path " + dir + step.expected);
    EXPECT_EQ(readAll(dir + step.expected).substr(0, 2), step.filekind == 1 ? "BM" : "\xFF\xD8");
    for (const auto& [path, bytes] : older) EXPECT_EQ(readAll(path), bytes) << path;
  }
  EXPECT_FALSE(fs::exists(dir + "nowhere"));  // the link was not written through
}

// A file that takes the name while the capture is written (another program, another instance
// on another display) is kept; the capture moves on to the next number, and the preview says so.
TEST_F(FileOutputOnDisk, ANameTakenDuringTheWriteMovesTheCaptureOn) {
  // Names taken between the check and the write: by the time the writer runs, or while the
  // encoder makes the bytes (the encoder runs beside the preview, before the write).
  for (const bool byEncoder : {false, true}) {
    SCOPED_TRACE(byEncoder ? "taken while encoding" : "taken at the write");
    const std::string name = byEncoder ? "20210409-142531" : "20210409-142530";
    Log log;
    FakePreview preview{log};
    FileFormat format = coreFormat(0);
    int raced = 0;
    if (byEncoder) {
      const FileEncoder jpegBytes = format.encoder;
      format.encoder = [&, jpegBytes](const Bitmap24& b) {
        for (const char* taken : {".jpg", "-2.jpg"})
          writeFile(dir + name + taken, "theirs " + dir + name + taken);
        return jpegBytes(b);
      };
    } else {
      // A writer that makes the file itself, as the PDF writer does.
      format.encoder = nullptr;
      format.writer = [&](const Bitmap24& b, const std::string& path) {
        if (raced++ < 2)
          writeFile(path, "theirs " + path);  // appears between the check and the write
        writeJpegFile(b, path, FileWriteMode::CreateNew);
      };
    }
    runFileOutput(Bitmap24(3, 2), name, dir, format, preview);
    EXPECT_EQ(readAll(dir + name + ".jpg"), "theirs " + dir + name + ".jpg");
    EXPECT_EQ(readAll(dir + name + "-2.jpg"), "theirs " + dir + name + "-2.jpg");
    EXPECT_EQ(readAll(dir + name + "-3.jpg").substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}),
              byEncoder ? 6 : 3);  // no temporary left
    const Log expected{"path " + dir + name + ".jpg", "front", "path " + dir + name + "-2.jpg",
                       "path " + dir + name + "-3.jpg", "hide"};
    EXPECT_EQ(log, expected);
  }
}

TEST_F(FileOutputOnDisk, UnwritableFolderThrowsAndLeavesNoFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  chmod(dir.c_str(), 0500);
  Log log;
  FakePreview preview{log};
  for (int kind : {0, 1}) {
    preview.show();
    EXPECT_THROW(runFileOutput(Bitmap24(3, 2), "n", dir, coreFormat(kind), preview),
                 std::exception);
    EXPECT_FALSE(preview.visible);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 0);
}

TEST_F(FileOutputOnDisk, MissingFolderThrows) {
  Log log;
  FakePreview preview{log};
  EXPECT_THROW(runFileOutput(Bitmap24(3, 2), "n", dir + "missing/", coreFormat(0), preview),
               std::exception);
}

TEST(PreviewFit, ScalesDownKeepingAspectNeverEnlarges) {
  struct Case {
    int w, h;
    FitSize expected;
  };
  const Case cases[] = {
      {1920, 1080, {400, 225}}, {300, 200, {300, 200}},   {400, 400, {400, 400}},
      {1080, 1920, {225, 400}}, {1000, 1000, {400, 400}}, {401, 3, {400, 2}},
      {3840, 2160, {400, 225}}, {20000, 1, {400, 1}},     {1366, 768, {400, 224}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    EXPECT_EQ(fitProportional(c.w, c.h, 400, 400), c.expected);
  }
}

// The stretch takes, for each shown pixel, the picture's pixel nearest its centre: whole
// steps pick the middle of each block, equal sizes copy, and the channels land in 0xFFRRGGBB.
TEST(PreviewFit, StretchTakesThePixelNearestEachCentre) {
  Bitmap24 picture(6, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      picture.setPixel(x, y, static_cast<std::uint8_t>(10 * x), static_cast<std::uint8_t>(y), 0xAB);
  const auto pixel = [](int x, int y) {
    return 0xFF000000u | (10u * x) << 16 | static_cast<unsigned>(y) << 8 | 0xABu;
  };
  struct Case {
    int width, height;
    std::vector<std::uint32_t> expected;  // rows, one after the other
  };
  const Case cases[] = {
      {3, 2, {pixel(1, 1), pixel(3, 1), pixel(5, 1), pixel(1, 3), pixel(3, 3), pixel(5, 3)}},
      {2, 1, {pixel(1, 2), pixel(4, 2)}},
      {1, 1, {pixel(3, 2)}},
      {6, 1, {pixel(0, 2), pixel(1, 2), pixel(2, 2), pixel(3, 2), pixel(4, 2), pixel(5, 2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    constexpr std::size_t kStride = 8;  // wider than any row: the rest stays untouched
    std::vector<std::uint32_t> out(kStride * static_cast<std::size_t>(c.height), 0x12345678u);
    stretchToRgb32(picture, c.width, c.height, out.data(), kStride);
    for (int y = 0; y < c.height; ++y)
      for (std::size_t x = 0; x < kStride; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * kStride + x;
        const std::uint32_t want = x < static_cast<std::size_t>(c.width)
                                       ? c.expected[static_cast<std::size_t>(y * c.width) + x]
                                       : 0x12345678u;
        EXPECT_EQ(out[i], want) << "at " << x << "," << y;
      }
  }
}

}  // namespace
}  // namespace zol
