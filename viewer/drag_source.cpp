#include "viewer/drag_source.h"

#include <cstdlib>

namespace zol {

using namespace ole;

void DragSource::MouseDown(int x, int y) {
  FDragStartPos = {x, y};
  FDragFlag = true;
}

bool DragSource::MouseMove(int x, int y) {
  if (!FDragFlag || FFileName.empty()) return false;
  if (std::abs(static_cast<long long>(x) - FDragStartPos.x) < kDragThreshold &&
      std::abs(static_cast<long long>(y) - FDragStartPos.y) < kDragThreshold)
    return false;
  if (!doDragDrop_) return false;
  // The data object keeps its own copy of the list; the reference held here only spans the
  // call, the drag loop takes and releases its own.
  ComPtr<IDataObject> data(new TFileDataObject({FFileName}));
  std::uint32_t effect = DROPEFFECT_NONE;
  doDragDrop_(data.get(), this, DROPEFFECT_COPY, &effect);
  return true;
}

void DragSource::MouseUp() { FDragFlag = false; }

HRESULT DragSource::QueryContinueDrag(bool escapePressed, std::uint32_t keyState) {
  if (escapePressed || (keyState & MK_RBUTTON) != 0) {
    FDragFlag = false;
    return DRAGDROP_S_CANCEL;
  }
  if ((keyState & MK_LBUTTON) != 0) return S_OK;
  if (FOnBeforeDrop) FOnBeforeDrop(*this, FFileName);
  FDragFlag = false;
  return DRAGDROP_S_DROP;
}

HRESULT DragSource::GiveFeedback(std::uint32_t) { return DRAGDROP_S_USEDEFAULTCURSORS; }

HRESULT DragSource::QueryInterface(Iid iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid != Iid::Unknown && iid != Iid::DropSource) return E_NOINTERFACE;
  *out = static_cast<IDropSource*>(this);
  return S_OK;
}

}  // namespace zol
