#pragma once

#include <QDialog>
#include <QObject>
#include <QString>

class TMarkupLabel;

// The icon a task dialog shows beside its instruction.
enum TTaskDialogIcon
{
    tiNone,
    tiInformation,
    tiWarning,
    tiError,
    tiQuestion,
};

// The standard buttons a task dialog can show.
enum TTaskDialogCommonButton
{
    tcbOk = 0x01,
    tcbYes = 0x02,
    tcbNo = 0x04,
    tcbCancel = 0x08,
    tcbRetry = 0x10,
    tcbClose = 0x20,
};

// A task dialog drawn by the program itself: caption, an instruction as its
// heading, an icon and content in the mark-up of TMarkupLabel. Without any
// button configured it shows a single OK button. Links in the content open
// through the desktop when hyperlinks are enabled.
class TMarkupTaskDialog : public QObject
{
    Q_OBJECT
public:
    explicit TMarkupTaskDialog(QObject *parent = nullptr);

    QString Title;
    QString Instruction;
    QString Content;
    TTaskDialogIcon Icon = tiNone;
    int CommonButtons = 0;
    int DefaultButton = 0;      // a TTaskDialogCommonButton; 0: the first shown
    int DefaultRadioButton = 0; // no radio buttons are shown
    bool EnableHyperlinks = false;

    // Shows the window modally over owner; the button that closed it (a
    // TTaskDialogCommonButton), or 0 when it was closed otherwise.
    int Execute(QWidget *owner);
    int ModalResult() const { return FModalResult; }

private:
    int FModalResult = 0;
};

// The window a TMarkupTaskDialog shows; its parts carry the object names
// "Instruction", "Content", "IconLabel" and one button per shown command.
class TMarkupTaskWindow : public QDialog
{
    Q_OBJECT
public:
    TMarkupTaskWindow(const TMarkupTaskDialog &settings, QWidget *owner);

    int Result() const { return FResult; }
    TTaskDialogIcon ShownIcon() const { return FIcon; }

private:
    int FResult = 0;
    TTaskDialogIcon FIcon;
};
