#pragma once
// The preview window F_Pre: the capture and the path of the file being written, shown while an
// output stage works.

#include <QImage>
#include <QWidget>

#include "capture/preview.h"

class QLabel;

namespace zol {

class TF_Pre : public QWidget, public Preview {
  Q_OBJECT
 public:
  explicit TF_Pre(QWidget* parent = nullptr);

  void setPicture(const Bitmap24& capture) override;
  void setPathLine(const std::string& text) override;
  void show() override;
  void bringToFront() override;
  void hide() override;

  QLabel* Image1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* L_SaveFilePath = nullptr;

  // The picture as the window shows it (after scaling).
  QImage shownPicture() const { return shown_; }

 private:
  QImage shown_;
};

// The 24-bit capture as a QImage (deep copy).
QImage toQImage(const Bitmap24& picture);

// Handles pending events, waits 100 ms, raises and activates `myhandle`, keeps it above all
// windows for a moment and then only above normal ones (painting, each time, what waits to
// be painted), handles events again and waits 300 ms. The waits keep the event loop running.
void SetTopMost(QWidget* myhandle);

// Waits `ms` milliseconds while the event loop keeps running.
void pauseWithEvents(int ms);

}  // namespace zol
