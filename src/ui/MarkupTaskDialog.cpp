/*
 * Builds a modal message window from a settings object and reports which button closed it. Execute
 * keeps the window on the stack, and its constructor turns the settings into widgets before exec
 * starts, so later changes to the settings do not reach a window already open. A button writes its
 * own code to FResult and then accepts, and Execute copies that code to FModalResult once exec has
 * returned.
 */
#include "ui/MarkupTaskDialog.h"

#include "desktop/OpenExternal.h"
#include "ui/BorderlessDialog.h"
#include "ui/MarkupLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace {

struct TButtonInfo
{
    TTaskDialogCommonButton Button;
    const char *Text;
};

// The order here is the order on screen from left to right, and it also settles which button is
// the first shown. The captions hold non-ASCII letters, hence fromUtf8 where they are used.
constexpr TButtonInfo ButtonInfos[] = {
    {tcbOk, "OK"},
    {tcbYes, "&Ja"},
    {tcbNo, "&Nein"},
    {tcbCancel, "Abbrechen"},
    {tcbRetry, "&Wiederholen"},
    {tcbClose, "&Schließen"},
};

// tiNone would fall into the default branch and get the information icon, so the constructor asks
// only for other values.
QStyle::StandardPixmap PixmapOf(TTaskDialogIcon icon)
{
    switch (icon) {
    case tiWarning:
        return QStyle::SP_MessageBoxWarning;
    case tiError:
        return QStyle::SP_MessageBoxCritical;
    case tiQuestion:
        return QStyle::SP_MessageBoxQuestion;
    default:
        return QStyle::SP_MessageBoxInformation;
    }
}

} // namespace

TMarkupTaskDialog::TMarkupTaskDialog(QObject *parent) : QObject(parent) {}

int TMarkupTaskDialog::Execute(QWidget *owner)
{
    TMarkupTaskWindow window(*this, owner);
    window.exec();
    // The return value of exec tells only accepted from rejected, so the code is read from the
    // window. It is still 0 after Escape or the title bar's close button, since only the button
    // handlers write FResult.
    FModalResult = window.Result();
    return FModalResult;
}

TMarkupTaskWindow::TMarkupTaskWindow(const TMarkupTaskDialog &settings, QWidget *owner)
    : QDialog(owner), FIcon(settings.Icon)
{
    setWindowTitle(settings.Title);
    setFont(ArialFont(12));
    setObjectName(QStringLiteral("TaskWindow"));

    // The upper part in the window colour of a task dialog, the buttons on a
    // strip of their own below it.
    auto *upper = new QWidget(this);
    // A plain child widget does not paint its palette's window colour unless this is on.
    upper->setAutoFillBackground(true);
    QPalette white = upper->palette();
    white.setColor(QPalette::Window, Qt::white);
    upper->setPalette(white);

    auto *iconLabel = new QLabel(upper);
    iconLabel->setObjectName(QStringLiteral("IconLabel"));
    if (settings.Icon != tiNone)
        iconLabel->setPixmap(style()->standardIcon(PixmapOf(settings.Icon)).pixmap(32, 32));
    iconLabel->setFixedSize(32, 32);
    // A hidden widget takes no room in the layout, so without an icon the text moves to the left.
    iconLabel->setVisible(settings.Icon != tiNone);

    auto *instruction = new QLabel(settings.Instruction, upper);
    instruction->setObjectName(QStringLiteral("Instruction"));
    instruction->setTextFormat(Qt::PlainText);
    instruction->setFont(ArialFont(16));
    QPalette blue = instruction->palette();
    blue.setColor(QPalette::WindowText, QColor(0x00, 0x33, 0x99));
    instruction->setPalette(blue);
    instruction->setWordWrap(true);

    auto *content = new TMarkupLabel(upper);
    content->setObjectName(QStringLiteral("Content"));
    content->setFont(ArialFont(12));
    content->setFixedWidth(400);
    content->SetText(settings.Content);
    if (settings.EnableHyperlinks) {
        connect(content, &TMarkupLabel::LinkActivated, this, [](const QString &href) {
            const QUrl url(href);
            // QUrl keeps the scheme in lower case, so "HTTPS:" passes too. Links with another
            // scheme or none are ignored.
            if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https") ||
                url.scheme() == QLatin1String("mailto"))
                OpenWebAddress(url);
        });
    }

    auto *text = new QVBoxLayout;
    text->setSpacing(14);
    text->addWidget(instruction);
    text->addWidget(content);
    auto *upperLayout = new QHBoxLayout(upper);
    upperLayout->setContentsMargins(12, 12, 16, 18);
    upperLayout->setSpacing(12);
    upperLayout->addWidget(iconLabel, 0, Qt::AlignTop);
    upperLayout->addLayout(text, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 10, 12, 10);
    buttons->addStretch(1);
    // The value is a bit mask: 6 is tcbYes | tcbNo and shows those two.
    const int shown = settings.CommonButtons != 0 ? settings.CommonButtons : int(tcbOk);
    QPushButton *defaultButton = nullptr;
    for (const TButtonInfo &info : ButtonInfos) {
        if (!(shown & info.Button))
            continue;
        auto *button = new QPushButton(QString::fromUtf8(info.Text), this);
        button->setObjectName(QStringLiteral("Button%1").arg(int(info.Button)));
        button->setMinimumWidth(82);
        const int result = info.Button;
        connect(button, &QPushButton::clicked, this, [this, result] {
            FResult = result;
            accept();
        });
        buttons->addWidget(button);
        // The first button shown becomes the default until the configured one turns up. With mask
        // 6 and DefaultButton 4, tcbYes is taken first and tcbNo then replaces it; a DefaultButton
        // that is not shown leaves the first in place.
        if (!defaultButton || settings.DefaultButton == info.Button)
            defaultButton = button;
    }
    defaultButton->setDefault(true);
    defaultButton->setFocus();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(upper);
    layout->addLayout(buttons);
    // Ties the window to the layout's size hint, so it fits its text and the user cannot resize
    // it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
