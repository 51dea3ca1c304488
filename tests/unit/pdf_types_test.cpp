#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>

#include "pdf/pdf_doc.h"
#include "pdf/pdf_types.h"
#include "pdf_test_support.h"

using namespace zol::pdf;
using zol::test::ExpectThrowsExactly;
using zol::test::written;

namespace {

// A value that reports its destruction, for the ownership rules. It is no larger than the
// value it stands for: where its flag is kept in a table, a compiler that sees a plain null
// value deleted through the base class cannot take the flag for a read past that object.
class Probe final : public TPdfNull {
 public:
  explicit Probe(bool* destroyed) { flags()[this] = destroyed; }
  ~Probe() override {
    *flags()[this] = true;
    flags().erase(this);
  }

 private:
  static std::map<const Probe*, bool*>& flags() {
    static std::map<const Probe*, bool*> table;
    return table;
  }
};

// One row of the table below. The object is built by a factory when its row runs, so a failure
// while building it falls under that row's trace.
struct BodyCase {
  const char* what;
  std::function<std::unique_ptr<TPdfObject>()> make;
  std::string expected;
};

TEST(PdfObjects, BodiesAreWrittenExactly) {
  const BodyCase cases[] = {
      {"null", [] { return std::make_unique<TPdfNull>(); }, "null"},
      {"true", [] { return std::make_unique<TPdfBoolean>(true); }, "true"},
      {"false", [] { return std::make_unique<TPdfBoolean>(false); }, "false"},
      {"zero", [] { return std::make_unique<TPdfNumber>(0); }, "0"},
      {"negative", [] { return std::make_unique<TPdfNumber>(-5); }, "-5"},
      {"int max", [] { return std::make_unique<TPdfNumber>(2147483647); }, "2147483647"},
      {"int min", [] { return std::make_unique<TPdfNumber>(-2147483647 - 1); }, "-2147483648"},
      {"real whole", [] { return std::make_unique<TPdfReal>(10.0); }, "10"},
      {"real half", [] { return std::make_unique<TPdfReal>(0.5); }, "0.5"},
      {"real not rounded", [] { return std::make_unique<TPdfReal>(441.5625); }, "441.5625"},
      {"real 15 digits", [] { return std::make_unique<TPdfReal>(1.0 / 3.0); }, "0.333333333333333"},
      {"real small, no exponent", [] { return std::make_unique<TPdfReal>(0.00001); }, "0.00001"},
      {"real large, no exponent", [] { return std::make_unique<TPdfReal>(1e15); },
       "1000000000000000"},
      {"real negative", [] { return std::make_unique<TPdfReal>(-2.25); }, "-2.25"},
      {"literal escapes", [] { return std::make_unique<TPdfString>(u"a(b)c\\"); },
       "(a\\(b\\)c\\\\)"},
      {"line ends", [] { return std::make_unique<TPdfString>(u"x\r\ny"); }, "(x\\r\\ny)"},
      {"tab bs ff", [] { return std::make_unique<TPdfString>(u"\t\b\f"); }, "(\\t\\b\\f)"},
      {"other controls unchanged", [] { return std::make_unique<TPdfString>(u"\x01\x7F"); },
       "(\x01\x7F)"},
      {"latin-1 one byte", [] { return std::make_unique<TPdfString>(u"\u00E9"); }, "(\xE9)"},
      {"empty string", [] { return std::make_unique<TPdfString>(u""); }, "()"},
      {"string hex, backslash as yen", [] { return std::make_unique<TPdfString>(u"\u3042\\"); },
       "<304200A5>"},
      {"string hex digits", [] { return std::make_unique<TPdfString>(u"A\uFFFF"); }, "<0041FFFF>"},
      {"text literal", [] { return std::make_unique<TPdfText>(u"a(b)"); }, "(a\\(b\\))"},
      {"text utf-16", [] { return std::make_unique<TPdfText>(u"\u3042"); }, "<FEFF3042>"},
      {"text keeps backslash", [] { return std::make_unique<TPdfText>(u"\\\u3042"); },
       "<FEFF005C3042>"},
      {"text from utf-8",
       [] { return std::make_unique<TPdfText>(std::string_view("\xE3\x81\x82")); }, "<FEFF3042>"},
      {"name space", [] { return std::make_unique<TPdfName>(u"A B"); }, "/A#20B"},
      {"name plain", [] { return std::make_unique<TPdfName>(u"F0"); }, "/F0"},
      {"name empty", [] { return std::make_unique<TPdfName>(u""); }, "/"},
      {"name delimiters", [] { return std::make_unique<TPdfName>(u"#%()/<>[]{}"); },
       "/#23#25#28#29#2F#3C#3E#5B#5D#7B#7D"},
      {"name controls and del", [] { return std::make_unique<TPdfName>(u"\x10\x7F!~"); },
       "/#10#7F!~"},
      {"name wide", [] { return std::make_unique<TPdfName>(u"\u3042"); }, "/#3042"},
      {"name latin-1", [] { return std::make_unique<TPdfName>(u"\u00E9"); }, "/#E9"},
      {"empty array", [] { return std::make_unique<TPdfArray>(); }, "[]"},
      {"number array",
       [] {
         return TPdfArray::CreateNumArray(nullptr, {0, 0, 592, 841});
       },
       "[0 0 592 841 ]"},
      {"empty dictionary", [] { return std::make_unique<TPdfDictionary>(); }, "<<\r\n>>"},
      {"reference", [] { return CreateVirtual(5); }, "5 0 R"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(written(*c.make()), c.expected);
  }
}

// An array writes a space after each item, the last included, which is why the nested array ends
// in "[true ] ]". Dictionary entries appear in the order they were added, one per line.
TEST(PdfObjects, ContainersWriteItemsInOrder) {
  TPdfArray array;
  array.AddItem(std::make_unique<TPdfName>(u"PDF"));
  array.AddItem(std::make_unique<TPdfName>(u"Text"));
  auto inner = std::make_unique<TPdfArray>();
  inner->AddItem(std::make_unique<TPdfBoolean>(true));
  array.AddItem(std::move(inner));
  EXPECT_EQ(written(array), "[/PDF /Text [true ] ]");

  TPdfDictionary dict;
  dict.AddNameItem(u"Type", u"Font");
  dict.AddNumberItem(u"FirstChar", 32);
  dict.AddInternalItem(u"Widths", TPdfArray::CreateNumArray(nullptr, {1, 2}));
  dict.AddItem(u"Sub", std::make_unique<TPdfDictionary>());
  EXPECT_EQ(written(dict), "<<\r\n/Type /Font\r\n/FirstChar 32\r\n/Sub <<\r\n>>\r\n>>");
  ASSERT_NE(dict.PdfArrayByName(u"Widths"), nullptr);  // internal entries serve lookups

  // A dictionary holding nothing but internal entries writes the same bytes as an empty one.
  TPdfDictionary onlyInternal;
  onlyInternal.AddInternalItem(u"X", std::make_unique<TPdfNumber>(1));
  EXPECT_EQ(written(onlyInternal), "<<\r\n>>");
}

TEST(PdfObjects, SettingAKeyAgainMovesItToTheEndAndDestroysTheOldValue) {
  TPdfDictionary dict;
  bool oldDestroyed = false;
  // The raw pointer passes to the dictionary, which destroys the probe once the key gets another
  // value.
  dict.AddItem(u"A", new Probe(&oldDestroyed));
  dict.AddNumberItem(u"B", 2);
  dict.AddNumberItem(u"A", 3);
  EXPECT_TRUE(oldDestroyed);
  // A was added first but is now written after B: replacing drops the old entry and appends the
  // new one, so the count stays at 2.
  EXPECT_EQ(written(dict), "<<\r\n/B 2\r\n/A 3\r\n>>");
  EXPECT_EQ(dict.ItemCount(), 2);

  // Setting a key to the value it already holds keeps that value alive.
  bool destroyed = false;
  auto* probe = new Probe(&destroyed);
  dict.AddItem(u"P", probe);
  // The same pointer comes in again. Destroying the old value first, as an ordinary replacement
  // does, would leave the entry dangling.
  dict.AddItem(u"P", probe);
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(dict.ValueByName(u"P"), probe);

  // Removal destroys the value as well, and the count falls from 3 back to 2, the B and A entries
  // from above.
  dict.RemoveItem(u"P");
  EXPECT_TRUE(destroyed);
  dict.RemoveItem(u"absent");  // nothing happens
  EXPECT_EQ(dict.ItemCount(), 2);
}

TEST(PdfObjects, NumberedObjectsAreHeldAsReferences) {
  TPdfXref xref;
  for (int i = 1; i <= 5; ++i) xref.Add(std::make_unique<TPdfNull>());
  TPdfDictionary* font = xref.Add(std::make_unique<TPdfDictionary>(&xref));
  font->AddNameItem(u"Type", u"Font");
  ASSERT_EQ(font->ObjectNumber(), 6);
  EXPECT_EQ(font->ObjectType(), otIndirectObject);

  TPdfDictionary fonts(&xref);
  fonts.AddItem(u"F0", font);
  EXPECT_EQ(written(fonts), "<<\r\n/F0 6 0 R\r\n>>");
  EXPECT_EQ(fonts.ValueByName(u"F0"), font);  // resolved through the manager
  EXPECT_EQ(fonts.PdfDictionaryByName(u"F0"), font);
  EXPECT_EQ(fonts.PdfNumberByName(u"F0"), nullptr);  // another kind: none
  EXPECT_EQ(fonts.ValueByName(u"F1"), nullptr);

  TPdfDictionary noManager;
  noManager.AddItem(u"F0", font);
  EXPECT_EQ(noManager.ValueByName(u"F0"), nullptr);  // a reference without a manager

  TPdfArray kids(&xref);
  kids.AddItem(font);
  kids.AddItem(font);  // a second, distinct reference: only the very same item is skipped
  EXPECT_EQ(written(kids), "[6 0 R 6 0 R ]");
  EXPECT_EQ(kids.GetItems(0), font);
  EXPECT_EQ(kids.GetItems(2), nullptr);

  auto* direct = new TPdfNumber(1);
  TPdfArray same;
  same.AddItem(direct);
  same.AddItem(direct);
  EXPECT_EQ(same.ItemCount(), 1);

  // A numbered object written at top level.
  EXPECT_EQ(written(*font), "6 0 R");
  zol::pdf::TMemoryStream top;
  font->WriteValueToStream(top);
  EXPECT_EQ(top.ToString(), "6 0 obj\r\n<<\r\n/Type /Font\r\n>>\r\nendobj\r\n");
}

// The state follows from the number: -1 at the start and 0 both count as direct, while 3 makes the
// object indirect. A virtual object is a reference and carries its target's number.
TEST(PdfObjects, ObjectNumbersAndStates) {
  TPdfNumber n(1);
  EXPECT_EQ(n.ObjectType(), otDirectObject);
  EXPECT_EQ(n.ObjectNumber(), -1);
  EXPECT_EQ(n.GenerationNumber(), 0);
  n.SetObjectNumber(3);
  EXPECT_EQ(n.ObjectType(), otIndirectObject);
  n.SetObjectNumber(0);
  EXPECT_EQ(n.ObjectType(), otDirectObject);
  auto ref = CreateVirtual(9);
  EXPECT_EQ(ref->ObjectType(), otVirtualObject);
  EXPECT_EQ(ref->ObjectNumber(), 9);
}

TEST(PdfObjects, NamesInArraysAreFoundAndRemoved) {
  TPdfArray filter;
  filter.AddItem(std::make_unique<TPdfName>(u"FlateDecode"));
  filter.AddItem(std::make_unique<TPdfName>(u"DCTDecode"));
  EXPECT_NE(filter.FindName(u"DCTDecode"), nullptr);
  EXPECT_EQ(filter.FindName(u"dctdecode"), nullptr);  // case matters
  EXPECT_TRUE(filter.RemoveName(u"FlateDecode"));
  // The single matching entry is already gone, so the second call reports false and changes
  // nothing.
  EXPECT_FALSE(filter.RemoveName(u"FlateDecode"));
  EXPECT_EQ(written(filter), "[/DCTDecode ]");
}

TEST(PdfObjects, StreamsRecomputeLengthAndNeverClaimFlate) {
  TPdfStream empty;
  EXPECT_EQ(written(empty), "<<\r\n/Length 0\r\n/Filter []\r\n>>\r\nstream\r\n\nendstream");

  TPdfStream s;
  s.Attributes()->PdfArrayByName(u"Filter")->AddItem(std::make_unique<TPdfName>(u"FlateDecode"));
  s.Attributes()->AddNameItem(u"Type", u"XObject");
  const std::string data("ab\0\r\n\xFF", 6);
  s.Stream().Write(data);
  EXPECT_EQ(written(s), "<<\r\n/Length 6\r\n/Filter []\r\n/Type /XObject\r\n>>\r\nstream\r\n" +
                            data + "\nendstream");
  s.Stream().Write("z");
  EXPECT_EQ(written(s).substr(0, 15), "<<\r\n/Length 7\r\n");

  // Shared data is written unchanged and a later write does not touch the shared block.
  auto block =
      std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
  TPdfStream shared;
  shared.Stream().AssignShared(block);
  EXPECT_EQ(
      written(shared),
      std::string("<<\r\n/Length 3\r\n/Filter []\r\n>>\r\nstream\r\n\x01\x02\x03\nendstream"));
  shared.Stream().Write("\x04");
  EXPECT_EQ(block->size(), 3u);
  EXPECT_EQ(shared.Stream().Size(), 4u);

  TPdfBinary binary;
  binary.Stream().Write("raw \r\n");
  EXPECT_EQ(written(binary), "raw \r\n");
}

TEST(PdfObjects, FailuresCarryTheirMessages) {
  ExpectThrowsExactly<EPdfInvalidOperation>(
      [] {
        TPdfNumber n(1);
        zol::pdf::TMemoryStream s;
        n.WriteValueToStream(s);
      },
      "internal error wrong object type");
  ExpectThrowsExactly<EPdfInvalidOperation>(
      [] {
        zol::pdf::TMemoryStream s;
        CreateVirtual(4)->WriteValueToStream(s);
      },
      "internal error wrong object type");
  ExpectThrowsExactly<EPdfInvalidValue>([] { TPdfDictionaryElement e(u"K", nullptr); },
                                        "internal error. wrong object.");
  ExpectThrowsExactly<EPdfInvalidValue>(
      [] {
        TPdfDictionary d;
        d.AddItem(u"K", nullptr);
      },
      "internal error. wrong object.");
  ExpectThrowsExactly<Exception>([] { TPdfVirtualObject v; },
                                 "virtualObject must be create by CreateVirtual method.");
}

TEST(PdfFormat, ContentStreamNumbers) {
  const struct {
    double value;
    const char* expected;
  } cases[] = {
      {10, "10"},      {441.5625, "441.56"}, {0, "0"},     {0.5, "0.5"},    {28, "28"},
      {785, "785"},    {123.456, "123.46"},  {0.004, "0"}, {0.005, "0.01"}, {1e6, "1000000"},
      {99.999, "100"}, {813.1, "813.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(FormatReal(c.value), c.expected);
  }
}

TEST(PdfFormat, DateStampOfTheClock) {
  EXPECT_EQ(DateToPdfDate(zol::test::FixedClock()), zol::test::kFixedDate);
  // The real clock has no predictable value, so only the shape is checked: "D:" and 14 digits, 16
  // characters in all.
  const std::string now = DateToPdfDate();
  ASSERT_EQ(now.size(), 16u);
  EXPECT_EQ(now.substr(0, 2), "D:");
  EXPECT_EQ(now.find_first_not_of("0123456789", 2), std::string::npos);
}

TEST(PdfFormat, TextToBytesAndTypeNames) {
  zol::pdf::TMemoryStream s;
  // Characters that fit one byte are written as that byte, so U+00E9 becomes E9; the wider U+3042
  // becomes a question mark.
  WriteString(std::u16string_view(u"A\u00E9\u3042"), s);
  EXPECT_EQ(s.ToString(), "A\xE9?");

  TPdfDictionary d;
  // A dictionary without a Type entry and a null pointer both give an empty name.
  EXPECT_EQ(GetTypeName(&d), u"");
  d.AddNameItem(u"Type", u"Catalog");
  EXPECT_EQ(GetTypeName(&d), u"Catalog");
  EXPECT_EQ(GetTypeName(nullptr), u"");
  EXPECT_EQ(Utf16("\xE3\x81\x82x"), u"\u3042x");
  // Four UTF-8 bytes become two UTF-16 units here, the surrogate pair D83D DE00.
  EXPECT_EQ(Utf16("\xF0\x9F\x98\x80"), u"\U0001F600");
  // The last byte of the sequence is absent, so each of the two remaining bytes is replaced
  // separately.
  EXPECT_EQ(Utf16("\xE3\x81"), u"\uFFFD\uFFFD");
}

// Every valid form survives, up to the first and last value of each length; only invalid
// forms become U+FFFD, one per byte that starts no valid form.
TEST(PdfFormat, OnlyInvalidUtf8BecomesReplacementCharacters) {
  using namespace std::string_literals;
  const std::pair<std::string, std::u16string> cases[] = {
      {"a\0b"s, u"a\0b"s},      // NUL is a character like any other
      {"\x7F", u"\u007F"},      // the last one-byte form
      {"\xC2\x80", u"\u0080"},  // the first two-byte form
      {"\xDF\xBF", u"\u07FF"},
      {"\xE0\xA0\x80", u"\u0800"},  // the first three-byte form
      {"\xED\x9F\xBF", u"\uD7FF"},  // just below the surrogates
      {"\xEE\x80\x80", u"\uE000"},  // just above them
      {"\xEF\xBF\xBF", u"\uFFFF"},
      {"\xF0\x90\x80\x80", u"\U00010000"},                // the first four-byte form
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},                // the last character
      {"\xC1\xBF", u"\uFFFD\uFFFD"},                      // overlong U+007F
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong "/"
      {"\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD"},            // overlong U+07FF
      {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},            // overlong NUL
      {"\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // overlong U+FFFF
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xED\xBF\xBF", u"\uFFFD\uFFFD\uFFFD"},            // the last surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xF7\xBF\xBF\xBF"
       "a",
       u"\uFFFD\uFFFD\uFFFD\uFFFDa"},
      {"\x80", u"\uFFFD"},                                          // a lone continuation byte
      {"\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},  // five-byte forms do not exist
      {"\xC2"
       "a",
       u"\uFFFDa"},  // cut short
  };
  for (const auto& [utf8, expected] : cases) {
    SCOPED_TRACE(testing::PrintToString(utf8));
    EXPECT_EQ(Utf16(utf8), expected);
  }
}

TEST(PdfFormat, LargeAndSmallRealsKeepFifteenDigits) {
  const struct {
    double value;
    const char* expected;
  } cases[] = {
      {1.2345678901234567e20, "123456789012346000000"},
      {-1e20, "-100000000000000000000"},
      {1.5e-7, "0.00000015"},
      {-1.2345678901234567e-10, "-0.000000000123456789012346"},
      {123456789012345678.0, "123456789012346000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(FormatGeneral(c.value), c.expected);
  }
}

}  // namespace
