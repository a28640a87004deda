/*
 * A label showing its pixmap scaled to its size; it accepts presses, and calls OnClick, when set,
 * on a left release inside it.
 */
#include "ui/StatusPicture.h"

#include <QMouseEvent>

namespace kestrava {

StatusPicture::StatusPicture(const QPixmap& picture, QWidget* parent) : QLabel(parent) {
  setPixmap(picture);
  setScaledContents(true);
}

void StatusPicture::mousePressEvent(QMouseEvent* event) { event->accept(); }

void StatusPicture::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  if (OnClick) OnClick();
}

}  // namespace kestrava
