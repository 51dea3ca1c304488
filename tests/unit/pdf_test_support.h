#pragma once
// Helpers of the PDF writer tests: a fixed clock, fixed name suffixes, in-memory writing
// and byte comparison that says where two files part.

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <typeinfo>
#include <memory>
#include <string>
#include <vector>

#include "pdf/pdf_graphics.h"
#include "pdf/pdf_types.h"
#include "pdf/preport.h"
#include "test_support.h"

namespace zol::test {

// 2026-12-15 04:51:00, written D:20261215045100.
class FixedClock : public pdf::PdfClock {
 public:
  std::tm Now() const override {
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 11;
    tm.tm_mday = 15;
    tm.tm_hour = 4;
    tm.tm_min = 51;
    tm.tm_sec = 0;
    return tm;
  }
};
inline constexpr const char* kFixedDate = "D:20261215045100";

// Hands out the given suffixes in order, repeating the last one.
class FixedSuffixes : public pdf::PdfNameSuffixSource {
 public:
  explicit FixedSuffixes(std::vector<int> values) : values_(std::move(values)) {}
  int Next() override {
    ++draws;
    const int v = values_[next_ < values_.size() ? next_ : values_.size() - 1];
    ++next_;
    return v;
  }
  int draws = 0;

 private:
  std::vector<int> values_;
  std::size_t next_ = 0;
};

// The call throws exactly the exception class E (not a subclass) with exactly this message.
template <class E>
void ExpectThrowsExactly(const std::function<void()>& f, const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "no exception, expected: " << message;
  } catch (const pdf::Exception& e) {
    EXPECT_EQ(typeid(e), typeid(E)) << "message: " << e.what();
    EXPECT_EQ(std::string(e.what()), message);
  }
}

inline std::string dataFile(const std::string& name) {
  return std::string(TEST_DATA_DIR) + "/" + name;
}

inline std::shared_ptr<const pdf::TJpegGraphic> jpegFixture(const std::string& name) {
  const std::string bytes = readFile(dataFile(name));
  return std::make_shared<const pdf::TJpegGraphic>(
      std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// The body of a direct object, or the whole top-level form of a numbered one.
inline std::string written(const pdf::TPdfObject& o) {
  pdf::TMemoryStream s;
  o.WriteToStream(s);
  return s.ToString();
}

inline std::size_t firstDifference(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return i;
  return a.size() == b.size() ? std::string::npos : n;
}

// Printable context around the first difference.
inline std::string whereTheyPart(const std::string& actual, const std::string& expected) {
  const std::size_t at = firstDifference(actual, expected);
  if (at == std::string::npos) return "identical";
  auto show = [at](const std::string& s) {
    std::string out;
    const std::size_t from = at > 24 ? at - 24 : 0;
    for (std::size_t i = from; i < std::min(s.size(), at + 24); ++i) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      if (c >= 0x20 && c < 0x7F) {
        out += static_cast<char>(c);
      } else {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02X", c);
        out += buf;
      }
    }
    return out;
  };
  return "first difference at byte " + std::to_string(at) + " (actual size " +
         std::to_string(actual.size()) + ", expected " + std::to_string(expected.size()) +
         ")\n  actual:   ..." + show(actual) + "\n  expected: ..." + show(expected);
}

}  // namespace zol::test
