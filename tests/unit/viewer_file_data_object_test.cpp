#include <gtest/gtest.h>

#include <stdexcept>

#include "viewer/file_data_object.h"

namespace zol::ole {
namespace {

const FORMATETC kHdrop{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};

ComPtr<IDataObject> makeObject(const std::vector<std::string>& paths,
                               GlobalAllocFn alloc = GlobalAllocZeroed) {
  return ComPtr<IDataObject>(new TFileDataObject(paths, std::move(alloc)));
}

std::string hex(const GlobalBlock& b) {
  static const char d[] = "0123456789abcdef";
  std::string s;
  for (auto v : b) {
    s += d[v >> 4];
    s += d[v & 15];
  }
  return s;
}

TEST(FileDataObject, HdropBlockLayout) {
  struct Case {
    std::vector<std::string> paths;
    std::size_t size;
    std::string hex;
  };
  const std::string header =
      "14000000"
      "02000000"
      "02000000"
      "00000000"
      "ffffffff";
  const Case cases[] = {
      {{"C:\\a.jpg"},
       40,
       header + "43003a005c0061002e006a0070006700"
                "0000"
                "0000"},
      {{}, 22, header + "0000"},
      {{"/a", "/bc"},
       20 + 6 + 8 + 2,
       header + "2f006100"
                "0000"
                "2f0062006300"
                "0000"
                "0000"},
      // A non-ASCII name in UTF-16: U+5199 and U+1F600 (a surrogate pair).
      {{"/\xE5\x86\x99\xF0\x9F\x98\x80"},
       20 + 2 * 4 + 2 + 2,
       header + "2f009951"
                "3dd800de"
                "0000"
                "0000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    auto obj = makeObject(c.paths);
    STGMEDIUM m;
    ASSERT_EQ(obj->GetData(kHdrop, m), S_OK);
    ASSERT_TRUE(m.hGlobal);
    EXPECT_EQ(m.tymed, TYMED_HGLOBAL);
    EXPECT_EQ(m.pUnkForRelease, nullptr);
    EXPECT_EQ(m.hGlobal->size(), c.size);
    EXPECT_EQ(hdropBlockSize(c.paths), c.size);
    EXPECT_EQ(hex(*m.hGlobal), c.hex);
    EXPECT_EQ(hdropPaths(*m.hGlobal), c.paths);
  }
}

TEST(FileDataObject, EachRequestGetsANewBlockThatTheReceiverOwns) {
  auto obj = makeObject({"/x.jpg"});
  STGMEDIUM a, b;
  ASSERT_EQ(obj->GetData(kHdrop, a), S_OK);
  ASSERT_EQ(obj->GetData(kHdrop, b), S_OK);
  EXPECT_NE(a.hGlobal.get(), b.hGlobal.get());
  (*a.hGlobal)[20] = 'Z';  // the receiver may scribble on its copy
  EXPECT_EQ(hdropPaths(*b.hGlobal), std::vector<std::string>{"/x.jpg"});
  ReleaseStgMedium(a);
  EXPECT_FALSE(a.hGlobal);
  obj.reset();
  EXPECT_EQ(hdropPaths(*b.hGlobal), std::vector<std::string>{"/x.jpg"});  // outlives the object
}

TEST(FileDataObject, PathsThatAreNotUtf8SurviveTheBlock) {
  const std::vector<std::string> paths = {std::string("/t/\xFF\xFE name.jpg"),
                                          "/t/a\nb.jpg",
                                          "/t/\xC3(.jpg",
                                          "/t/\xED\xA0\x80.jpg",
                                          "/t/\xC0\xAF.jpg",
                                          "/t/#%\"'.jpg"};
  for (const auto& p : paths) EXPECT_EQ(pathFromUtf16(pathToUtf16(p)), p) << p;
  auto obj = makeObject(paths);
  STGMEDIUM m;
  ASSERT_EQ(obj->GetData(kHdrop, m), S_OK);
  EXPECT_EQ(hdropPaths(*m.hGlobal), paths);
}

TEST(FileDataObject, QueryGetDataMatchesFormatAspectAndMedium) {
  struct Case {
    FORMATETC f;
    HRESULT expected;
  };
  const DVTARGETDEVICE* someDevice = reinterpret_cast<const DVTARGETDEVICE*>(&kHdrop);
  const Case cases[] = {
      {{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, S_OK},
      {{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL | TYMED_ISTREAM}, S_OK},
      {{CF_HDROP, someDevice, DVASPECT_CONTENT, 7, TYMED_HGLOBAL}, S_OK},  // ptd, lindex ignored
      {{CF_HDROP, nullptr, DVASPECT_THUMBNAIL, -1, TYMED_HGLOBAL}, DV_E_FORMATETC},
      {{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, DV_E_FORMATETC},
      {{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM}, DV_E_FORMATETC},
      {{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_FILE}, DV_E_FORMATETC},
      {{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, 0}, DV_E_FORMATETC},
  };
  auto obj = makeObject({"/a.jpg"});
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.f.cfFormat << "/" << c.f.dwAspect << "/" << c.f.tymed);
    EXPECT_EQ(obj->QueryGetData(c.f), c.expected);
    STGMEDIUM m;
    m.tymed = 99;
    const HRESULT r = obj->GetData(c.f, m);
    EXPECT_EQ(r, c.expected);
    if (r == S_OK) {
      EXPECT_EQ(m.tymed, TYMED_HGLOBAL);  // served as global memory, whatever else was allowed
    } else {
      EXPECT_EQ(m.tymed, 0u);  // cleared before the refusal
      EXPECT_FALSE(m.hGlobal);
    }
    STGMEDIUM here;
    EXPECT_EQ(obj->GetDataHere(c.f, here), c.expected == S_OK ? E_NOTIMPL : DV_E_FORMATETC);
  }
}

TEST(FileDataObject, AllocationFailureAndErrorsBecomeResults) {
  auto failing = makeObject({"/a.jpg"}, [](std::size_t) { return HGLOBAL(); });
  STGMEDIUM m;
  EXPECT_EQ(failing->GetData(kHdrop, m), STG_E_MEDIUMFULL);
  EXPECT_FALSE(m.hGlobal);
  EXPECT_EQ(m.tymed, 0u);

  auto throwing =
      makeObject({"/a.jpg"}, [](std::size_t) -> HGLOBAL { throw std::runtime_error("boom"); });
  EXPECT_EQ(throwing->GetData(kHdrop, m), E_UNEXPECTED);
}

TEST(FileDataObject, ReadOnlyWithoutAdvise) {
  auto obj = makeObject({"/a.jpg"});
  STGMEDIUM m;
  EXPECT_EQ(obj->SetData(kHdrop, m, true), E_NOTIMPL);
  std::uint32_t conn = 5;
  EXPECT_EQ(obj->DAdvise(kHdrop, 0, nullptr, &conn), OLE_E_ADVISENOTSUPPORTED);
  EXPECT_EQ(obj->DUnadvise(conn), OLE_E_ADVISENOTSUPPORTED);
  void* e = &conn;
  EXPECT_EQ(obj->EnumDAdvise(&e), OLE_E_ADVISENOTSUPPORTED);
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(obj->EnumDAdvise(nullptr), OLE_E_ADVISENOTSUPPORTED);
  // Still serves the same file afterwards.
  ASSERT_EQ(obj->GetData(kHdrop, m), S_OK);
  EXPECT_EQ(hdropPaths(*m.hGlobal), std::vector<std::string>{"/a.jpg"});
}

TEST(FileDataObject, CanonicalFormatIsTheRequestWithoutDevice) {
  auto obj = makeObject({"/a.jpg"});
  const FORMATETC in{CF_TEXT, reinterpret_cast<const DVTARGETDEVICE*>(&kHdrop), 4, 3, 6};
  FORMATETC out;
  EXPECT_EQ(obj->GetCanonicalFormatEtc(in, out), DATA_S_SAMEFORMATETC);
  EXPECT_EQ(out.cfFormat, CF_TEXT);
  EXPECT_EQ(out.ptd, nullptr);
  EXPECT_EQ(out.dwAspect, 4u);
  EXPECT_EQ(out.lindex, 3);
  EXPECT_EQ(out.tymed, 6u);
}

ComPtr<IEnumFORMATETC> enumerator(const ComPtr<IDataObject>& obj) {
  IEnumFORMATETC* e = nullptr;
  EXPECT_EQ(obj->EnumFormatEtc(DATADIR_GET, &e), S_OK);
  return ComPtr<IEnumFORMATETC>::attach(e);
}

TEST(FileDataObject, EnumeratorOfTheOneEntryTable) {
  auto obj = makeObject({"/a.jpg"});
  IEnumFORMATETC* none = reinterpret_cast<IEnumFORMATETC*>(0x1);
  EXPECT_EQ(obj->EnumFormatEtc(DATADIR_SET, &none), E_NOTIMPL);
  EXPECT_EQ(none, nullptr);

  auto e = enumerator(obj);
  FORMATETC got[5];
  std::uint32_t fetched = 99;
  EXPECT_EQ(e->Next(1, got, &fetched), S_OK);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(got[0].cfFormat, CF_HDROP);
  EXPECT_EQ(got[0].dwAspect, DVASPECT_CONTENT);
  EXPECT_EQ(got[0].lindex, -1);
  EXPECT_EQ(got[0].tymed, TYMED_HGLOBAL);
  EXPECT_EQ(got[0].ptd, nullptr);
  EXPECT_EQ(e->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);

  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Next(5, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Next(1, got, nullptr), S_OK);  // the fetched count is optional

  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Skip(2), S_FALSE);
  EXPECT_EQ(e->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Skip(1), S_OK);
  EXPECT_EQ(e->Skip(0), S_OK);
  EXPECT_EQ(e->Skip(0xFFFFFFFFu), S_FALSE);

  // A clone made at the end is at the end; one made at the start enumerates on its own.
  IEnumFORMATETC* c = nullptr;
  ASSERT_EQ(e->Clone(&c), S_OK);
  auto atEnd = ComPtr<IEnumFORMATETC>::attach(c);
  EXPECT_EQ(atEnd->Next(1, got, &fetched), S_FALSE);
  e->Reset();
  ASSERT_EQ(e->Clone(&c), S_OK);
  auto atStart = ComPtr<IEnumFORMATETC>::attach(c);
  EXPECT_EQ(atStart->Next(1, got, &fetched), S_OK);
  EXPECT_EQ(e->Next(1, got, &fetched), S_OK);  // positions are independent
}

TEST(FileDataObject, ReferenceCountingFreesEverything) {
  const int objects = TDataObject::liveCount();
  const int enums = TEnumFormatEtc::liveCount();
  {
    auto* raw = new TFileDataObject({"/a.jpg"});
    EXPECT_EQ(TDataObject::liveCount(), objects + 1);
    EXPECT_EQ(raw->AddRef(), 1u);  // created with a count of 0
    EXPECT_EQ(raw->AddRef(), 2u);
    EXPECT_EQ(raw->Release(), 1u);

    void* asData = nullptr;
    EXPECT_EQ(raw->QueryInterface(Iid::DataObject, &asData), S_OK);
    EXPECT_EQ(asData, static_cast<IDataObject*>(raw));
    void* asEnum = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(raw->QueryInterface(Iid::EnumFormatEtc, &asEnum), E_NOINTERFACE);
    EXPECT_EQ(asEnum, nullptr);
    EXPECT_EQ(raw->Release(), 1u);  // the QueryInterface reference

    // The enumerator keeps the object (and so the table) alive on its own.
    IEnumFORMATETC* e = nullptr;
    ASSERT_EQ(raw->EnumFormatEtc(DATADIR_GET, &e), S_OK);
    EXPECT_EQ(raw->Release(), 1u);  // our last reference; the enumerator still holds one
    EXPECT_EQ(TDataObject::liveCount(), objects + 1);
    IEnumFORMATETC* clone = nullptr;
    ASSERT_EQ(e->Clone(&clone), S_OK);
    EXPECT_EQ(e->Release(), 0u);
    FORMATETC f;
    EXPECT_EQ(clone->Next(1, &f, nullptr), S_OK);
    EXPECT_EQ(f.cfFormat, CF_HDROP);
    EXPECT_EQ(TEnumFormatEtc::liveCount(), enums + 1);
    clone->Release();
  }
  EXPECT_EQ(TDataObject::liveCount(), objects);
  EXPECT_EQ(TEnumFormatEtc::liveCount(), enums);
}

TEST(FileDataObject, MalformedBlocksGiveNoPaths) {
  auto obj = makeObject({"/a.jpg"});
  STGMEDIUM m;
  ASSERT_EQ(obj->GetData(kHdrop, m), S_OK);
  GlobalBlock good = *m.hGlobal;
  struct Case {
    const char* what;
    std::function<void(GlobalBlock&)> damage;
  };
  const Case cases[] = {
      {"too short", [](GlobalBlock& b) { b.resize(10); }},
      {"no closing zero", [](GlobalBlock& b) { b.resize(b.size() - 4); }},
      {"offset past the end",
       [](GlobalBlock& b) {
         b[0] = 0xFF;
         b[1] = 0xFF;
       }},
      {"offset inside the header", [](GlobalBlock& b) { b[0] = 4; }},
      {"not wide", [](GlobalBlock& b) { b[16] = b[17] = b[18] = b[19] = 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GlobalBlock b = good;
    c.damage(b);
    EXPECT_TRUE(hdropPaths(b).empty());
  }
}

}  // namespace
}  // namespace zol::ole
