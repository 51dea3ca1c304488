#pragma once
// The capture job run for each hotkey press: the screen's grab (the picture made white outside
// the screen), inversion, clipboard, the preview shown (for a file that is written), preview
// picture, capture name, then file or print output.

#include <functional>
#include <string>

#include "base/bitmap24.h"
#include "capture/capture_name.h"
#include "capture/capture_settings.h"
#include "capture/file_output.h"
#include "capture/preview.h"
#include "capture/region_picker.h"
#include "platform/clipboard/clipboard.h"
#include "platform/screen/screen.h"

namespace zol {

// An output stage: the capture bitmap and the capture name. Errors are thrown.
using OutputStage = std::function<void(const Bitmap24& capture, const std::string& captureName)>;

// The file stage: the capture, its name and the file it becomes (fileFormat). Errors are thrown.
using FileStage = std::function<void(const Bitmap24& capture, const std::string& captureName,
                                     const FileFormat& format)>;

struct CaptureServices {
  Screen& screen;
  Clipboard& clipboard;
  Preview& preview;
  const Clock& clock;
  FileWriters fileWriters;                                      // how each file kind is made
  FileStage fileOutput;                                         // a capture written to a file
  OutputStage printOutput;                                      // printfile other than 1
  std::function<void(const std::string& message)> reportError;  // the standard error box
  RegionPicker* regionPicker = nullptr;  // the region capture's overlay; none: it is refused
  // The rectangle of the last region capture, as kept (logical desktop coordinates); nothing
  // when none is kept or it is garbage.
  std::function<std::optional<Rect>()> lastRegion{};
  // Keeps the selection of a region capture that gave a picture, for the next lastRegion.
  std::function<void(const Rect& selection)> keepRegion{};
};

class CaptureJob {
 public:
  // `settings` is read at each job, never copied: changes made by OK apply to the next job.
  CaptureJob(const CaptureSettings& settings, CaptureServices services);

  // Runs one job for hotkey 101 (desktop), 102 (active window), 103 (region: the desktop's
  // picture, then the region picker's selection cut from it, kept by keepRegion) or 104 (the
  // last region: lastRegion's rectangle cut from a fresh desktop picture without the picker,
  // where it lies wholly within the outputs of the moment; a region capture where it does
  // not, or none is kept). Any other id, and any call
  // while a job is running (re-entry from a pumped event loop, the region's overlay among
  // them) or while a job's error box is open, returns at once.
  void run(int hotkeyId);

  // True while any job runs, to its end (a print job as much as a file); the name is the form's.
  bool nowprinting() const { return nowprinting_; }
  // True from a job's start until its error box, if any, is closed: the span in which presses
  // are dropped.
  bool busy() const { return nowprinting_ || reportingError_; }

 private:
  void capture(int hotkeyId);
  // The region's picture: the selection cut from the desktop's; nullopt when cancelled.
  // `again`: the last region's rectangle where it still fits, the picker's otherwise.
  std::optional<ScreenGrab> region(bool again);
  void output(ScreenGrab grab, const std::optional<FileFormat>& file, bool toFile);

  const CaptureSettings& settings_;
  CaptureServices services_;
  bool nowprinting_ = false;
  bool reportingError_ = false;
};

}  // namespace zol
