#include <gtest/gtest.h>

#include "viewer/drag_source.h"

namespace zol {
namespace {

using namespace ole;

// A drag loop that records what it was given and reads the offered data like a drop target.
struct FakeDragLoop {
  int calls = 0;
  std::uint32_t okEffects = 0;
  std::vector<std::string> offered;
  IDropSource* source = nullptr;
  HRESULT result = DRAGDROP_S_DROP;
  std::function<void(IDropSource*)> during;  // what happens while the drag runs

  DragSource::DoDragDropFn fn() {
    return [this](IDataObject* data, IDropSource* src, std::uint32_t ok, std::uint32_t* effect) {
      ++calls;
      okEffects = ok;
      source = src;
      ComPtr<IDataObject> hold(data);  // the loop's own reference
      const FORMATETC f{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
      STGMEDIUM m;
      if (data->GetData(f, m) == S_OK) offered = hdropPaths(*m.hGlobal);
      if (during) during(src);
      *effect = DROPEFFECT_COPY;
      return result;
    };
  }
};

TEST(DragSource, FiveCrossesTheThreshold) {
  struct Case {
    int dx, dy;
    bool starts;
  };
  const Case cases[] = {
      {0, 0, false}, {4, 4, false}, {-4, -4, false}, {4, -4, false}, {5, 0, true},
      {0, 5, true},  {-5, 0, true}, {0, -5, true},   {5, 5, true},   {100, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    FakeDragLoop loop;
    DragSource s(loop.fn());
    s.setFileName("/shots/IMG_0001.JPG");
    s.MouseDown(50, 60);
    EXPECT_EQ(s.MouseMove(50 + c.dx, 60 + c.dy), c.starts);
    EXPECT_EQ(loop.calls, c.starts ? 1 : 0);
    if (c.starts) {
      EXPECT_EQ(loop.okEffects, DROPEFFECT_COPY);  // copy only, never move
      EXPECT_EQ(loop.offered, std::vector<std::string>{"/shots/IMG_0001.JPG"});
      EXPECT_EQ(loop.source, &s);
    }
  }
}

TEST(DragSource, NoDragWithoutPressOrFile) {
  FakeDragLoop loop;
  DragSource s(loop.fn());
  s.setFileName("/a.jpg");
  EXPECT_FALSE(s.MouseMove(100, 100));  // never pressed
  s.MouseDown(0, 0);
  s.MouseUp();
  EXPECT_FALSE(s.armed());
  EXPECT_FALSE(s.MouseMove(100, 100));  // released before moving

  s.setFileName("");
  s.MouseDown(0, 0);
  EXPECT_FALSE(s.MouseMove(100, 100));  // nothing to offer
  EXPECT_TRUE(s.armed());
  EXPECT_EQ(loop.calls, 0);
}

TEST(DragSource, QueryContinueDragDecides) {
  struct Case {
    bool escape;
    std::uint32_t keys;
    HRESULT result;
    bool armedAfter;
    bool beforeDrop;
  };
  const Case cases[] = {
      {true, MK_LBUTTON, DRAGDROP_S_CANCEL, false, false},
      {false, MK_LBUTTON | MK_RBUTTON, DRAGDROP_S_CANCEL, false, false},
      {false, MK_RBUTTON, DRAGDROP_S_CANCEL, false, false},
      {true, 0, DRAGDROP_S_CANCEL, false, false},
      {false, MK_LBUTTON, S_OK, true, false},
      {false, 0, DRAGDROP_S_DROP, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.escape << "/" << c.keys);
    DragSource s;
    s.setFileName("/a b.jpg");
    std::string notified;
    s.setOnBeforeDrop([&](DragSource& sender, const std::string& name) {
      EXPECT_EQ(&sender, &s);
      notified = name;
    });
    s.MouseDown(1, 1);
    EXPECT_EQ(s.QueryContinueDrag(c.escape, c.keys), c.result);
    EXPECT_EQ(s.armed(), c.armedAfter);
    EXPECT_EQ(notified, c.beforeDrop ? "/a b.jpg" : "");
    EXPECT_EQ(s.GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
  }
}

TEST(DragSource, DataObjectLivesOnlyAsLongAsTheDragHoldsIt) {
  const int before = TDataObject::liveCount();
  FakeDragLoop loop;
  int aliveDuring = 0;
  loop.during = [&](IDropSource* src) {
    aliveDuring = TDataObject::liveCount() - before;
    EXPECT_EQ(src->QueryContinueDrag(false, MK_LBUTTON), S_OK);
    EXPECT_EQ(src->QueryContinueDrag(false, 0), DRAGDROP_S_DROP);
  };
  DragSource s(loop.fn());
  s.setFileName("/x.png");
  s.MouseDown(10, 10);
  EXPECT_TRUE(s.MouseMove(10, 16));
  EXPECT_EQ(aliveDuring, 1);
  EXPECT_EQ(TDataObject::liveCount(), before);
  EXPECT_FALSE(s.armed());  // idle again after the drop
}

TEST(DragSource, AFailedDragStaysArmedAndRetriesOnTheNextMove) {
  FakeDragLoop loop;
  loop.result = E_UNEXPECTED;  // fails before asking QueryContinueDrag
  DragSource s(loop.fn());
  s.setFileName("/x.jpg");
  s.MouseDown(0, 0);
  EXPECT_TRUE(s.MouseMove(6, 0));
  EXPECT_TRUE(s.armed());
  EXPECT_FALSE(s.MouseMove(3, 3));  // back inside the threshold
  EXPECT_TRUE(s.MouseMove(0, 9));
  EXPECT_EQ(loop.calls, 2);
  s.MouseUp();
  EXPECT_FALSE(s.MouseMove(20, 20));
  EXPECT_EQ(loop.calls, 2);
}

TEST(DragSource, CancelledDragDropsNothing) {
  FakeDragLoop loop;
  bool dropped = false;
  loop.during = [&](IDropSource* src) {
    EXPECT_EQ(src->QueryContinueDrag(true, MK_LBUTTON), DRAGDROP_S_CANCEL);
  };
  DragSource s(loop.fn());
  s.setOnBeforeDrop([&](DragSource&, const std::string&) { dropped = true; });
  s.setFileName("/x.jpg");
  s.MouseDown(0, 0);
  s.MouseMove(0, 5);
  EXPECT_FALSE(dropped);
  EXPECT_FALSE(s.armed());
}

TEST(DragSource, IsNotReferenceCounted) {
  DragSource s;
  EXPECT_EQ(s.AddRef(), 1u);
  EXPECT_EQ(s.Release(), 1u);
  EXPECT_EQ(s.Release(), 1u);
  void* out = nullptr;
  EXPECT_EQ(s.QueryInterface(Iid::DropSource, &out), S_OK);
  EXPECT_EQ(out, static_cast<IDropSource*>(&s));
  EXPECT_EQ(s.QueryInterface(Iid::DataObject, &out), E_NOINTERFACE);
}

}  // namespace
}  // namespace zol
