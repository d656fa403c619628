#pragma once

#include "ui/BorderlessDialog.h"

class QPushButton;
class TMarkupLabel;
class TMarkupTaskDialog;

// The help text of the dialog, in the mark-up of TMarkupLabel.
QString HelpText();

// The content of the tips window for the given folders; both are shown exactly
// as they are, whatever characters they hold.
QString TipsContent(const QString &pictureFolder, const QString &programFolder);

// The help dialog: how to start a show and the keys of the show window;
// "Profitipps" opens a tips window with the folders for new pictures and music.
class TfrmHelp : public TBorderlessDialog
{
    Q_OBJECT
public:
    explicit TfrmHelp(QWidget *owner = nullptr);

    // Shows the dialog modally; true when it was closed with OK.
    bool Execute();

    void Button1Click();

    TMarkupLabel *MarkupLabel1;
    QPushButton *Button1;
    QPushButton *btnOK;
    TMarkupTaskDialog *TaskDialog;
};

// Creates the help dialog over the main window, runs it and frees it.
void ShowHelpDialog(QWidget *mainWindow);
