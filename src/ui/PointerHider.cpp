#include "ui/PointerHider.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

TPointerHider::TPointerHider(QWidget *window, int restMilliseconds)
    : QObject(window), FWindow(window), FTimer(new QTimer(this))
{
    FTimer->setSingleShot(true);
    FTimer->setInterval(restMilliseconds);
    connect(FTimer, &QTimer::timeout, this, &TPointerHider::Hide);
}

void TPointerHider::SetRestMilliseconds(int milliseconds)
{
    FTimer->setInterval(milliseconds);
}

void TPointerHider::Start()
{
    if (!FRunning) {
        FRunning = true;
        // Moves reach the window's parts only while they track the mouse.
        FWindow->setMouseTracking(true);
        for (QWidget *part : FWindow->findChildren<QWidget *>())
            part->setMouseTracking(true);
        qApp->installEventFilter(this);
    }
    Show();
    FTimer->start();
}

void TPointerHider::Stop()
{
    if (FRunning) {
        FRunning = false;
        qApp->removeEventFilter(this);
    }
    FTimer->stop();
    Show();
}

void TPointerHider::Hide()
{
    if (!FRunning || FHidden)
        return;
    FHidden = true;
    FWindow->setCursor(Qt::BlankCursor);
}

void TPointerHider::Show()
{
    if (!FHidden)
        return;
    FHidden = false;
    FWindow->unsetCursor();
}

bool TPointerHider::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseMove || !watched->isWidgetType() ||
        static_cast<QWidget *>(watched)->window() != FWindow)
        return false;
    // A window that is laid out anew under a resting pointer may send a move
    // to the same place; only a real move counts.
    const QPoint position = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
    if (position == FLastPosition && FHidden)
        return false;
    FLastPosition = position;
    Show();
    FTimer->start();
    return false;
}
