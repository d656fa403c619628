#pragma once

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPoint>

class QWidget;

// Gives a borderless window its outline and face from a mask picture: every
// pixel in the key colour lies outside the window, all others inside and are
// drawn as the window's face. Dragging the face with the left button moves the
// window.
class TWindowShaper : public QObject
{
    Q_OBJECT
public:
    TWindowShaper(QWidget *window, const QImage &mask, QColor keyColour = QColor(255, 255, 0));

    // The region inside the window, in window coordinates.
    QRegion Outline() const { return FOutline; }
    bool Contains(QPoint point) const { return FOutline.contains(point); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *FWindow;
    QPixmap FFace;
    QRegion FOutline;
    bool FDragging = false;
    QPoint FDragOffset;
};
