#pragma once
// TDDImage: a thumbnail of the viewer's strip. It shows its picture fitted into its cell at
// the top-left corner (aspect kept), reports a click, and drags its file out as a copy: a
// move of 5 pixels with a button held starts a QDrag whose data renders text/uri-list from
// the file data object on every request. Escape or the right button cancels the drag.

#include <QMimeData>
#include <QPointer>
#include <QWidget>
#include <string>

#include "viewer/drag_source.h"
#include "viewer/file_data_object.h"
#include "viewer/picture_loader_qt.h"

namespace zol {

class TDDImage : public QWidget {
  Q_OBJECT

 public:
  explicit TDDImage(QWidget* parent);
  ~TDDImage() override;

  // The file a drag offers; empty disables dragging.
  const std::string& FileName() const { return drag_.FileName(); }
  void setFileName(const std::string& path) { drag_.setFileName(path); }
  // The full path: the tooltip, the status tip (hint) and what the click handler shows.
  const std::string& hint() const { return hint_; }
  void setHint(const std::string& path);

  void setPicture(ThumbnailPicture picture);
  // Starts a GIF's animation; nothing for a still picture.
  void startAnimation();
  bool isAnimated() const;
  // The size of the picture as held and the size it is drawn at.
  QSize pictureSize() const { return picture_.size(); }
  QSize drawnSize() const;
  QImage currentImage() const;

  DragSource& dragSource() { return drag_; }
  // Replaces the platform drag loop (tests).
  void setDoDragDrop(DragSource::DoDragDropFn fn) { drag_.setDoDragDrop(std::move(fn)); }

 signals:
  void clicked(zol::TDDImage* sender);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  DragSource drag_;
  std::string hint_;
  ThumbnailPicture picture_;
  bool dragged_ = false;  // the current press turned into a drag: no click on release
};

// Drag data for a file data object: text/uri-list rendered afresh from its CF_HDROP block
// whenever a drop target asks. Holds one reference on the data object.
class FileDragMimeData : public QMimeData {
  Q_OBJECT

 public:
  explicit FileDragMimeData(ole::IDataObject* data);
  ~FileDragMimeData() override;
  QStringList formats() const override;
  bool hasFormat(const QString& mimeType) const override;
  int renderCount() const { return renders_; }

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

 private:
  ole::ComPtr<ole::IDataObject> data_;
  mutable int renders_ = 0;
};

// The platform drag loop for a source widget: QDrag::exec with the copy action only.
DragSource::DoDragDropFn qtDoDragDrop(QWidget* source);

}  // namespace zol
