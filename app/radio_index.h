#pragma once
// The rule of the settings window's radio groups for an assigned index.

namespace zol {

// The index a radio group with `itemCount` items shows after being assigned `index`:
// below -1 becomes -1 (nothing selected), at or above itemCount becomes the last item.
inline int radioIndexInRange(int index, int itemCount) {
  if (index < -1) return -1;
  if (index >= itemCount) return itemCount - 1;
  return index;
}

}  // namespace zol
