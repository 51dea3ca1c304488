// Opening the image viewer on the save folder, from the button or the tray menu.

#include <QAction>
#include <QPushButton>

#include "app/main_window.h"
#include "viewer/image_viewer_window.h"

namespace zol {

void TF_ZolScreenShotMain::B_PreviewClick() {
  // A fresh viewer on the save folder each time; both entries stay disabled while it is open.
  B_Preview->setEnabled(false);
  MN_Preview->setEnabled(false);
  auto* viewer = new TF_ImageViewer(this);
  viewer->ImgPath = folders_.saveFolder;
  viewer_ = viewer;
  viewer->exec();  // returns once the viewer is closed and its folder scan has ended
  viewer_ = nullptr;
  delete viewer;
  B_Preview->setEnabled(true);
  MN_Preview->setEnabled(true);
}

void TF_ZolScreenShotMain::MN_PreviewClick() { B_PreviewClick(); }

}  // namespace zol
