/*
 * Shows program facts in a small modal window and opens a web address when its link label is
 * clicked. The constructor builds the parts at fixed pixel positions, and FillAndShow writes the
 * texts that depend on the program before it blocks in exec. A click on the link travels from
 * eventFilter to lbInternetClick, which hands the full address to FOpenUrl. ShowProgramInfo covers
 * the whole life of one dialog.
 */
#include "ui/PQPInfo.h"

#include "desktop/OpenExternal.h"
#include "sys/PQProg.h"
#include "ui/BorderlessDialog.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <memory>

QString MakerWebAddressShort()
{
    // QStringLiteral works at compile time, so the macro has to expand to a string literal.
    return QStringLiteral(VURIDEV_WEB_ADDRESS_SHORT);
}

QString MakerWebAddress()
{
    return QStringLiteral(VURIDEV_WEB_ADDRESS);
}

namespace {

// Sets only the position; the caller has to size the label once its text is known, with adjustSize
// or a geometry.
QLabel *NewLabel(QWidget *parent, const char *name, const QFont &font, const QPoint &place)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->move(place);
    return label;
}

void SetTextColor(QLabel *label, const QColor &color)
{
    // Works on a copy of the label's palette, so that its other colours stay as they are.
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, color);
    label->setPalette(colors);
}

} // namespace

TPQPInfoFRM::TPQPInfoFRM(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint),
      FOpenUrl(&OpenWebAddress)
{
    setObjectName(QStringLiteral("PQPInfoFRM"));
    setWindowTitle(QStringLiteral("Infos zum Programm"));
    setFont(ArialFont(12));
    // No layout manages the parts, so this size, the panel's geometry and the coordinates below
    // have to be changed together.
    setFixedSize(412, 259);

    Panel1 = new TBevelPanel(0, Qt::white, this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 412, 259);
    // The panel is white whatever the system theme, so the text colour is fixed as well. The
    // labels inherit it from the panel unless they set their own.
    QPalette black = Panel1->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    Panel1->setPalette(black);

    Shape2 = new QWidget(Panel1);
    Shape2->setObjectName(QStringLiteral("Shape2"));
    Shape2->setAutoFillBackground(true);
    QPalette yellow = Shape2->palette();
    yellow.setColor(QPalette::Window, Qt::yellow);
    Shape2->setPalette(yellow);
    // Leaves 4 pixels free at the left, top and bottom (4 + 251 + 4 = 259) and ends at x = 81,
    // just short of the labels that start at 85.
    Shape2->setGeometry(4, 4, 77, 251);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setGeometry(8, 8, 32, 32);

    Label2 = NewLabel(Panel1, "Label2", ArialFont(13, true, true), {85, 12});
    Label2->setText(QStringLiteral("Brenk Software"));
    Label2->adjustSize();

    lbtitle = NewLabel(Panel1, "lbtitle", ArialFont(19, true), {85, 52});
    lbVersion = NewLabel(Panel1, "lbVersion", ArialFont(12), {87, 84});
    lbCopyright = NewLabel(Panel1, "lbCopyright", ArialFont(12), {87, 108});
    lbCopyright->setWordWrap(true);

    lbInternet = NewLabel(Panel1, "lbInternet", ArialFont(13, true, true), {87, 212});
    lbInternet->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lbInternet->setWordWrap(true);
    SetTextColor(lbInternet, QColor(0x00, 0x00, 0x80));
    lbInternet->setCursor(Qt::PointingHandCursor);
    // QLabel has no clicked signal, so its mouse events are caught in eventFilter.
    lbInternet->installEventFilter(this);
    lbInternet->setText(MakerWebAddressShort());
    // The address keeps its place; an address longer than the designed width
    // widens the label rather than being cut.
    const QSize needed = lbInternet->fontMetrics().size(0, lbInternet->text());
    // A text 60 pixels wide keeps the width of 87, while one of 120 gets 122.
    lbInternet->setGeometry(87, 212, std::max(87, needed.width() + 2),
                            std::max(16, needed.height()));

    btOK = new QPushButton(QStringLiteral("&OK"), Panel1);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setGeometry(320, 224, 80, 25);
    btOK->setCursor(Qt::PointingHandCursor);
    btOK->setToolTip(QStringLiteral("Fenster schließen"));
    btOK->setDefault(true);
    btOK->setFocus();
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
}

void TPQPInfoFRM::FillAndShow(const QString &title)
{
    ProgramIcon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
    lbtitle->setText(title.isEmpty() ? PQProg->ProductName : title);
    lbtitle->adjustSize();
    // PQProg is read without a check, so it must be set up before the dialog is filled.
    lbVersion->setText(QStringLiteral("Version ") + PQProg->ProductVersion);
    lbVersion->adjustSize();
    lbCopyright->setText(QStringLiteral("(c) ") + PQProg->Copyright);
    // The width has to be fixed before adjustSize, because it limits the word wrap: 412 - 87 - 12
    // = 313 pixels, which leaves 12 free at the right. Only the height can then still change.
    lbCopyright->setFixedWidth(Panel1->width() - lbCopyright->x() - 12);
    lbCopyright->adjustSize();
    exec();
}

void TPQPInfoFRM::lbInternetClick()
{
    // The link stays red for as long as this dialog lives.
    SetTextColor(lbInternet, Qt::red);
    FOpenUrl(QUrl(MakerWebAddress()));
}

bool TPQPInfoFRM::eventFilter(QObject *watched, QEvent *event)
{
    // The label receives the release even when the pointer was dragged off it after the press, so
    // the position is tested: letting go outside opens nothing.
    if (watched == lbInternet && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton &&
        lbInternet->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
        lbInternetClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ShowProgramInfo(const QString &title, QWidget *mainWindow)
{
    // FillAndShow returns only after the dialog is closed, so the pointer can own it for just this
    // scope. With no main window and no active window the dialog has no owner.
    const auto dialog =
        std::make_unique<TPQPInfoFRM>(mainWindow ? mainWindow : QApplication::activeWindow());
    dialog->FillAndShow(title);
}
