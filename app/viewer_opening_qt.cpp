// Opening the image viewer on the save folder, from the button or the tray menu.

#include <QAction>
#include <QPushButton>
#include <QTimer>
#include <utility>

#include "app/main_window.h"
#include "platform/windows/activation_qt.h"
#include "viewer/image_viewer_window.h"

namespace zol {

void TF_ZolScreenShotMain::B_PreviewClick() { openViewer({}); }

// From the tray, the click's activation token brings the viewer to the front on Wayland.
void TF_ZolScreenShotMain::MN_PreviewClick() { openViewer(services_.tray.takeActivationToken()); }

void TF_ZolScreenShotMain::openViewer(const std::string& token) {
  // Asked for while a capture job runs (the tray menu and other programs' requests are served
  // in the event loops of its waits and of its error box), the viewer opens once the job has
  // ended. Its modal loop, run inside the job's, would keep the job from ending until the
  // viewer was closed: the error box, though closed, and the dropping of presses with it.
  if (job_->busy()) {
    viewerAsked_ = true;
    viewerAskedToken_ = token;
    return;
  }
  // A fresh viewer on the save folder each time; both entries stay disabled while it is open.
  B_Preview->setEnabled(false);
  MN_Preview->setEnabled(false);
  auto* viewer = new TF_ImageViewer(this);
  viewer->ImgPath = folders_.saveFolder;
  viewer_ = viewer;
  // The modal dialog is shown by exec(); the token goes with its first activation, once the
  // dialog's own event loop runs.
  if (!token.empty())
    QMetaObject::invokeMethod(
        viewer, [viewer, token] { activateWithToken(viewer, token); }, Qt::QueuedConnection);
  viewer->exec();  // returns once the viewer is closed and its folder scan has ended
  viewer_ = nullptr;
  delete viewer;
  B_Preview->setEnabled(true);
  MN_Preview->setEnabled(true);
}

void TF_ZolScreenShotMain::openAskedViewer() {
  if (!viewerAsked_ || job_->busy()) return;
  viewerAsked_ = false;
  // From the event loop, not from inside the job's caller.
  QTimer::singleShot(0, this, [this, token = std::exchange(viewerAskedToken_, std::string())] {
    if (!viewer_) openViewer(token);
  });
}

}  // namespace zol
