#include <gtest/gtest.h>

#include <QApplication>
#include <QUrl>

#include "tests/gui/viewer_gui_support.h"
#include "viewer/dd_image_qt.h"
#include "viewer/uri_list.h"

namespace zol {
namespace {

using namespace ole;

TEST(ViewerDrag, MimeDataRendersTheUriListAnewOnEachRequest) {
  const std::vector<std::string> paths = {"/shots/a b.JPG", "/shots/#1 100%.jpg",
                                          "/shots/q\"'\n.png", std::string("/shots/\xFF\xFE.bmp"),
                                          "/shots/\xE5\x86\x99.gif"};
  const int before = TDataObject::liveCount();
  {
    auto* mime = new FileDragMimeData(new TFileDataObject(paths));
    EXPECT_EQ(mime->formats(), QStringList{QStringLiteral("text/uri-list")});
    EXPECT_TRUE(mime->hasFormat(QStringLiteral("text/uri-list")));
    EXPECT_FALSE(mime->hasFormat(QStringLiteral("text/plain")));
    const QByteArray first = mime->data(QStringLiteral("text/uri-list"));
    const QByteArray second = mime->data(QStringLiteral("text/uri-list"));
    EXPECT_EQ(mime->renderCount(), 2);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.toStdString(), uriList(paths));
    // A Qt drop target reading URLs gets the same files back.
    const QList<QUrl> urls = mime->urls();
    ASSERT_EQ(urls.size(), static_cast<qsizetype>(paths.size()));
    for (qsizetype i = 0; i < urls.size(); ++i) {
      EXPECT_EQ(pathFromFileUri(urls[i].toEncoded().toStdString()),
                paths[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(TDataObject::liveCount(), before + 1);  // held by the drag data
    delete mime;
  }
  EXPECT_EQ(TDataObject::liveCount(), before);
}

// What Qt's URL readers ask for (QMimeData::urls asks for a list): the files as URLs, made
// by the drag data itself, not left to Qt's conversion of the bytes (which Qt 6.8 and later
// no longer does for a subclass). Raw bytes for everyone else.
TEST(ViewerDrag, UrlReadersAreGivenUrlsAndOthersTheBytes) {
  struct Reader : FileDragMimeData {
    using FileDragMimeData::FileDragMimeData;
    using FileDragMimeData::retrieveData;
  };
  const std::vector<std::string> paths = {"/shots/a b.JPG", "/shots/\xE5\x86\x99.gif",
                                          "/shots/#1 100%.jpg"};
  Reader mime(new TFileDataObject(paths));
  for (const QMetaType asked : {QMetaType(QMetaType::QVariantList), QMetaType(QMetaType::QUrl)}) {
    SCOPED_TRACE(asked.name());
    const QVariant got = mime.retrieveData(QStringLiteral("text/uri-list"), asked);
    ASSERT_EQ(got.metaType().id(), QMetaType::QVariantList) << got.metaType().name();
    const QVariantList urls = got.toList();
    ASSERT_EQ(urls.size(), static_cast<qsizetype>(paths.size()));
    for (qsizetype i = 0; i < urls.size(); ++i) {
      ASSERT_EQ(urls[i].metaType().id(), QMetaType::QUrl);
      EXPECT_EQ(pathFromFileUri(urls[i].toUrl().toEncoded().toStdString()),
                paths[static_cast<std::size_t>(i)]);
    }
  }
  const QVariant bytes =
      mime.retrieveData(QStringLiteral("text/uri-list"), QMetaType(QMetaType::QByteArray));
  ASSERT_EQ(bytes.metaType().id(), QMetaType::QByteArray);
  EXPECT_EQ(bytes.toByteArray().toStdString(), uriList(paths));
}

struct DragRecorder {
  int calls = 0;
  std::vector<std::string> offered;
  std::uint32_t okEffects = 0;
  DragSource::DoDragDropFn fn() {
    return [this](IDataObject* data, IDropSource*, std::uint32_t ok,
                  std::uint32_t* effect) -> HRESULT {
      ++calls;
      okEffects = ok;
      FileDragMimeData mime(data);
      offered.push_back(mime.data(QStringLiteral("text/uri-list")).toStdString());
      *effect = DROPEFFECT_COPY;
      return DRAGDROP_S_DROP;
    };
  }
};

TEST(ViewerDrag, ThumbnailStartsACopyDragAfterFivePixelsAndClicksOtherwise) {
  QWidget parent;
  auto* t = new TDDImage(&parent);
  t->setGeometry(0, 0, 100, 100);
  t->setFileName("/shots/IMG_0001.JPG");
  DragRecorder rec;
  t->setDoDragDrop(rec.fn());
  int clicks = 0;
  QObject::connect(t, &TDDImage::clicked, [&](TDDImage* s) {
    EXPECT_EQ(s, t);
    ++clicks;
  });

  struct Case {
    QPoint to;
    bool drags;
  };
  const Case cases[] = {{{54, 54}, false}, {{46, 46}, false}, {{55, 50}, true}, {{50, 45}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.to.x() << "," << c.to.y());
    const int callsBefore = rec.calls, clicksBefore = clicks;
    fx::press(t, {50, 50});
    fx::moveTo(t, c.to);
    fx::release(t, c.to);
    EXPECT_EQ(rec.calls - callsBefore, c.drags ? 1 : 0);
    EXPECT_EQ(clicks - clicksBefore, c.drags ? 0 : 1);  // a drag is not also a click
  }
  EXPECT_EQ(rec.okEffects, DROPEFFECT_COPY);
  ASSERT_FALSE(rec.offered.empty());
  EXPECT_EQ(rec.offered[0], "file:///shots/IMG_0001.JPG\r\n");

  // Without a file name nothing is ever dragged.
  t->setFileName("");
  fx::press(t, {50, 50});
  fx::moveTo(t, {90, 90});
  fx::release(t, {90, 90});
  EXPECT_EQ(rec.calls, 2);
}

}  // namespace
}  // namespace zol
