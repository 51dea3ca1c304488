#include "viewer/file_data_object.h"

#include <cstring>
#include <new>

namespace zol::ole {

namespace {

std::atomic<int> gDataObjects{0};
std::atomic<int> gEnumerators{0};

void putU32(GlobalBlock& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t getU32(const GlobalBlock& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
  return v;
}

constexpr std::size_t kHeaderSize = 20;

}  // namespace

void ReleaseStgMedium(STGMEDIUM& medium) {
  medium.hGlobal.reset();
  if (medium.pUnkForRelease) medium.pUnkForRelease->Release();
  medium.pUnkForRelease = nullptr;
  medium.tymed = 0;
}

// ---------------------------------------------------------------- paths as UTF-16

std::u16string pathToUtf16(const std::string& path) {
  std::u16string out;
  out.reserve(path.size());
  const auto* s = reinterpret_cast<const unsigned char*>(path.data());
  const std::size_t n = path.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    std::uint32_t cp = 0;
    std::size_t len = 0;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
      cp = c & 0x1F;
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      cp = c & 0x0F;
      len = 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      cp = c & 0x07;
      len = 4;
    }
    bool ok = len > 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80)
        ok = false;
      else
        cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
    if (ok && ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
               (cp >= 0xD800 && cp <= 0xDFFF)))
      ok = false;
    if (!ok) {
      out += static_cast<char16_t>(0xDC00 + c);
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += len;
  }
  return out;
}

std::string pathFromUtf16(const std::u16string& units) {
  std::string out;
  const std::size_t n = units.size();
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t cp = units[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xDC80 && cp <= 0xDCFF) {
      out += static_cast<char>(cp - 0xDC00);  // an escaped byte
      continue;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// ---------------------------------------------------------------- the CF_HDROP block

std::size_t hdropBlockSize(const std::vector<std::string>& paths) {
  std::size_t size = kHeaderSize;
  for (const auto& p : paths) size += 2 * pathToUtf16(p).size() + 2;
  return size + 2;
}

void writeHdropBlock(const std::vector<std::string>& paths, GlobalBlock& block) {
  putU32(block, 0, static_cast<std::uint32_t>(kHeaderSize));  // pFiles
  putU32(block, 4, 2);                                        // pt.x
  putU32(block, 8, 2);                                        // pt.y
  putU32(block, 12, 0);                                       // fNC
  putU32(block, 16, 0xFFFFFFFFu);                             // fWide
  std::size_t at = kHeaderSize;
  for (const auto& p : paths) {
    for (const char16_t u : pathToUtf16(p)) {
      block[at++] = static_cast<std::uint8_t>(u & 0xFF);
      block[at++] = static_cast<std::uint8_t>(u >> 8);
    }
    at += 2;  // the terminator; the block is zero-filled
  }
}

std::vector<std::string> hdropPaths(const GlobalBlock& block) {
  if (block.size() < kHeaderSize + 2 || getU32(block, 16) == 0) return {};
  const std::size_t start = getU32(block, 0);
  if (start < kHeaderSize || start >= block.size()) return {};
  std::vector<std::string> paths;
  std::u16string current;
  for (std::size_t at = start; at + 1 < block.size(); at += 2) {
    const char16_t u = static_cast<char16_t>(block[at] | (block[at + 1] << 8));
    if (u != 0) {
      current += u;
      continue;
    }
    if (current.empty()) return paths;  // the closing zero unit
    paths.push_back(pathFromUtf16(current));
    current.clear();
  }
  return {};  // no closing zero unit
}

HGLOBAL GlobalAllocZeroed(std::size_t size) {
  try {
    return std::make_unique<GlobalBlock>(size, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// ---------------------------------------------------------------- TDataObject

TDataObject::TDataObject(const FORMATETC* AFormatList, int AFormatCount)
    : FFormatList(AFormatList, AFormatList + (AFormatCount > 0 ? AFormatCount : 0)),
      FFormatCount(AFormatCount > 0 ? AFormatCount : 0) {
  ++gDataObjects;
}

TDataObject::~TDataObject() { --gDataObjects; }

int TDataObject::liveCount() { return gDataObjects.load(); }

HRESULT TDataObject::QueryInterface(Iid iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid != Iid::Unknown && iid != Iid::DataObject) return E_NOINTERFACE;
  *out = static_cast<IDataObject*>(this);
  AddRef();
  return S_OK;
}

std::uint32_t TDataObject::AddRef() { return ++refs_; }

std::uint32_t TDataObject::Release() {
  const std::uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT TDataObject::GetData(const FORMATETC& format, STGMEDIUM& medium) {
  try {
    medium.tymed = 0;
    medium.hGlobal.reset();
    medium.pUnkForRelease = nullptr;
    if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
    return RenderData(format, medium, true);
  } catch (...) {
    return E_UNEXPECTED;
  }
}

HRESULT TDataObject::GetDataHere(const FORMATETC& format, STGMEDIUM& medium) {
  try {
    if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
    return RenderData(format, medium, false);
  } catch (...) {
    return E_UNEXPECTED;
  }
}

HRESULT TDataObject::QueryGetData(const FORMATETC& format) {
  for (int i = 0; i < FFormatCount; ++i) {
    const FORMATETC& f = FFormatList[i];
    if (f.cfFormat == format.cfFormat && f.dwAspect == format.dwAspect &&
        (f.tymed & format.tymed) != 0)
      return S_OK;
  }
  return DV_E_FORMATETC;
}

HRESULT TDataObject::GetCanonicalFormatEtc(const FORMATETC& in, FORMATETC& out) {
  out = in;
  out.ptd = nullptr;
  return DATA_S_SAMEFORMATETC;
}

HRESULT TDataObject::SetData(const FORMATETC&, STGMEDIUM&, bool) { return E_NOTIMPL; }

HRESULT TDataObject::EnumFormatEtc(std::uint32_t direction, IEnumFORMATETC** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (direction != DATADIR_GET) return E_NOTIMPL;
  auto* e =
      new TEnumFormatEtc(static_cast<IDataObject*>(this), FFormatList.data(), FFormatCount, 0);
  e->AddRef();
  *out = e;
  return S_OK;
}

HRESULT TDataObject::DAdvise(const FORMATETC&, std::uint32_t, void*, std::uint32_t*) {
  return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT TDataObject::DUnadvise(std::uint32_t) { return OLE_E_ADVISENOTSUPPORTED; }

HRESULT TDataObject::EnumDAdvise(void** out) {
  if (out) *out = nullptr;
  return OLE_E_ADVISENOTSUPPORTED;
}

// ---------------------------------------------------------------- TFileDataObject

namespace {
const FORMATETC kHdropFormat{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

TFileDataObject::TFileDataObject(const std::vector<std::string>& ADropFiles, GlobalAllocFn alloc)
    : TDataObject(&kHdropFormat, 1), FDropFiles(ADropFiles), alloc_(std::move(alloc)) {}

TFileDataObject::~TFileDataObject() = default;

HRESULT TFileDataObject::RenderData(const FORMATETC&, STGMEDIUM& medium, bool allocate) {
  if (!allocate) return E_NOTIMPL;
  HGLOBAL block = alloc_(hdropBlockSize(FDropFiles));
  if (!block) return STG_E_MEDIUMFULL;
  writeHdropBlock(FDropFiles, *block);
  medium.hGlobal = std::move(block);
  medium.tymed = TYMED_HGLOBAL;
  medium.pUnkForRelease = nullptr;
  return S_OK;
}

// ---------------------------------------------------------------- TEnumFormatEtc

TEnumFormatEtc::TEnumFormatEtc(IUnknown* owner, const FORMATETC* FormatList, int FormatCount,
                               int Index)
    : owner_(owner), FFormatList(FormatList), FFormatCount(FormatCount), FIndex(Index) {
  ++gEnumerators;
}

TEnumFormatEtc::~TEnumFormatEtc() { --gEnumerators; }

int TEnumFormatEtc::liveCount() { return gEnumerators.load(); }

HRESULT TEnumFormatEtc::QueryInterface(Iid iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid != Iid::Unknown && iid != Iid::EnumFormatEtc) return E_NOINTERFACE;
  *out = static_cast<IEnumFORMATETC*>(this);
  AddRef();
  return S_OK;
}

std::uint32_t TEnumFormatEtc::AddRef() { return ++refs_; }

std::uint32_t TEnumFormatEtc::Release() {
  const std::uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT TEnumFormatEtc::Next(std::uint32_t celt, FORMATETC* rgelt, std::uint32_t* pceltFetched) {
  std::uint32_t copied = 0;
  while (copied < celt && FIndex < FFormatCount) {
    if (!rgelt) break;
    rgelt[copied++] = FFormatList[FIndex++];
  }
  if (pceltFetched) *pceltFetched = copied;
  return copied == celt ? S_OK : S_FALSE;
}

HRESULT TEnumFormatEtc::Skip(std::uint32_t celt) {
  const std::int64_t left = static_cast<std::int64_t>(FFormatCount) - FIndex;
  if (static_cast<std::int64_t>(celt) > left) {
    FIndex = FFormatCount;
    return S_FALSE;
  }
  FIndex += static_cast<int>(celt);
  return S_OK;
}

HRESULT TEnumFormatEtc::Reset() {
  FIndex = 0;
  return S_OK;
}

HRESULT TEnumFormatEtc::Clone(IEnumFORMATETC** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto* e = new TEnumFormatEtc(owner_.get(), FFormatList, FFormatCount, FIndex);
  e->AddRef();
  *out = e;
  return S_OK;
}

}  // namespace zol::ole
