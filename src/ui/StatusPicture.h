// StatusPicture: a 17 x 17 picture of the settings window (online or
// offline) that acts on a click, as a picture control does: the click counts
// when the left button is released over it.
//
// Owner: its parent window. Thread: the main thread.
#pragma once

#include <QLabel>

#include <functional>

namespace kestrava {

class StatusPicture final : public QLabel {
 public:
  StatusPicture(const QPixmap& picture, QWidget* parent);

  std::function<void()> OnClick;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace kestrava
