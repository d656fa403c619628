/*
 * Sizes, places and paints a frameless window with one bevelled panel inside. The constructor
 * fixes the window's size and the panel's geometry once, so the position is all that is left to
 * decide when the dialog is shown. At that moment the show handler collects the owner's and the
 * screen's rectangles and passes them to a plain geometry function. The panel fills its background
 * through its palette and paints its lines ring by ring from the outside in.
 */
#include "ui/BorderlessDialog.h"

#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>

QPoint CenteredTopLeft(const QSize &size, const QRect &owner, const QRect &available)
{
    // An owner at x 100 and 800 wide with a window 300 wide gives 100 + 250 = 350.
    QPoint topLeft(owner.x() + (owner.width() - size.width()) / 2,
                   owner.y() + (owner.height() - size.height()) / 2);
    if (available.isValid()) {
        // An axis on which the window is too large stays centred; std::clamp would get an upper
        // limit below its lower one there, which is undefined.
        if (size.width() <= available.width())
            topLeft.setX(std::clamp(topLeft.x(), available.left(),
                                    available.x() + available.width() - size.width()));
        if (size.height() <= available.height())
            topLeft.setY(std::clamp(topLeft.y(), available.top(),
                                    available.y() + available.height() - size.height()));
    }
    return topLeft;
}

TBevelPanel::TBevelPanel(int bevelWidth, const QColor &color, QWidget *parent)
    : QFrame(parent), FBevelWidth(bevelWidth)
{
    setAutoFillBackground(true);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, color);
    setPalette(colors);
}

void TBevelPanel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect outer = rect();
    painter.setPen(palette().color(QPalette::Dark).darker(130));
    painter.drawRect(outer.adjusted(0, 0, -1, -1));
    const QColor light = palette().color(QPalette::Light);
    const QColor shadow = palette().color(QPalette::Mid);
    for (int i = 1; i <= FBevelWidth; ++i) {
        const QRect ring = outer.adjusted(i, i, -i - 1, -i - 1);
        painter.setPen(light);
        painter.drawLine(ring.topLeft(), ring.topRight());
        painter.drawLine(ring.topLeft(), ring.bottomLeft());
        // Drawn after the light lines, so the two corners shared by both colours end up in shadow.
        painter.setPen(shadow);
        painter.drawLine(ring.bottomLeft(), ring.bottomRight());
        painter.drawLine(ring.topRight(), ring.bottomRight());
    }
}

TBorderlessDialog::TBorderlessDialog(const QSize &clientSize, const QString &caption,
                                     QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setWindowTitle(caption);
    setFont(ArialFont(12));
    // A client size of 300 x 200 makes a window of 308 x 208.
    setFixedSize(clientSize + QSize(2 * BorderWidth, 2 * BorderWidth));
    FPanel = new TBevelPanel(PanelBevel, palette().color(QPalette::Window), this);
    FPanel->setObjectName(QStringLiteral("Panel1"));
    FPanel->setGeometry(QRect(QPoint(BorderWidth, BorderWidth), clientSize));
}

void TBorderlessDialog::showEvent(QShowEvent *event)
{
    const QWidget *ownerWindow = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen *screen = ownerWindow ? ownerWindow->screen() : this->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    // Without an owner the screen area stands in for it, which centres the dialog on the screen.
    const QRect owner = ownerWindow ? ownerWindow->frameGeometry() : available;
    move(CenteredTopLeft(size(), owner, available));
    QDialog::showEvent(event);
}
