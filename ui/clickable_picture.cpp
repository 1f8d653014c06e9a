/*
 * A label that shows a pointing-hand cursor and emits clicked when the left button is released
 * over it.
 */
#include "ui/clickable_picture.h"

#include <QMouseEvent>

ClickablePicture::ClickablePicture(QWidget *parent)
    : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAlignment(Qt::AlignCenter);
}

void ClickablePicture::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the label, after dragging away, emits nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}
