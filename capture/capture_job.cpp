#include "capture/capture_job.h"

#include <exception>
#include <optional>

#include "app/hotkey_table.h"

namespace zol {

CaptureJob::CaptureJob(const CaptureSettings& settings, CaptureServices services)
    : settings_(settings), services_(std::move(services)) {}

void CaptureJob::run(int hotkeyId) {
  if (hotkeyId != kHotkeyDesktop && hotkeyId != kHotkeyActiveWindow) return;
  if (nowprinting_ || reportingError_) return;
  nowprinting_ = true;
  std::string error;
  bool failed = false;
  try {
    capture(hotkeyId);
  } catch (const std::exception& e) {
    failed = true;
    error = e.what();
  } catch (...) {
    failed = true;
    error = "不明なエラーが発生しました。";
  }
  // Closing steps on every path; the error box comes after them, as an unhandled error
  // reaches the application only once the job has unwound.
  nowprinting_ = false;
  if (failed) {
    services_.preview.hide();
    // The error box runs its own event loop; a held key's auto-repeat would otherwise stack
    // one box per repeat inside it. Presses are dropped until the box is closed.
    if (services_.reportError) {
      reportingError_ = true;
      try {
        services_.reportError(error);
      } catch (...) {
        reportingError_ = false;
        throw;
      }
      reportingError_ = false;
    }
  }
}

void CaptureJob::capture(int hotkeyId) {
  std::optional<Rect> region;
  if (hotkeyId == kHotkeyActiveWindow) {
    region = services_.screen.activeWindowFrame();
    // No active window, or a frame without area: the whole desktop instead.
    if (region && (region->width() <= 0 || region->height() <= 0)) region.reset();
  }
  if (!region) region = services_.screen.desktopRect();
  if (!region || region->width() <= 0 || region->height() <= 0) return;  // no screen to read

  Bitmap24 picture(region->width(), region->height());  // white
  if (!services_.screen.copy(*region, picture)) return;
  if (settings_.sreverse) picture.invert();

  if (!settings_.sclip) services_.clipboard.setImage(picture);
  services_.preview.setPicture(picture);

  const std::string name = captureName(services_.clock.now());
  const OutputStage& stage = settings_.printfile == 1 ? services_.fileOutput : services_.printOutput;
  if (stage) stage(picture, name);
}

}  // namespace zol
