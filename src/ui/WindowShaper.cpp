#include "ui/WindowShaper.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>

TWindowShaper::TWindowShaper(QWidget *window, const QImage &mask, QColor keyColour)
    : QObject(window), FWindow(window)
{
    const QImage opaque = mask.convertToFormat(QImage::Format_RGB32);
    // The mask marks the key colour; turned into a bitmap, the marked pixels
    // come out clear, so the region is everything but the key colour.
    const QImage outside = opaque.createMaskFromColor(keyColour.rgb(), Qt::MaskInColor);
    FOutline = QRegion(QBitmap::fromImage(outside));
    // Where the desktop composes windows (every Wayland compositor, X11 with
    // a compositing manager, XWayland), the window's shape is its
    // transparent pixels: the region given to setMask only decides where
    // the mouse reaches the window. Where nothing composes, the X shape
    // extension cuts the window to the same region.
    QImage face = opaque.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < face.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(face.scanLine(y));
        const auto *key = reinterpret_cast<const QRgb *>(opaque.constScanLine(y));
        for (int x = 0; x < face.width(); ++x)
            if ((key[x] & 0xFFFFFF) == (keyColour.rgb() & 0xFFFFFF))
                row[x] = 0;
    }
    FFace = QPixmap::fromImage(face);
    window->setAttribute(Qt::WA_TranslucentBackground);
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
