#include "capture/file_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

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
  FileWriters writers;
  Fixture() {
    auto w = [this](const char* kind) {
      return [this, kind](const Bitmap24&, const std::string& path) {
        log.push_back(std::string(kind) + " " + path);
        if (!failWith.empty()) throw std::runtime_error(failWith);
      };
    };
    writers = {w("jpeg"), w("bmp"), w("pdf")};
  }
};

TEST(FileOutput, PathByFileKindWithPreviewAroundTheWrite) {
  const std::pair<int, const char*> cases[] = {{0, "jpeg /s/20210409-142530.jpg"},
                                               {1, "bmp /s/20210409-142530.bmp"},
                                               {2, "pdf /s/20210409-142530.pdf"}};
  for (const auto& [kind, write] : cases) {
    SCOPED_TRACE(kind);
    Fixture f;
    runFileOutput(Bitmap24(3, 2), "20210409-142530", "/s/", kind, f.preview, f.writers);
    const std::string path = std::string(write).substr(std::string(write).find(' ') + 1);
    EXPECT_EQ(f.log, (Log{"path " + path, "show", "front", write, "hide"}));
  }
}

TEST(FileOutput, OtherFileKindsWriteNothingAndShowNothing) {
  for (int kind : {-1, 3, 99, -2147483647 - 1}) {
    SCOPED_TRACE(kind);
    Fixture f;
    runFileOutput(Bitmap24(3, 2), "20210409-142530", "/s/", kind, f.preview, f.writers);
    EXPECT_TRUE(f.log.empty());
    EXPECT_EQ(f.preview.pathLine, "(unset)");
    EXPECT_EQ(fileExtension(kind), nullptr);
  }
}

TEST(FileOutput, FailedWriteHidesThePreviewAndPassesTheErrorOn) {
  Fixture f;
  f.failWith = "disk full";
  EXPECT_THROW(runFileOutput(Bitmap24(3, 2), "n", "/s/", 1, f.preview, f.writers), std::runtime_error);
  EXPECT_EQ(f.log.back(), "hide");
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
};

TEST_F(FileOutputOnDisk, CoreWritersWriteJpegAndBmpIntoTheSaveFolder) {
  Log log;
  FakePreview preview{log};
  const FileWriters writers = coreFileWriters();
  runFileOutput(Bitmap24(3, 2), "20210409-142530", dir, 1, preview, writers);
  const std::string bmp = readAll(dir + "20210409-142530.bmp");
  EXPECT_EQ(bmp.size(), 78u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  runFileOutput(Bitmap24(3, 2), "20210409-142530", dir, 0, preview, writers);
  const std::string jpg = readAll(dir + "20210409-142530.jpg");
  ASSERT_GE(jpg.size(), 4u);
  EXPECT_EQ(jpg.substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(jpg.substr(jpg.size() - 2), "\xFF\xD9");
  // Same second again: the file is replaced, not numbered.
  runFileOutput(Bitmap24(5, 5), "20210409-142530", dir, 1, preview, writers);
  EXPECT_EQ(readAll(dir + "20210409-142530.bmp").size(), 54u + 16 * 5);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 2);
}

TEST_F(FileOutputOnDisk, UnwritableFolderThrowsAndLeavesNoFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  chmod(dir.c_str(), 0500);
  Log log;
  FakePreview preview{log};
  const FileWriters writers = coreFileWriters();
  for (int kind : {0, 1}) {
    EXPECT_THROW(runFileOutput(Bitmap24(3, 2), "n", dir, kind, preview, writers), std::exception);
    EXPECT_FALSE(preview.visible);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 0);
}

TEST_F(FileOutputOnDisk, MissingFolderThrows) {
  Log log;
  FakePreview preview{log};
  EXPECT_THROW(runFileOutput(Bitmap24(3, 2), "n", dir + "missing/", 0, preview, coreFileWriters()),
               std::exception);
}

TEST(PreviewFit, ScalesDownKeepingAspectNeverEnlarges) {
  struct Case { int w, h; FitSize expected; };
  const Case cases[] = {
      {1920, 1080, {400, 225}}, {300, 200, {300, 200}}, {400, 400, {400, 400}},
      {1080, 1920, {225, 400}}, {1000, 1000, {400, 400}}, {401, 3, {400, 2}},
      {3840, 2160, {400, 225}}, {20000, 1, {400, 1}}, {1366, 768, {400, 224}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    EXPECT_EQ(fitProportional(c.w, c.h, 400, 400), c.expected);
  }
}

}  // namespace
}  // namespace zol
