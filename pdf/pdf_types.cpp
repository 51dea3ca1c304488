#include "pdf/pdf_types.h"

#include "base/error_text.h"
#include "base/utf8.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zol::pdf {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendHex4(std::string& out, unsigned v) {
  out += kHex[(v >> 12) & 0xF];
  out += kHex[(v >> 8) & 0xF];
  out += kHex[(v >> 4) & 0xF];
  out += kHex[v & 0xF];
}

bool AllBytes(std::u16string_view text) {
  for (char16_t c : text)
    if (c > 0xFF) return false;
  return true;
}

// "(" escaped text ")"; eight characters get a backslash form, all others go as they are.
void WriteLiteral(std::u16string_view text, TStream& stream) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '(';
  for (char16_t c : text) {
    switch (c) {
      case u'(':
        out += "\\(";
        break;
      case u')':
        out += "\\)";
        break;
      case u'\\':
        out += "\\\\";
        break;
      case u'\r':
        out += "\\r";
        break;
      case u'\n':
        out += "\\n";
        break;
      case u'\t':
        out += "\\t";
        break;
      case u'\b':
        out += "\\b";
        break;
      case u'\f':
        out += "\\f";
        break;
      default:
        out += static_cast<char>(c);
        break;
    }
  }
  out += ')';
  stream.Write(out);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Streams

void TMemoryStream::MakePrivate() {
  if (!shared_) return;
  own_.assign(shared_->begin(), shared_->end());
  shared_.reset();
}

void TMemoryStream::Write(const void* data, std::size_t size) {
  MakePrivate();
  const auto* p = static_cast<const std::uint8_t*>(data);
  own_.insert(own_.end(), p, p + size);
}

void TMemoryStream::Rewind() {
  shared_.reset();
  own_.clear();
}

void TMemoryStream::AssignShared(Block block) {
  own_.clear();
  own_.shrink_to_fit();
  shared_ = std::move(block);
}

const std::uint8_t* TMemoryStream::Data() const { return shared_ ? shared_->data() : own_.data(); }

std::size_t TMemoryStream::Size() const { return shared_ ? shared_->size() : own_.size(); }

std::string TMemoryStream::ToString() const {
  return std::string(reinterpret_cast<const char*>(Data()), Size());
}

TFileWriteStream::TFileWriteStream(std::FILE* file, std::string name)
    : file_(file), name_(std::move(name)) {}

void TFileWriteStream::Write(const void* data, std::size_t size) {
  if (size == 0) return;
  if (std::fwrite(data, 1, size, file_) != size) {
    const int err = errno;
    if (err) throw UserError(fileErrorText(FileStep::Write, name_, err));
    throw UserError(fileErrorText(FileStep::Write, name_, std::string()));
  }
  position_ += size;
}

void TFileWriteStream::Rewind() {
  if (position_ == 0) return;
  if (std::fseek(file_, 0, SEEK_SET) != 0)
    throw UserError(fileErrorText(FileStep::Write, name_, errno));
  position_ = 0;
}

// ---------------------------------------------------------------------------------------
// Helpers

std::u16string Utf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::optional<std::uint32_t> c = nextUtf8(s, i);
    if (!c) {
      out += u'\uFFFD';
    } else if (*c >= 0x10000) {
      const std::uint32_t v = *c - 0x10000;
      out += static_cast<char16_t>(0xD800 + (v >> 10));
      out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      out += static_cast<char16_t>(*c);
    }
  }
  return out;
}

void WriteString(std::u16string_view text, TStream& stream) {
  std::string bytes;
  bytes.reserve(text.size());
  for (char16_t c : text) bytes += c <= 0xFF ? static_cast<char>(c) : '?';
  stream.Write(bytes);
}

void WriteString(std::string_view text, TStream& stream) { stream.Write(text); }

std::string FormatInteger(std::int64_t value) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string FormatGeneral(double value) {
  if (!std::isfinite(value)) return "0";
  if (value == 0) return "0";  // also -0
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  std::string s(buf, r.ptr);
  if (s.find('e') == std::string::npos) return s;
  // PDF has no exponent form: the same 15 significant digits written out in plain decimal.
  r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  const std::string sci(buf, r.ptr);  // "-d.dddddddddddddde+XX"
  const auto e = sci.find('e');
  const bool negative = sci[0] == '-';
  std::string digits;
  for (std::size_t i = negative ? 1 : 0; i < e; ++i)
    if (sci[i] != '.') digits += sci[i];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int exponent = std::atoi(sci.c_str() + e + 1);
  const int count = static_cast<int>(digits.size());
  std::string out = negative ? "-" : "";
  if (exponent >= count - 1) {
    out += digits;
    out.append(static_cast<std::size_t>(exponent - (count - 1)), '0');
  } else if (exponent >= 0) {
    out += digits.substr(0, static_cast<std::size_t>(exponent) + 1);
    out += '.';
    out += digits.substr(static_cast<std::size_t>(exponent) + 1);
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  }
  return out;
}

std::string FormatReal(double value) {
  const long double scaled = static_cast<long double>(value) * 100.0L + 0.5L;
  // Beyond what an integer holds the rounding is meaningless; keep the value as it is.
  if (!(std::fabs(scaled) < 9.0e18L)) return FormatGeneral(value);
  const auto hundredths = static_cast<long long>(scaled);  // truncates toward zero
  return FormatGeneral(static_cast<double>(hundredths) / 100.0);
}

namespace {
class LocalSystemClock : public PdfClock {
 public:
  std::tm Now() const override {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
  }
};
}  // namespace

const PdfClock& SystemClock() {
  static const LocalSystemClock clock;
  return clock;
}

std::string DateToPdfDate(const PdfClock& clock) {
  const std::tm tm = clock.Now();
  const int fields[6] = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                         tm.tm_hour,        tm.tm_min,     tm.tm_sec};
  std::string out = "D:";
  for (int i = 0; i < 6; ++i) {
    const int width = i == 0 ? 4 : 2;
    std::string digits = FormatInteger(fields[i] < 0 ? 0 : fields[i]);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
    out += digits;
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Objects

void TPdfObject::SetObjectNumber(int value) {
  FObjectNumber = value;
  FObjectType = value > 0 ? otIndirectObject : otDirectObject;
}

void TPdfObject::WriteBody(TStream&) const {}

void TPdfObject::WriteToStream(TStream& stream) const {
  if (FObjectType == otIndirectObject || FObjectType == otVirtualObject) {
    std::string ref = FormatInteger(FObjectNumber);
    ref += ' ';
    ref += FormatInteger(FGenerationNumber);
    ref += " R";
    WriteString(ref, stream);
  } else {
    WriteBody(stream);
  }
}

void TPdfObject::WriteValueToStream(TStream& stream) const {
  if (FObjectType != otIndirectObject)
    throw EPdfInvalidOperation("internal error wrong object type");
  std::string head = FormatInteger(FObjectNumber);
  head += ' ';
  head += FormatInteger(FGenerationNumber);
  head += " obj\r\n";
  WriteString(head, stream);
  WriteBody(stream);
  WriteString("\r\nendobj\r\n", stream);
}

void TPdfNull::WriteBody(TStream& stream) const { WriteString("null", stream); }

void TPdfBoolean::WriteBody(TStream& stream) const {
  WriteString(FValue ? "true" : "false", stream);
}

void TPdfNumber::WriteBody(TStream& stream) const { WriteString(FormatInteger(FValue), stream); }

void TPdfReal::WriteBody(TStream& stream) const { WriteString(FormatGeneral(FValue), stream); }

void TPdfString::WriteBody(TStream& stream) const {
  if (AllBytes(FValue)) {
    WriteLiteral(FValue, stream);
    return;
  }
  std::string out = "<";
  for (char16_t c : FValue) AppendHex4(out, c == u'\\' ? 0x00A5 : c);
  out += '>';
  WriteString(out, stream);
}

void TPdfText::WriteBody(TStream& stream) const {
  if (AllBytes(FValue)) {
    WriteLiteral(FValue, stream);
    return;
  }
  std::string out = "<FEFF";
  for (char16_t c : FValue) AppendHex4(out, c);
  out += '>';
  WriteString(out, stream);
}

void TPdfName::WriteBody(TStream& stream) const {
  std::string out;
  out.reserve(FValue.size() + 1);
  out += '/';
  for (char16_t c : FValue) {
    const bool escape = c < 0x21 || c > 0x7E || c == u'#' || c == u'%' || c == u'(' || c == u')' ||
                        c == u'/' || c == u'<' || c == u'>' || c == u'[' || c == u']' ||
                        c == u'{' || c == u'}';
    if (!escape) {
      out += static_cast<char>(c);
      continue;
    }
    out += '#';
    if (c > 0xFF) {
      AppendHex4(out, c);
    } else {
      out += kHex[(c >> 4) & 0xF];
      out += kHex[c & 0xF];
    }
  }
  WriteString(out, stream);
}

TPdfVirtualObject::TPdfVirtualObject() {
  throw Exception("virtualObject must be create by CreateVirtual method.");
}

TPdfVirtualObject::TPdfVirtualObject(ById, int objectId) {
  FObjectNumber = objectId;
  FGenerationNumber = 0;
  FObjectType = otVirtualObject;
}

std::unique_ptr<TPdfVirtualObject> CreateVirtual(int objectId) {
  return std::make_unique<TPdfVirtualObject>(TPdfVirtualObject::ById{}, objectId);
}

std::unique_ptr<TPdfObject> TakeOrReference(TPdfObject* object) {
  if (object && object->ObjectType() == otIndirectObject)
    return CreateVirtual(object->ObjectNumber());
  // Direct objects and references are taken over as they are (a reference given in is
  // equivalent to a new one with the same number).
  return std::unique_ptr<TPdfObject>(object);
}

// TPdfArray

std::unique_ptr<TPdfArray> TPdfArray::CreateNumArray(TPdfObjectMgr* objectMgr,
                                                     const std::vector<std::int32_t>& values) {
  auto array = std::make_unique<TPdfArray>(objectMgr);
  for (std::int32_t v : values) array->AddItem(std::make_unique<TPdfNumber>(v));
  return array;
}

void TPdfArray::AddItem(TPdfObject* item) {
  if (!item) return;
  for (const auto& existing : FArray)
    if (existing.get() == item) return;
  FArray.push_back(TakeOrReference(item));
}

void TPdfArray::AddItem(std::unique_ptr<TPdfObject> item) {
  if (item) FArray.push_back(TakeOrReference(item.release()));
}

TPdfObject* TPdfArray::Resolve(TPdfObject* item) const {
  if (item && item->ObjectType() == otVirtualObject)
    return FObjectMgr ? FObjectMgr->GetObject(item->ObjectNumber()) : nullptr;
  return item;
}

TPdfObject* TPdfArray::GetItems(int index) const {
  if (index < 0 || index >= ItemCount()) return nullptr;
  return Resolve(FArray[index].get());
}

TPdfName* TPdfArray::FindName(std::u16string_view name) const {
  for (const auto& item : FArray) {
    auto* n = dynamic_cast<TPdfName*>(Resolve(item.get()));
    if (n && n->Value() == name) return n;
  }
  return nullptr;
}

bool TPdfArray::RemoveName(std::u16string_view name) {
  for (auto it = FArray.begin(); it != FArray.end(); ++it) {
    auto* n = dynamic_cast<TPdfName*>(Resolve(it->get()));
    if (n && n->Value() == name) {
      FArray.erase(it);  // destroys a direct item, or just the reference
      return true;
    }
  }
  return false;
}

void TPdfArray::WriteBody(TStream& stream) const {
  WriteString("[", stream);
  for (const auto& item : FArray) {
    item->WriteToStream(stream);
    WriteString(" ", stream);
  }
  WriteString("]", stream);
}

// TPdfDictionaryElement

TPdfDictionaryElement::TPdfDictionaryElement(std::u16string key, std::unique_ptr<TPdfObject> value,
                                             bool isInternal)
    : FKey(std::make_unique<TPdfName>(std::move(key))),
      FValue(std::move(value)),
      FIsInternal(isInternal) {
  if (!FValue) throw EPdfInvalidValue("internal error. wrong object.");
}

// TPdfDictionary

void TPdfDictionary::Insert(std::u16string_view key, TPdfObject* value, bool internal) {
  if (!value) throw EPdfInvalidValue("internal error. wrong object.");
  std::unique_ptr<TPdfObject> held;
  // Setting a key to the value it already holds must not destroy that value.
  for (auto it = FArray.begin(); it != FArray.end(); ++it) {
    if ((*it)->Key() == key && (*it)->Value() == value) {
      held = (*it)->ReleaseValue();
      FArray.erase(it);
      break;
    }
  }
  if (held) {
    held.release();
  } else {
    RemoveItem(key);
  }
  FArray.push_back(std::make_unique<TPdfDictionaryElement>(std::u16string(key),
                                                           TakeOrReference(value), internal));
}

void TPdfDictionary::AddItem(std::u16string_view key, TPdfObject* value) {
  Insert(key, value, false);
}

void TPdfDictionary::AddInternalItem(std::u16string_view key, TPdfObject* value) {
  Insert(key, value, true);
}

void TPdfDictionary::AddNumberItem(std::u16string_view key, std::int32_t value) {
  AddItem(key, std::make_unique<TPdfNumber>(value));
}

void TPdfDictionary::AddNameItem(std::u16string_view key, std::u16string_view value) {
  AddItem(key, std::make_unique<TPdfName>(std::u16string(value)));
}

void TPdfDictionary::RemoveItem(std::u16string_view key) {
  for (auto it = FArray.begin(); it != FArray.end(); ++it) {
    if ((*it)->Key() == key) {
      FArray.erase(it);
      return;
    }
  }
}

TPdfObject* TPdfDictionary::ValueByName(std::u16string_view key) const {
  for (const auto& e : FArray) {
    if (e->Key() != key) continue;
    TPdfObject* v = e->Value();
    if (v->ObjectType() == otVirtualObject)
      return FObjectMgr ? FObjectMgr->GetObject(v->ObjectNumber()) : nullptr;
    return v;
  }
  return nullptr;
}

TPdfNumber* TPdfDictionary::PdfNumberByName(std::u16string_view key) const {
  return dynamic_cast<TPdfNumber*>(ValueByName(key));
}
TPdfReal* TPdfDictionary::PdfRealByName(std::u16string_view key) const {
  return dynamic_cast<TPdfReal*>(ValueByName(key));
}
TPdfText* TPdfDictionary::PdfTextByName(std::u16string_view key) const {
  return dynamic_cast<TPdfText*>(ValueByName(key));
}
TPdfString* TPdfDictionary::PdfStringByName(std::u16string_view key) const {
  return dynamic_cast<TPdfString*>(ValueByName(key));
}
TPdfName* TPdfDictionary::PdfNameByName(std::u16string_view key) const {
  return dynamic_cast<TPdfName*>(ValueByName(key));
}
TPdfBoolean* TPdfDictionary::PdfBooleanByName(std::u16string_view key) const {
  return dynamic_cast<TPdfBoolean*>(ValueByName(key));
}
TPdfDictionary* TPdfDictionary::PdfDictionaryByName(std::u16string_view key) const {
  return dynamic_cast<TPdfDictionary*>(ValueByName(key));
}
TPdfArray* TPdfDictionary::PdfArrayByName(std::u16string_view key) const {
  return dynamic_cast<TPdfArray*>(ValueByName(key));
}

TPdfDictionaryElement* TPdfDictionary::GetItems(int index) const {
  if (index < 0 || index >= ItemCount()) return nullptr;
  return FArray[index].get();
}

void TPdfDictionary::WriteBody(TStream& stream) const {
  WriteString("<<\r\n", stream);
  for (const auto& e : FArray) {
    if (e->IsInternal()) continue;
    e->FKey->WriteToStream(stream);
    WriteString(" ", stream);
    e->Value()->WriteToStream(stream);
    WriteString("\r\n", stream);
  }
  WriteString(">>", stream);
}

// TPdfStream

TPdfStream::TPdfStream(TPdfObjectMgr* objectMgr)
    : FAttributes(std::make_unique<TPdfDictionary>(objectMgr)) {
  FAttributes->AddNumberItem(u"Length", 0);
  FAttributes->AddItem(u"Filter", std::make_unique<TPdfArray>(objectMgr));
}

void TPdfStream::WriteBody(TStream& stream) const {
  if (TPdfArray* filter = FAttributes->PdfArrayByName(u"Filter"))
    filter->RemoveName(u"FlateDecode");
  const std::size_t size = FStream.Size();
  if (size > static_cast<std::size_t>(INT32_MAX))
    throw EPdfInvalidValue("stream data too large: " +
                           FormatInteger(static_cast<std::int64_t>(size)));
  if (TPdfNumber* length = FAttributes->PdfNumberByName(u"Length"))
    length->SetValue(static_cast<std::int32_t>(size));
  else
    FAttributes->AddNumberItem(u"Length", static_cast<std::int32_t>(size));
  FAttributes->WriteBody(stream);
  WriteString("\r\nstream\r\n", stream);
  // The data goes straight from the buffer to the output, unchanged.
  stream.Write(FStream.Data(), size);
  WriteString("\nendstream", stream);
}

void TPdfBinary::WriteBody(TStream& stream) const { stream.Write(FStream.Data(), FStream.Size()); }

std::u16string GetTypeName(const TPdfDictionary* dictionary) {
  if (!dictionary) return {};
  const TPdfName* n = dictionary->PdfNameByName(u"Type");
  return n ? n->Value() : std::u16string();
}

}  // namespace zol::pdf
