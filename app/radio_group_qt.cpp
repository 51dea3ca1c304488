/*
 * Builds a captioned box of radio buttons whose ids in group_ equal their positions in buttons_,
 * so the checked id is the item index and -1 means nothing is selected.
 */
#include "app/radio_group_qt.h"

#include <QButtonGroup>
#include <QRadioButton>

#include "app/radio_index.h"

namespace zol {

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)) {
  for (int i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(items[i], this);
    group_->addButton(b, i);
    buttons_.push_back(b);
  }
  // With no items, 0 counts as past the end and becomes -1, so the clearing branch runs and
  // buttons_[0] is not touched.
  setItemIndex(0);
}

int RadioGroup::itemIndex() const { return group_->checkedId(); }

void RadioGroup::setItemIndex(int index) {
  const int i = radioIndexInRange(index, count());
  if (i < 0) {
    // An exclusive group cannot be emptied directly.
    group_->setExclusive(false);
    for (QRadioButton* b : buttons_) b->setChecked(false);
    group_->setExclusive(true);
    return;
  }
  buttons_[static_cast<std::size_t>(i)]->setChecked(true);
}

void RadioGroup::resizeEvent(QResizeEvent* event) {
  QGroupBox::resizeEvent(event);
  // Items share the space below the caption evenly, one column.
  const int top = 16, bottom = 4;
  const int n = count();
  if (n == 0) return;
  // The division drops the remainder: at height 115 with six items, 95 / 6 gives 15 pixels each
  // and leaves 5 over.
  const int itemHeight = (height() - top - bottom) / n;
  for (int i = 0; i < n; ++i)
    buttons_[static_cast<std::size_t>(i)]->setGeometry(8, top + i * itemHeight, width() - 16,
                                                       itemHeight);
}

}  // namespace zol
