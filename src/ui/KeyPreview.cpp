#include "ui/KeyPreview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

TKeyPreview::TKeyPreview(QWidget *window, std::function<void(QKeyEvent *)> handler)
    : QObject(window), FWindow(window), FHandler(std::move(handler))
{
    qApp->installEventFilter(this);
}

TKeyPreview::~TKeyPreview()
{
    qApp->removeEventFilter(this);
}

bool TKeyPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    // A key travels up from the focused part to its parents; it is looked at
    // once, where it starts.
    QWidget *focus = QApplication::focusWidget();
    const bool start =
        (focus && focus->window() == FWindow) ? watched == focus : watched == FWindow;
    if (start)
        FHandler(static_cast<QKeyEvent *>(event));
    return false;
}
