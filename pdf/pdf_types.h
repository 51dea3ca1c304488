#pragma once
// PDF value objects and their exact serialization: null, booleans, integers, reals,
// strings, texts, names, arrays, dictionaries, streams and references, the byte streams
// they write into, and the shared formatting helpers (text to bytes, content-stream
// numbers, date stamps). Nothing here reads PDF and nothing is ever compressed.

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zol::pdf {

// ---------------------------------------------------------------------------------------
// Exceptions. `Exception` is the plain error; the writer raises EPdfInvalidValue for a bad
// argument and EPdfInvalidOperation for a call in the wrong state. EInvalidOperation is the
// general wrong-state error the report raises when it has no document to end.

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};
class EPdfInvalidValue : public Exception {
 public:
  using Exception::Exception;
};
class EPdfInvalidOperation : public Exception {
 public:
  using Exception::Exception;
};
class EInvalidOperation : public Exception {
 public:
  using Exception::Exception;
};

// ---------------------------------------------------------------------------------------
// Byte streams.

// Where PDF syntax goes. Position() counts the bytes written since the start, so offsets
// for the cross-reference table are taken from the stream itself.
class TStream {
 public:
  virtual ~TStream() = default;
  virtual void Write(const void* data, std::size_t size) = 0;
  virtual std::uint64_t Position() const = 0;
  // Moves back to the start, discarding what was written.
  virtual void Rewind() = 0;

  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
};

// A growable in-memory byte buffer. It can also stand for a block of bytes shared with
// others (AssignShared): such a block is never modified; the first Write after it makes a
// private copy first, so sharing is only a saved copy and never visible.
class TMemoryStream : public TStream {
 public:
  using Block = std::shared_ptr<const std::vector<std::uint8_t>>;

  void Write(const void* data, std::size_t size) override;
  using TStream::Write;
  std::uint64_t Position() const override { return Size(); }
  void Rewind() override;

  void AssignShared(Block block);
  const std::uint8_t* Data() const;
  std::size_t Size() const;
  std::string ToString() const;

 private:
  void MakePrivate();
  std::vector<std::uint8_t> own_;
  Block shared_;
};

// Writes to a C stream the caller owns; write errors throw std::runtime_error naming
// `name` and the reason.
class TFileWriteStream : public TStream {
 public:
  TFileWriteStream(std::FILE* file, std::string name);
  void Write(const void* data, std::size_t size) override;
  using TStream::Write;
  std::uint64_t Position() const override { return position_; }
  void Rewind() override;

 private:
  std::FILE* file_;
  std::string name_;
  std::uint64_t position_ = 0;
};

// ---------------------------------------------------------------------------------------
// Shared helpers.

// UTF-8 (as used throughout the program) to the UTF-16 texts the objects hold. Invalid
// sequences become U+FFFD.
std::u16string Utf16(std::string_view utf8);

// Appends a text as bytes: code units up to 0xFF as one byte each (the 8-bit code page),
// anything above as '?'. Every text this system writes is plain ASCII.
void WriteString(std::u16string_view text, TStream& stream);
// The same for text that is already 8-bit (all PDF syntax the writer produces).
void WriteString(std::string_view text, TStream& stream);

// Decimal integer, no plus sign, no leading zeros; never through the locale.
std::string FormatInteger(std::int64_t value);
// The general number form: shortest decimal with at most 15 significant digits, no
// trailing zeros, a point only when there is a fraction, never an exponent.
std::string FormatGeneral(double value);
// Number format of content-stream operands: rounded to hundredths by adding one half and
// truncating toward zero, then the general form ("28", "441.56", "0.5").
std::string FormatReal(double value);

// Source of the current local time for the date stamps.
class PdfClock {
 public:
  virtual ~PdfClock() = default;
  virtual std::tm Now() const = 0;
};
// The system clock in local time.
const PdfClock& SystemClock();
// "D:" followed by yyyymmddhhnnss of the clock's current moment (16 characters).
std::string DateToPdfDate(const PdfClock& clock = SystemClock());

// ---------------------------------------------------------------------------------------
// Objects.

enum TPdfObjectType { otDirectObject = 0, otIndirectObject = 1, otVirtualObject = 2 };

class TPdfObject;
class TPdfDictionary;

// Hands out object numbers and finds numbered objects again.
class TPdfObjectMgr {
 public:
  virtual ~TPdfObjectMgr() = default;
  virtual void AddObject(TPdfObject* object) = 0;
  virtual TPdfObject* GetObject(int objectId) const = 0;
};

class TPdfObject {
 public:
  TPdfObject() = default;
  virtual ~TPdfObject() = default;
  TPdfObject(const TPdfObject&) = delete;
  TPdfObject& operator=(const TPdfObject&) = delete;

  TPdfObjectType ObjectType() const { return FObjectType; }
  int ObjectNumber() const { return FObjectNumber; }
  int GenerationNumber() const { return FGenerationNumber; }
  bool IsNumbered() const { return FObjectType != otDirectObject; }

  // Stores the number; a number above 0 makes the object indirect, anything else direct.
  void SetObjectNumber(int value);

  // Writes the object as it stands inside another object: "N G R" for numbered objects
  // and references, the body otherwise.
  void WriteToStream(TStream& stream) const;
  // Writes the object at top level: "N G obj" CR LF, body, CR LF "endobj" CR LF.
  // Throws EPdfInvalidOperation for an object that is not indirect.
  void WriteValueToStream(TStream& stream) const;

 protected:
  virtual void WriteBody(TStream& stream) const;
  TPdfObjectType FObjectType = otDirectObject;
  int FObjectNumber = -1;
  int FGenerationNumber = 0;
};

class TPdfNull : public TPdfObject {
 protected:
  void WriteBody(TStream& stream) const override;
};

class TPdfBoolean : public TPdfObject {
 public:
  explicit TPdfBoolean(bool value) : FValue(value) {}
  bool Value() const { return FValue; }
  void SetValue(bool value) { FValue = value; }

 protected:
  void WriteBody(TStream& stream) const override;
  bool FValue;
};

class TPdfNumber : public TPdfObject {
 public:
  explicit TPdfNumber(std::int32_t value) : FValue(value) {}
  std::int32_t Value() const { return FValue; }
  void SetValue(std::int32_t value) { FValue = value; }

 protected:
  void WriteBody(TStream& stream) const override;
  std::int32_t FValue;
};

class TPdfReal : public TPdfObject {
 public:
  explicit TPdfReal(double value) : FValue(value) {}
  double Value() const { return FValue; }
  void SetValue(double value) { FValue = value; }

 protected:
  void WriteBody(TStream& stream) const override;
  double FValue;
};

// A string: literal when every code unit fits a byte, else hexadecimal with four digits
// per code unit (where a backslash is written 00A5, the yen sign of Japanese code pages).
class TPdfString : public TPdfObject {
 public:
  explicit TPdfString(std::u16string value) : FValue(std::move(value)) {}
  explicit TPdfString(std::string_view utf8) : FValue(Utf16(utf8)) {}
  const std::u16string& Value() const { return FValue; }
  void SetValue(std::u16string value) { FValue = std::move(value); }

 protected:
  void WriteBody(TStream& stream) const override;
  std::u16string FValue;
};

// A text string: literal when every code unit fits a byte, else UTF-16BE with a
// byte-order mark in hexadecimal.
class TPdfText : public TPdfObject {
 public:
  explicit TPdfText(std::u16string value) : FValue(std::move(value)) {}
  explicit TPdfText(std::string_view utf8) : FValue(Utf16(utf8)) {}
  const std::u16string& Value() const { return FValue; }
  void SetValue(std::u16string value) { FValue = std::move(value); }

 protected:
  void WriteBody(TStream& stream) const override;
  std::u16string FValue;
};

// A name, held without its leading slash.
class TPdfName : public TPdfObject {
 public:
  explicit TPdfName(std::u16string value) : FValue(std::move(value)) {}
  explicit TPdfName(std::string_view utf8) : FValue(Utf16(utf8)) {}
  const std::u16string& Value() const { return FValue; }
  void SetValue(std::u16string value) { FValue = std::move(value); }

 protected:
  void WriteBody(TStream& stream) const override;
  std::u16string FValue;
};

// Stands in a container for a numbered object; always written as "N 0 R".
class TPdfVirtualObject : public TPdfObject {
 public:
  // A reference must name its object; this constructor always throws.
  TPdfVirtualObject();
  struct ById {};
  TPdfVirtualObject(ById, int objectId);
};
std::unique_ptr<TPdfVirtualObject> CreateVirtual(int objectId);

// Container insertion rule shared by arrays and dictionaries: a direct object is taken
// over (the container owns and destroys it); a numbered object stays with its object
// manager and the container holds a new reference to it instead.
std::unique_ptr<TPdfObject> TakeOrReference(TPdfObject* object);

class TPdfArray : public TPdfObject {
 public:
  explicit TPdfArray(TPdfObjectMgr* objectMgr = nullptr) : FObjectMgr(objectMgr) {}
  // An array holding one number for each value, in order.
  static std::unique_ptr<TPdfArray> CreateNumArray(TPdfObjectMgr* objectMgr,
                                                   const std::vector<std::int32_t>& values);

  // Appends an item (see TakeOrReference); nothing happens when the very same object is
  // already an item.
  void AddItem(TPdfObject* item);
  // An object the caller owned cannot be an item already: appended without the search.
  void AddItem(std::unique_ptr<TPdfObject> item);
  // The item at a 0-based index, references resolved through the object manager (none
  // without one, or when the index is out of range).
  TPdfObject* GetItems(int index) const;
  int ItemCount() const { return static_cast<int>(FArray.size()); }
  // First item that is a name equal to `name`, or none.
  TPdfName* FindName(std::u16string_view name) const;
  // Removes (and destroys) what FindName finds; false when there is none.
  bool RemoveName(std::u16string_view name);
  TPdfObjectMgr* ObjectMgr() const { return FObjectMgr; }

 protected:
  void WriteBody(TStream& stream) const override;
  TPdfObject* Resolve(TPdfObject* item) const;
  std::vector<std::unique_ptr<TPdfObject>> FArray;
  TPdfObjectMgr* FObjectMgr;
};

// One dictionary entry; owns its key and value. An internal entry serves lookups by the
// program and is never written.
class TPdfDictionaryElement {
 public:
  // Throws EPdfInvalidValue when `value` is none.
  TPdfDictionaryElement(std::u16string key, std::unique_ptr<TPdfObject> value,
                        bool isInternal = false);
  const std::u16string& Key() const { return FKey->Value(); }
  TPdfObject* Value() const { return FValue.get(); }
  bool IsInternal() const { return FIsInternal; }
  std::unique_ptr<TPdfObject> ReleaseValue() { return std::move(FValue); }

 private:
  std::unique_ptr<TPdfName> FKey;
  std::unique_ptr<TPdfObject> FValue;
  bool FIsInternal;
  friend class TPdfDictionary;
};

class TPdfStream;

class TPdfDictionary : public TPdfObject {
 public:
  explicit TPdfDictionary(TPdfObjectMgr* objectMgr = nullptr) : FObjectMgr(objectMgr) {}

  // Removes any entry of that key, then appends the new one at the end (see
  // TakeOrReference). Setting a key again therefore moves it to the end. Throws
  // EPdfInvalidValue when `value` is none.
  void AddItem(std::u16string_view key, TPdfObject* value);
  void AddItem(std::u16string_view key, std::unique_ptr<TPdfObject> value) {
    AddItem(key, value.release());
  }
  void AddNumberItem(std::u16string_view key, std::int32_t value);
  void AddNameItem(std::u16string_view key, std::u16string_view value);
  void AddInternalItem(std::u16string_view key, TPdfObject* value);
  void AddInternalItem(std::u16string_view key, std::unique_ptr<TPdfObject> value) {
    AddInternalItem(key, value.release());
  }
  // Removes and destroys the first entry of that key; nothing when there is none.
  void RemoveItem(std::u16string_view key);

  // Value of the first entry with that key, references resolved; none when absent.
  TPdfObject* ValueByName(std::u16string_view key) const;
  // The same lookup taken as one kind; none when absent or of another kind.
  TPdfNumber* PdfNumberByName(std::u16string_view key) const;
  TPdfReal* PdfRealByName(std::u16string_view key) const;
  TPdfText* PdfTextByName(std::u16string_view key) const;
  TPdfString* PdfStringByName(std::u16string_view key) const;
  TPdfName* PdfNameByName(std::u16string_view key) const;
  TPdfBoolean* PdfBooleanByName(std::u16string_view key) const;
  TPdfDictionary* PdfDictionaryByName(std::u16string_view key) const;
  TPdfArray* PdfArrayByName(std::u16string_view key) const;

  TPdfDictionaryElement* GetItems(int index) const;
  int ItemCount() const { return static_cast<int>(FArray.size()); }
  TPdfObjectMgr* ObjectMgr() const { return FObjectMgr; }

 protected:
  void WriteBody(TStream& stream) const override;
  void Insert(std::u16string_view key, TPdfObject* value, bool internal);
  std::vector<std::unique_ptr<TPdfDictionaryElement>> FArray;
  TPdfObjectMgr* FObjectMgr;
  friend class TPdfStream;
};

// A stream: attribute dictionary (created holding Length 0 and an empty Filter array)
// and a data buffer. Writing recomputes Length and drops a FlateDecode filter: the data
// always goes out unchanged.
class TPdfStream : public TPdfObject {
 public:
  explicit TPdfStream(TPdfObjectMgr* objectMgr = nullptr);
  TPdfDictionary* Attributes() const { return FAttributes.get(); }
  TMemoryStream& Stream() { return FStream; }
  const TMemoryStream& Stream() const { return FStream; }

 protected:
  void WriteBody(TStream& stream) const override;
  std::unique_ptr<TPdfDictionary> FAttributes;
  TMemoryStream FStream;
};

// Marks a stream as an external object, and as an image.
class TPdfXObject : public TPdfStream {
 public:
  using TPdfStream::TPdfStream;
};
class TPdfImage : public TPdfXObject {
 public:
  using TPdfXObject::TPdfXObject;
};

// Bytes written exactly as they stand.
class TPdfBinary : public TPdfObject {
 public:
  TMemoryStream& Stream() { return FStream; }

 protected:
  void WriteBody(TStream& stream) const override;
  TMemoryStream FStream;
};

// Typed access to a dictionary owned elsewhere.
class TPdfDictionaryWrapper {
 public:
  virtual ~TPdfDictionaryWrapper() = default;
  TPdfDictionary* Data() const { return FData; }
  virtual void SetData(TPdfDictionary* value) { FData = value; }
  bool HasData() const { return FData != nullptr; }

 protected:
  TPdfDictionary* FData = nullptr;
};

// The text of the dictionary's Type name, or empty.
std::u16string GetTypeName(const TPdfDictionary* dictionary);

}  // namespace zol::pdf
