#include "capture/capture_job.h"

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "base/buffer_pool.h"
#include "base/step_log.h"
#include "capture/hotkey_id.h"
#include "capture/last_region.h"
#include "capture/region.h"
#include "platform/screen/screen_math.h"

namespace zol {

CaptureJob::CaptureJob(const CaptureSettings& settings, CaptureServices services)
    : settings_(settings), services_(std::move(services)) {}

void CaptureJob::run(int hotkeyId) {
  if (hotkeyId != kHotkeyDesktop && hotkeyId != kHotkeyActiveWindow && hotkeyId != kHotkeyRegion &&
      hotkeyId != kHotkeyLastRegion)
    return;
  if (nowprinting_ || reportingError_) return;
  nowprinting_ = true;
  markStep("job-start");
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
  markStep("job-end");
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
  // The settings say whether the capture becomes a file, and which (fileFormat); printfile
  // other than 1 prints it.
  const std::optional<FileFormat> file = fileFormat(settings_, services_.fileWriters);
  const bool toFile = file && services_.fileOutput;
  if (hotkeyId == kHotkeyRegion || hotkeyId == kHotkeyLastRegion) {
    std::optional<ScreenGrab> grab = region(hotkeyId == kHotkeyLastRegion);
    if (!grab) return;
    // No early show: the preview comes after the user's selection, never over the overlay.
    if (toFile) services_.preview.show();
    output(std::move(*grab), file, toFile);
    return;
  }
  // A capture that becomes a file shows the preview here, its only show, as soon as the
  // screen's pixels are read: shown then, it is mapped by the window manager (a few
  // milliseconds of round trips there) while the pixels are converted, put on the clipboard and
  // scaled for it, and the file named. Nothing is painted before the event loop runs again,
  // when picture and path are set. Print output shows it itself, once the printer is set.
  bool shown = false;
  const std::function<void()> showPreview = [&] {
    services_.preview.show();
    shown = true;
  };
  std::optional<ScreenGrab> grab = services_.screen.grab(
      hotkeyId == kHotkeyActiveWindow ? CaptureTarget::ActiveWindow : CaptureTarget::Desktop,
      toFile ? showPreview : std::function<void()>());
  if (!grab || grab->picture.empty()) {  // no screen to read
    if (shown) services_.preview.hide();
    return;
  }
  markStep("screen-copied");
  output(std::move(*grab), file, toFile);
}

std::optional<ScreenGrab> CaptureJob::region(bool again) {
  if (!again && !services_.regionPicker) throw std::runtime_error(kRegionUnavailableText);
  std::optional<ScreenGrab> desktop = services_.screen.grab(CaptureTarget::Desktop, {});
  if (!desktop || desktop->picture.empty()) return std::nullopt;  // no screen to read
  markStep("screen-copied");
  const std::vector<ScreenOutput> outputs = outputsOf(*desktop);
  // The last region where it still lies on the outputs of the moment; the picker otherwise.
  std::optional<Rect> selection;
  if (again && services_.lastRegion) {
    selection = services_.lastRegion();
    if (selection && !fitsOutputs(*selection, outputs)) selection.reset();
    if (selection) markStep("region-repeated");
  }
  const bool picked = !selection;
  if (picked) {
    if (!services_.regionPicker) throw std::runtime_error(kRegionUnavailableText);
    selection = services_.regionPicker->pick(*desktop);
    markStep("region-picked");
    if (!selection) return std::nullopt;  // cancelled
  }
  const std::vector<Rect> parts = regionParts(*selection, outputs);
  ScreenGrab cut{cutRegion(desktop->picture, parts, &captureBufferPool()), Rect{}};
  if (cut.picture.empty()) return std::nullopt;
  if (picked && services_.keepRegion) services_.keepRegion(*selection);
  // What came from the screen: the parts, where the desktop picture held screen pixels.
  std::vector<Rect> copied;
  for (const Rect& p : parts)
    if (const auto c = intersect(p, desktop->copied)) copied.push_back(*c);
  const Rect bounds = partsBounds(parts);
  const Rect c = partsBounds(copied);
  if (c.width() > 0 && c.height() > 0)
    cut.copied = Rect{c.left - bounds.left, c.top - bounds.top, c.right - bounds.left,
                      c.bottom - bounds.top};
  return cut;
}

void CaptureJob::output(ScreenGrab grab, const std::optional<FileFormat>& file, bool toFile) {
  // Shared with the clipboard, which keeps this very picture (a copy would cost a second
  // capture-sized block, fresh pages after an idle spell); nothing changes it once it is there.
  const auto shared = std::make_shared<Bitmap24>(std::move(grab.picture));
  Bitmap24& picture = *shared;
  // Only what came from the screen is inverted.
  if (settings_.sreverse)
    picture.invert(grab.copied.left, grab.copied.top, grab.copied.right, grab.copied.bottom);

  if (!settings_.sclip) services_.clipboard.setImage(shared);
  markStep("clipboard");
  services_.preview.setPicture(picture);
  markStep("preview-picture");

  const std::string name = captureName(services_.clock.now());
  if (toFile)
    services_.fileOutput(picture, name, *file);
  else if (settings_.printfile != 1 && services_.printOutput)
    services_.printOutput(picture, name);
}

}  // namespace zol
