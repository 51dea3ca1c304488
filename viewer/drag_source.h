#pragma once
// The drag-source behaviour of a thumbnail: a press arms it, a move of 5 pixels or more
// horizontally or vertically from the press point starts a copy-only drag of its file, and
// during the drag the key and button state decide between going on, dropping and cancelling.
// The window layer feeds it mouse events and supplies the platform's drag loop.

#include <cstdint>
#include <functional>
#include <string>

#include "base/geometry.h"
#include "viewer/file_data_object.h"

namespace zol {

namespace ole {

constexpr std::uint32_t DROPEFFECT_NONE = 0;
constexpr std::uint32_t DROPEFFECT_COPY = 1;
constexpr std::uint32_t MK_LBUTTON = 1;
constexpr std::uint32_t MK_RBUTTON = 2;
constexpr HRESULT DRAGDROP_S_DROP = 0x00040100;
constexpr HRESULT DRAGDROP_S_CANCEL = 0x00040101;
constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102;

class IDropSource : public IUnknown {
 public:
  virtual HRESULT QueryContinueDrag(bool escapePressed, std::uint32_t keyState) = 0;
  virtual HRESULT GiveFeedback(std::uint32_t effect) = 0;

 protected:
  ~IDropSource() = default;
};

}  // namespace ole

class DragSource : public ole::IDropSource {
 public:
  static constexpr int kDragThreshold = 5;

  // Runs a drag to its end on the calling thread (the platform's drag loop). The data object
  // arrives with no reference held for the loop: it takes and releases its own.
  using DoDragDropFn = std::function<ole::HRESULT(ole::IDataObject* data, ole::IDropSource* source,
                                                  std::uint32_t okEffects, std::uint32_t* effect)>;
  using BeforeDropFn = std::function<void(DragSource& sender, const std::string& fileName)>;

  explicit DragSource(DoDragDropFn doDragDrop = {}) : doDragDrop_(std::move(doDragDrop)) {}

  const std::string& FileName() const { return FFileName; }
  void setFileName(const std::string& name) { FFileName = name; }
  void setOnBeforeDrop(BeforeDropFn fn) { FOnBeforeDrop = std::move(fn); }
  void setDoDragDrop(DoDragDropFn fn) { doDragDrop_ = std::move(fn); }

  // Mouse events in the control's coordinates; any button.
  void MouseDown(int x, int y);
  // True when this move started (and has now finished) a drag.
  bool MouseMove(int x, int y);
  void MouseUp();

  ole::HRESULT QueryContinueDrag(bool escapePressed, std::uint32_t keyState) override;
  ole::HRESULT GiveFeedback(std::uint32_t effect) override;

  // The control is not reference-counted: its owner destroys it.
  ole::HRESULT QueryInterface(ole::Iid iid, void** out) override;
  std::uint32_t AddRef() override { return 1; }
  std::uint32_t Release() override { return 1; }

  bool armed() const { return FDragFlag; }
  Point dragStartPos() const { return FDragStartPos; }

 private:
  bool FDragFlag = false;
  Point FDragStartPos;
  std::string FFileName;
  BeforeDropFn FOnBeforeDrop;
  DoDragDropFn doDragDrop_;
};

}  // namespace zol
