/*
 * Builds a fixed-size card from child labels laid over a background that paintEvent draws. The
 * constructor ends with FormCreate, which takes the title from the application's display name, so
 * that name must be set before the form is created. ShowNow then puts the card on the screen
 * without waiting for the main event loop.
 */
#include "app/PQSplash.h"

#include "app/AppIcon.h"
#include "ui/Fonts.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>

TPQSplashFRM::TPQSplashFRM(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("PQSplashFRM"));
    setWindowTitle(QStringLiteral("Dialog"));
    setFixedSize(464, 171);
    // Closing also deletes the form, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);

    Image1 = new QLabel(this);
    Image1->setGeometry(12, 12, 61, 65);
    Image1->setAlignment(Qt::AlignCenter);

    Label1 = new QLabel(QStringLiteral("Brenk Software"), this);
    Label1->setFont(ArialFont(16, true, true));
    Label1->move(92, 12);

    lbTitle = new QLabel(QStringLiteral("Programm"), this);
    lbTitle->setObjectName(QStringLiteral("lbTitle"));
    lbTitle->setFont(ArialFont(21, true));
    lbTitle->move(92, 46);

    Label2 = new QLabel(QStringLiteral("Programm wird gestartet...."), this);
    Label2->setFont(ArialFont(12));
    Label2->move(92, 120);

    FormCreate();
}

void TPQSplashFRM::FormCreate()
{
    lbTitle->setText(QApplication::applicationDisplayName());
    // No layout manages the labels, so a longer title would be cut off without this.
    lbTitle->adjustSize();
    Label1->adjustSize();
    Label2->adjustSize();
    const QPixmap icon = ApplicationIcon().pixmap(48, 48);
    Image1->setPixmap(icon);
}

void TPQSplashFRM::ShowNow()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    repaint();
    // Let the window system map and draw the form before the main window is built.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TPQSplashFRM::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QPen(QColor(0, 0, 128), 4));
    painter.setBrush(Qt::NoBrush);
    // The 4-pixel pen is centred on its path, so the inset of 2 keeps the whole outline inside the
    // window; the band begins where it ends, at 4.
    painter.drawRect(QRectF(rect()).adjusted(2, 2, -2, -2));
    painter.fillRect(QRect(4, 4, 77, 163), QColor(255, 255, 0));
}
