#pragma once
// TF_ImageViewer: the modal image viewer over one folder. A strip of draggable thumbnails on
// the left is filled by a stoppable scan that keeps the window responsive; a click shows the
// picture at full size on the right, where a dragged rectangle is copied to the clipboard.

#include <QDialog>
#include <QImage>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "viewer/folder_scan.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QStatusBar;
class QTimer;

namespace zol {

class TDDImage;

// The picture pane's image: the picture unscaled at its top-left corner, and the dotted
// outline of a selection painted over it (never into the picture itself).
class TImageMain : public QWidget {
  Q_OBJECT

 public:
  explicit TImageMain(QWidget* parent);
  const QImage& picture() const { return picture_; }
  bool hasPicture() const { return !picture_.isNull(); }
  void setPicture(const QImage& picture);
  // The outline to show; an empty rectangle shows none.
  void setOutline(const Rect& r);

 signals:
  void mouseDown(Qt::MouseButton button, int x, int y);
  void mouseMove(int x, int y);
  void mouseUp(Qt::MouseButton button, int x, int y);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QImage picture_;
  Rect outline_;
};

class TF_ImageViewer : public QDialog, private FolderScan::Host {
  Q_OBJECT

 public:
  explicit TF_ImageViewer(QWidget* owner = nullptr);
  ~TF_ImageViewer() override;

  // Folder to list; set by the opener before the start timer fires. A trailing "/" is optional.
  std::string ImgPath;
  // Thumbnails placed so far by the running scan; 0 whenever no scan runs.
  int ImgCounter() const { return scan_.ImgCounter(); }
  // Scan state: 0 idle, 1 scanning, 2 stop requested.
  int searching() const { return scan_.state(); }

  // Scans ImgPath into an emptied strip when idle; asks a running scan to stop otherwise.
  void ShowPrev();
  // Holds back new scans (counted: each hold is let go once). A scan runs the window's events
  // from inside itself, so an event loop it was started in cannot end before it does: the
  // owner holds scans while a capture runs its own loops (the preview's pauses, the desktop's
  // answer, the error box). A scan asked for meanwhile starts once the last hold is let go.
  void holdScans(bool hold);
  // Shows a picture file in the pane (the path as the file system spells it).
  void MyShowPicture(const std::string& filename);
  // The thumbnails in the order they were made.
  std::vector<TDDImage*> thumbnails() const;
  // The file shown in the pane; empty before the first.
  const std::string& shownFile() const { return shownFile_; }
  QString statusText() const;

  // How an error while showing a chosen picture is reported (default: the error box).
  std::function<void(const std::string& message)> errorReport;

  // The window's elements, named as in its layout.
  QWidget* TPanel1 = nullptr;
  QPushButton* B_RePreview = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QWidget* Panel2 = nullptr;
  QScrollArea* SB_Imgs = nullptr;
  QScrollArea* dap = nullptr;
  TImageMain* ImageMain = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QTimer* Timer_OnCreate = nullptr;
  QTimer* Timer_StatusClear = nullptr;

  void ImgClick(TDDImage* sender);
  void ImageMainMouseDown(Qt::MouseButton button, int x, int y);
  void ImageMainMouseMove(int x, int y);
  void ImageMainMouseUp(Qt::MouseButton button, int x, int y);
  void Timer_OnCreateTimer();
  void Timer_StatusClearTimer();
  void B_RePreviewClick();

 protected:
  // FormClose: a running scan is asked to stop before the window closes.
  void done(int result) override;
  // Hints (status tips) of the thumbnails go on to the owner window, whose hint handler puts
  // them in its status bar like every hint of the program.
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // The window's screen is watched from its first showing on.
  void showEvent(QShowEvent* event) override;

 private:
  void clearPrev() override;
  FolderScan::Decoder decoder() override;
  bool placeThumbnail(const ScanEntry& entry, std::unique_ptr<FolderScan::Decoded> picture,
                      int index) override;
  bool processEvents(bool wait) override;
  void wake() override;
  void setBusyCursor(bool busy) override;
  void ClearPrev() { clearPrev(); }
  // On a screen of another scale than the strip's thumbnails were made for, they are made
  // again (as by the refresh button); a running scan is stopped and started anew.
  void rescaleStrip();

  FolderScan scan_{*this};
  QWidget* strip_ = nullptr;  // the scrolled content of SB_Imgs
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  int busyCursors_ = 0;
  std::string shownFile_;  // ImageMain's hint: the record of what is shown
  double stripScale_ = 0;  // the device pixel ratio the last scan's thumbnails were made for
  bool rescan_ = false;    // scan again once the running scan has stopped
  bool screenWatched_ = false;
  Point mp1, mp2;
  bool isMouseDrag = false;

  int scanHolds_ = 0;         // see holdScans
  bool scanWaiting_ = false;  // a scan was asked for while held
};

}  // namespace zol
