#pragma once
// The file data object offered when a thumbnail is dragged out: a small, portable model of a
// COM data object serving a list of files in the CF_HDROP layout, with its format table,
// format enumerator, result codes and reference counting. On X11 the drag itself travels as
// text/uri-list (see dd_image_qt.h), rendered from the block this object builds.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zol::ole {

using HRESULT = std::int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064u);
constexpr HRESULT DATA_S_SAMEFORMATETC = 0x00040130;
constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = static_cast<HRESULT>(0x80040003u);
constexpr HRESULT STG_E_MEDIUMFULL = static_cast<HRESULT>(0x80030070u);

constexpr std::uint16_t CF_TEXT = 1;
constexpr std::uint16_t CF_HDROP = 15;
constexpr std::uint32_t DVASPECT_CONTENT = 1;
constexpr std::uint32_t DVASPECT_THUMBNAIL = 2;
constexpr std::uint32_t TYMED_HGLOBAL = 1;
constexpr std::uint32_t TYMED_FILE = 2;
constexpr std::uint32_t TYMED_ISTREAM = 4;
constexpr std::uint32_t DATADIR_GET = 1;
constexpr std::uint32_t DATADIR_SET = 2;

// The interfaces a caller may ask for.
enum class Iid { Unknown, DataObject, EnumFormatEtc, DropSource };

class IUnknown {
 public:
  virtual HRESULT QueryInterface(Iid iid, void** out) = 0;
  virtual std::uint32_t AddRef() = 0;
  virtual std::uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};

struct DVTARGETDEVICE;  // never looked into

// One entry of a format table.
struct FORMATETC {
  std::uint16_t cfFormat = 0;
  const DVTARGETDEVICE* ptd = nullptr;
  std::uint32_t dwAspect = 0;
  std::int32_t lindex = -1;
  std::uint32_t tymed = 0;
};

// A block of "global memory": the receiver of a medium owns it.
using GlobalBlock = std::vector<std::uint8_t>;
using HGLOBAL = std::unique_ptr<GlobalBlock>;

struct STGMEDIUM {
  std::uint32_t tymed = 0;
  HGLOBAL hGlobal;
  IUnknown* pUnkForRelease = nullptr;
};

// Frees what the medium holds and clears it.
void ReleaseStgMedium(STGMEDIUM& medium);

class IEnumFORMATETC : public IUnknown {
 public:
  virtual HRESULT Next(std::uint32_t celt, FORMATETC* rgelt, std::uint32_t* pceltFetched) = 0;
  virtual HRESULT Skip(std::uint32_t celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumFORMATETC** out) = 0;

 protected:
  ~IEnumFORMATETC() = default;
};

class IDataObject : public IUnknown {
 public:
  virtual HRESULT GetData(const FORMATETC& format, STGMEDIUM& medium) = 0;
  virtual HRESULT GetDataHere(const FORMATETC& format, STGMEDIUM& medium) = 0;
  virtual HRESULT QueryGetData(const FORMATETC& format) = 0;
  virtual HRESULT GetCanonicalFormatEtc(const FORMATETC& in, FORMATETC& out) = 0;
  virtual HRESULT SetData(const FORMATETC& format, STGMEDIUM& medium, bool release) = 0;
  virtual HRESULT EnumFormatEtc(std::uint32_t direction, IEnumFORMATETC** out) = 0;
  virtual HRESULT DAdvise(const FORMATETC& format, std::uint32_t advf, void* sink,
                          std::uint32_t* connection) = 0;
  virtual HRESULT DUnadvise(std::uint32_t connection) = 0;
  virtual HRESULT EnumDAdvise(void** out) = 0;

 protected:
  ~IDataObject() = default;
};

// Holds one reference on a COM-style object; copies add one, destruction releases one.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  explicit ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr(ComPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~ComPtr() {
    if (p_) p_->Release();
  }
  // Takes over a reference the caller already owns (an out-parameter's).
  static ComPtr attach(T* p) {
    ComPtr c;
    c.p_ = p;
    return c;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() { ComPtr().swapWith(*this); }

 private:
  void swapWith(ComPtr& o) { std::swap(p_, o.p_); }
  T* p_ = nullptr;
};

// A data object over a fixed table of formats; RenderData makes the data. Created with a
// reference count of 0; destroys itself when the count falls back to 0.
class TDataObject : public IDataObject {
 public:
  TDataObject(const FORMATETC* AFormatList, int AFormatCount);
  TDataObject(const TDataObject&) = delete;
  TDataObject& operator=(const TDataObject&) = delete;

  HRESULT QueryInterface(Iid iid, void** out) override;
  std::uint32_t AddRef() override;
  std::uint32_t Release() override;

  HRESULT GetData(const FORMATETC& format, STGMEDIUM& medium) override;
  HRESULT GetDataHere(const FORMATETC& format, STGMEDIUM& medium) override;
  HRESULT QueryGetData(const FORMATETC& format) override;
  HRESULT GetCanonicalFormatEtc(const FORMATETC& in, FORMATETC& out) override;
  HRESULT SetData(const FORMATETC& format, STGMEDIUM& medium, bool release) override;
  HRESULT EnumFormatEtc(std::uint32_t direction, IEnumFORMATETC** out) override;
  HRESULT DAdvise(const FORMATETC& format, std::uint32_t advf, void* sink,
                  std::uint32_t* connection) override;
  HRESULT DUnadvise(std::uint32_t connection) override;
  HRESULT EnumDAdvise(void** out) override;

  // Objects of this family alive in the process (for leak checks).
  static int liveCount();

 protected:
  virtual ~TDataObject();
  virtual HRESULT RenderData(const FORMATETC& format, STGMEDIUM& medium, bool allocate) = 0;

  std::vector<FORMATETC> FFormatList;
  int FFormatCount = 0;

 private:
  std::atomic<std::uint32_t> refs_{0};
};

// Allocates a zero-filled block; returns nullptr when the memory cannot be had.
using GlobalAllocFn = std::function<HGLOBAL(std::size_t size)>;
HGLOBAL GlobalAllocZeroed(std::size_t size);

// Serves a list of full paths as one CF_HDROP block, built anew on every GetData.
class TFileDataObject : public TDataObject {
 public:
  explicit TFileDataObject(const std::vector<std::string>& ADropFiles,
                           GlobalAllocFn alloc = GlobalAllocZeroed);

  const std::vector<std::string>& dropFiles() const { return FDropFiles; }

 protected:
  ~TFileDataObject() override;
  HRESULT RenderData(const FORMATETC& format, STGMEDIUM& medium, bool allocate) override;

 private:
  std::vector<std::string> FDropFiles;
  GlobalAllocFn alloc_;
};

// Enumerates a data object's format table; holds a reference on that object so the table
// stays valid for as long as the enumerator lives.
class TEnumFormatEtc final : public IEnumFORMATETC {
 public:
  TEnumFormatEtc(IUnknown* owner, const FORMATETC* FormatList, int FormatCount, int Index);
  TEnumFormatEtc(const TEnumFormatEtc&) = delete;
  TEnumFormatEtc& operator=(const TEnumFormatEtc&) = delete;

  HRESULT QueryInterface(Iid iid, void** out) override;
  std::uint32_t AddRef() override;
  std::uint32_t Release() override;

  HRESULT Next(std::uint32_t celt, FORMATETC* rgelt, std::uint32_t* pceltFetched) override;
  HRESULT Skip(std::uint32_t celt) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumFORMATETC** out) override;

  int index() const { return FIndex; }
  static int liveCount();

 private:
  ~TEnumFormatEtc();
  ComPtr<IUnknown> owner_;
  const FORMATETC* FFormatList;
  int FFormatCount;
  int FIndex;
  std::atomic<std::uint32_t> refs_{0};
};

// The CF_HDROP block for a list of paths: a 20-byte header (pFiles 20, pt (2, 2), fNC 0,
// fWide all ones), each path as UTF-16LE with a zero unit, then one more zero unit.
// Paths are the file system's bytes: valid UTF-8 is converted; any other byte b becomes the
// lone code unit 0xDC00 + b, so the path comes back unchanged from hdropPaths.
std::size_t hdropBlockSize(const std::vector<std::string>& paths);
void writeHdropBlock(const std::vector<std::string>& paths, GlobalBlock& block);
// The paths of a CF_HDROP block; empty when the block is malformed.
std::vector<std::string> hdropPaths(const GlobalBlock& block);

// UTF-8 bytes to UTF-16 code units and back, invalid bytes escaped as 0xDC00 + byte.
std::u16string pathToUtf16(const std::string& path);
std::string pathFromUtf16(const std::u16string& units);

}  // namespace zol::ole
