/*
 * Keeps the picture fitted and centred, and takes the background from the palette again after each
 * palette change.
 */
#include "view/PreviewView.h"

#include <QEvent>
#include <QPalette>

TPreviewView::TPreviewView(QWidget *parent) : TPictureView(parent)
{
    SetAutoFit(true);
    SetCenter(true);
    SetZoomFilter(rfLanczos3);
    TakeWindowColour();
}

void TPreviewView::changeEvent(QEvent *event)
{
    TPictureView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        TakeWindowColour();
}

QSize TPreviewView::DecodeAreaSize() const
{
    return ClientDeviceSize();
}

void TPreviewView::TakeWindowColour()
{
    // QRgb holds alpha in its top byte; the mask leaves 0xRRGGBB.
    SetBackground(palette().color(QPalette::Window).rgb() & 0xFFFFFF);
}
