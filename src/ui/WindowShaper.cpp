#include "ui/WindowShaper.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>

TWindowShaper::TWindowShaper(QWidget *window, const QImage &mask, QColor keyColour)
    : QObject(window), FWindow(window)
{
    const QImage face = mask.convertToFormat(QImage::Format_RGB32);
    FFace = QPixmap::fromImage(face);
    // The mask marks the key colour; turned into a bitmap, the marked pixels
    // come out clear, so the region is everything but the key colour.
    FOutline =
        QRegion(QBitmap::fromImage(face.createMaskFromColor(keyColour.rgb(), Qt::MaskInColor)));
    window->setMask(FOutline);
    window->installEventFilter(this);
}

bool TWindowShaper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != FWindow)
        return false;
    switch (event->type()) {
    case QEvent::Paint: {
        QPainter painter(FWindow);
        painter.drawPixmap(0, 0, FFace);
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // The window manager moves the window where it can (Wayland needs
        // that); elsewhere the window follows the mouse itself.
        if (FWindow->windowHandle() && FWindow->windowHandle()->startSystemMove())
            return true;
        FDragging = true;
        FDragOffset = mouse->globalPosition().toPoint() - FWindow->frameGeometry().topLeft();
        return true;
    }
    case QEvent::MouseMove:
        if (FDragging) {
            FWindow->move(static_cast<QMouseEvent *>(event)->globalPosition().toPoint() -
                          FDragOffset);
            return true;
        }
        return false;
    case QEvent::MouseButtonRelease:
        if (FDragging && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            FDragging = false;
            return true;
        }
        return false;
    default:
        return false;
    }
}
