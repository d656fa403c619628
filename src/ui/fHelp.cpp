/*
 * Shows a modal help window with a fixed text about starting and steering the show, and from there
 * a second dialog of tips. The help text is set once in the constructor, while the tips are put
 * together at each click from the picture folder in PQDiashow and the program folder in PQProg, so
 * both globals must exist by then. The form owns the tips dialog and reuses it.
 */
#include "ui/fHelp.h"

#include "model/pqDiashow.h"
#include "sys/PQProg.h"
#include "ui/MarkupLabel.h"
#include "ui/MarkupTaskDialog.h"

#include <QPushButton>

#include <memory>

QString HelpText()
{
    return QStringLiteral(
        "<FONT face=\"Arial\" size=\"10\"><B><U>Vuridev Starten:</U></B><BR><BR>Wählen Sie in "
        "der Liste durch Anklicken die gewünschte Diaserie und klicken Sie auf <FONT "
        "color=\"#FF0000\"><B>Start</B></FONT>.<BR><BR><B><U>Vuridev-Steuerung:</U></B><BR><BR>"
        "[ESC]: Vuridev beenden<BR><BR>[a]: automatischen Bildwechsel ein-/ausschalten<BR>[i]: "
        "Informationen zum Bild ein-/ausblenden<BR>[v]: Vorschaubilder ein-/ausblenden<BR><BR>"
        "[Leertaste]: zum nächsten Bild wechseln<BR>[linke Maustaste]: zum vorherigen Bild "
        "wechseln<BR>[rechte Maustaste]: zum nächsten Bild wechseln.<BR><BR>[r]: Bild rechts "
        "drehen<BR>[l]: Bild links drehen<BR><BR>[f]: Farben ändern</FONT>");
}

QString TipsContent(const QString &pictureFolder, const QString &programFolder)
{
    // The folder names are escaped because the result is markup: a "<" or "&" in a path would
    // otherwise be read as part of a tag or entity. "Sound" is joined on without a separator, so
    // programFolder has to end with one: "/opt/show/" gives "/opt/show/Sound".
    return QStringLiteral("<b>Neue Bilder einfügen in Ordner:</b><br><br>  \"") +
           EscapeMarkup(pictureFolder) + QStringLiteral("\"<br><br>") +
           QStringLiteral("(Darin für jede Bilderserie einen eigenen Unterordner anlegen und "
                          "Bilder hineinkopieren.)<br><br><br>") +
           QStringLiteral("<b>Sounddateien für Hintergrundmusik einfügen in Ordner:</b><br><br>") +
           QStringLiteral("  \"") + EscapeMarkup(programFolder) + QStringLiteral("Sound\"\r\n") +
           QStringLiteral("(WAV,MID,MP3,WMA)");
}

TfrmHelp::TfrmHelp(QWidget *owner)
    : TBorderlessDialog(QSize(341, 402), QStringLiteral("Hilfe"), owner)
{
    setObjectName(QStringLiteral("frmHelp"));
    QWidget *panel = Panel();

    MarkupLabel1 = new TMarkupLabel(panel);
    MarkupLabel1->setObjectName(QStringLiteral("MarkupLabel1"));
    MarkupLabel1->setGeometry(8, 8, 321, 337);
    MarkupLabel1->SetBackground(Qt::white);
    MarkupLabel1->SetText(HelpText());

    Button1 = new QPushButton(QStringLiteral("Profitipps"), panel);
    Button1->setObjectName(QStringLiteral("Button1"));
    // The button lies within the label's area, which reaches to 329 across and 345 down. It shows
    // on top because it is created after the label, and later siblings are stacked above earlier
    // ones.
    Button1->setGeometry(248, 312, 73, 25);
    Button1->setFont(ArialFont(11));
    Button1->setCursor(Qt::PointingHandCursor);
    // Reached with the mouse only, so Enter always means OK.
    Button1->setFocusPolicy(Qt::NoFocus);
    // Push buttons in a QDialog are auto-default unless told otherwise and could then take over
    // the role of default button from btnOK.
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, &TfrmHelp::Button1Click);

    btnOK = new QPushButton(QStringLiteral("&OK"), panel);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(128, 357, 82, 27);
    btnOK->setDefault(true);
    btnOK->setCursor(Qt::PointingHandCursor);
    btnOK->setToolTip(QStringLiteral("Fenster schließen"));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    btnOK->setFocus();

    // Created once as a child of the form and freed with it; Button1Click only fills in the texts
    // and the icon before each showing.
    TaskDialog = new TMarkupTaskDialog(this);
    TaskDialog->setObjectName(QStringLiteral("TaskDialog"));
    TaskDialog->CommonButtons = 0;
    TaskDialog->DefaultButton = 0;
    TaskDialog->DefaultRadioButton = 0;
    TaskDialog->EnableHyperlinks = true;
}

bool TfrmHelp::Execute()
{
    // Closing the window any other way than by OK gives false.
    return exec() == QDialog::Accepted;
}

void TfrmHelp::Button1Click()
{
    TaskDialog->Title = PQProg->ProductName;
    TaskDialog->Instruction = QStringLiteral("PQS Vuridev - Profitipps");
    // Read at the click, so the tips name the picture folder in force now, not the one from when
    // the window was built.
    TaskDialog->Content = TipsContent(PQDiashow->PictureFolder, PQProg->ProgramFolder());
    TaskDialog->Icon = tiInformation;
    TaskDialog->Execute(this);
}

void ShowHelpDialog(QWidget *mainWindow)
{
    // Deleted on return, together with its labels, buttons and tips dialog, instead of staying a
    // child of the main window. The result of Execute is not needed, since the window changes no
    // settings.
    const auto dialog = std::make_unique<TfrmHelp>(mainWindow);
    dialog->Execute();
}
