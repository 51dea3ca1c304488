#pragma once
// The settings window's radio groups.

#include <QGroupBox>
#include <QStringList>
#include <vector>

class QButtonGroup;
class QRadioButton;

namespace zol {

// A radio group with one column of items. Assigning an index brings it into range: below -1
// selects nothing, past the end selects the last item.
class RadioGroup : public QGroupBox {
 public:
  RadioGroup(const QString& caption, const QStringList& items, QWidget* parent);
  int itemIndex() const;
  void setItemIndex(int index);
  int count() const { return static_cast<int>(buttons_.size()); }
  QRadioButton* item(int i) const { return buttons_.at(static_cast<std::size_t>(i)); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QButtonGroup* group_;
  std::vector<QRadioButton*> buttons_;
};

}  // namespace zol
