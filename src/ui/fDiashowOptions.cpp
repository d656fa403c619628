/*
 * Lets the user edit the run's settings in a modal dialog, with the global PQDiashow model and
 * FolderChoice as the state behind the controls. Execute fills the music list, copies the model
 * into the controls, and copies them back only after OK. The folder button also stores, before it
 * opens the picture folder. The lists work by position: a transition's row is its effect number,
 * and the first music row stands for none, so the order of their items is part of what the load
 * and store steps rely on.
 */
#include "ui/fDiashowOptions.h"

#include "desktop/OpenExternal.h"
#include "desktop/Shortcut.h"
#include "model/Settings.h"
#include "model/pqDiashow.h"
#include "sys/FolderListing.h"
#include "sys/Messages.h"
#include "sys/PQProg.h"
#include "sys/Paths.h"
#include "transition/ExtendedEffects.h"
#include "ui/SpinEdit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>

#include <memory>

namespace {

const QString RandomItem = QStringLiteral("* zufällig");
const QString NoSound = QStringLiteral("keine");

// Rows of the drop-down lists are 15 pixels high.
class TFixedRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Only the height is fixed; the width still comes from the base class, so that it follows
        // the text of the entry.
        return {QStyledItemDelegate::sizeHint(option, index).width(), 15};
    }
};

QComboBox *NewPickList(QWidget *parent, const char *name, const QRect &place, int visibleRows)
{
    auto *list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    list->setEditable(false);
    list->setFont(ArialFont(12));
    // A view does not take ownership of its delegate, so the list is made its parent and frees it.
    list->setItemDelegate(new TFixedRowDelegate(list));
    list->setMaxVisibleItems(visibleRows);
    // Styles that open the list over the current item show every row; a
    // scrolling list below the field keeps to the number of rows.
    list->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    list->setGeometry(place);
    return list;
}

QLabel *NewLabel(QWidget *parent, const char *name, const QString &text, const QPoint &place)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->move(place);
    label->adjustSize();
    return label;
}

// The name matches "*.<extension>" the way the system's listing does, without
// regard to letter case.
bool HasExtension(const QString &name, QLatin1String extension)
{
    // The size test comes first and keeps the index of the dot from going negative: "wav" fails on
    // it, while ".wav" passes with the dot at index 0.
    return name.size() > extension.size() && name.endsWith(extension, Qt::CaseInsensitive) &&
           name[name.size() - extension.size() - 1] == QLatin1Char('.');
}

// A Yes/No question owned by the dialog, with German button texts; true for Yes.
bool AskYesNo(QWidget *owner, const QString &caption, const QString &text)
{
    // The box lives on the stack and exec blocks until it is answered. Enter chooses the default
    // button Yes; Esc or closing the box counts as No, the only button with a refusing role.
    QMessageBox question(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                         owner);
    question.button(QMessageBox::Yes)->setText(QStringLiteral("&Ja"));
    question.button(QMessageBox::No)->setText(QStringLiteral("&Nein"));
    question.setDefaultButton(QMessageBox::Yes);
    return question.exec() == QMessageBox::Yes;
}

} // namespace

const QStringList &TransitionItems()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // "ohne Effekt" takes position 0, which puts the name of effect n at position n; the random
    // entry follows at CatalogueEffectCount + 1. Inserting an item anywhere before the end would
    // shift the numbers that LoadControls and StoreControls exchange with the model.
    static const QStringList items = [] {
        QStringList list{QStringLiteral("ohne Effekt")};
        for (int number = 1; number <= CatalogueEffectCount; ++number)
            list << QString::fromLatin1(CatalogueEffectName(number));
        list << RandomItem;
        return list;
    }();
    return items;
}

int FindSoundItem(const QStringList &items, const QString &fileName)
{
    // With "a.wav" and "A.WAV" side by side the stored name must select itself,
    // or OK would switch the music to the other file.
    const qsizetype exact = items.indexOf(fileName);
    if (exact >= 0)
        return static_cast<int>(exact);
    // Without an exact match the first item that differs only in case is taken, so a stored
    // "Song.MP3" still finds "song.mp3".
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i].compare(fileName, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

QStringList SoundFileNames(const QString &soundFolder)
{
    QStringList listed;
    TFolderListing listing(soundFolder);
    TFolderEntry entry;
    while (listing.Next(entry)) {
        // The length is tested before the first character is read, and it also bounds the copy of
        // the name. decodeName turns the system's bytes into a QString in the encoding used for
        // file names.
        if (entry.Length > 0 && entry.Name[0] != '.')
            listed << QFile::decodeName(
                QByteArray(entry.Name, static_cast<qsizetype>(entry.Length)));
    }
    QStringList names;
    // The folder is read once and then searched once per extension, which groups the result:
    // "b.mp3", "a.wav", "c.wav" come out as "a.wav", "c.wav", "b.mp3". A name can end in only one
    // of these extensions, so none appears twice.
    for (const QLatin1String extension :
         {QLatin1String("wav"), QLatin1String("mid"), QLatin1String("mp3"), QLatin1String("wma")}) {
        for (const QString &name : listed) {
            if (HasExtension(name, extension))
                names << name;
        }
    }
    return names;
}

TfrmDiashowOptions::TfrmDiashowOptions(QWidget *owner)
    : TBorderlessDialog(QSize(341, 372), QStringLiteral("Programm-Einstellungen"), owner),
      FRunProgram(&RunProgram)
{
    setObjectName(QStringLiteral("frmDiashowOptions"));
    QWidget *panel = Panel();

    Label2 = NewLabel(panel, "Label2", QStringLiteral("Programm-Einstellungen"), {16, 16});
    Label2->setFont(ArialFont(16, true));
    // NewLabel sized the label for its first font; the larger bold one was set afterwards, so the
    // size is given here.
    Label2->setGeometry(16, 16, 190, 19);

    Label9 = NewLabel(panel, "Label9", QStringLiteral("Anzeigedauer (s)"), {24, 68});
    eAnzeigedauer = new TSpinEdit(panel);
    eAnzeigedauer->setObjectName(QStringLiteral("eAnzeigedauer"));
    eAnzeigedauer->setGeometry(144, 64, 73, 23);
    // LoadControls goes through SetValue, so a stored duration above 2000 is shown as 2000 and
    // written back as such on OK.
    eAnzeigedauer->SetRange(0, 2000);
    eAnzeigedauer->setToolTip(QStringLiteral(
        "Automatischer Bildwechsel nach x Sekunden\n(0=kein automatischer Wechsel)"));

    Label10 = NewLabel(panel, "Label10", QStringLiteral("Bildübergang"), {24, 108});
    eBildwechsel = NewPickList(panel, "eBildwechsel", {144, 104, 177, 23}, 16);
    eBildwechsel->addItems(TransitionItems());

    Label1 = NewLabel(panel, "Label1", QStringLiteral("Hintergrundmusik"), {24, 132});
    eSound = NewPickList(panel, "eSound", {144, 128, 177, 23}, 15);

    eZoomFilter = new QCheckBox(QStringLiteral(" verbesserte Bildqualität  (langsamer)"), panel);
    eZoomFilter->setObjectName(QStringLiteral("eZoomFilter"));
    eZoomFilter->setGeometry(24, 168, 297, 25);
    eZoomFilter->setToolTip(QStringLiteral("verbesserte Bildqualität\n\n(nur auf schnellen "
                                           "Rechnern aktivieren, da Anzeige langsamer)"));

    Label3 = NewLabel(panel, "Label3", QStringLiteral("Bilderordner"), {24, 212});
    eBildordner = NewPickList(panel, "eBildordner", {144, 208, 177, 23}, 15);
    eBildordner->addItems({QStringLiteral("Vorgabe"), QStringLiteral("Eigene Bilder"),
                           QStringLiteral("Programmordner\\Bilder")});
    eBildordner->setToolTip(QStringLiteral("in diesem Ordner werden die Bilderserien gesucht"));

    btBilderordnerOpen = new QToolButton(panel);
    btBilderordnerOpen->setObjectName(QStringLiteral("btBilderordnerOpen"));
    btBilderordnerOpen->setText(QStringLiteral("Öffnen"));
    btBilderordnerOpen->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    btBilderordnerOpen->setIconSize(QSize(16, 16));
    btBilderordnerOpen->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btBilderordnerOpen->setAutoRaise(true);
    // A click leaves the focus where it was, so a number being typed sees no focusOutEvent before
    // the handler runs. StoreControls still gets a value in range, because Value() clamps on
    // reading.
    btBilderordnerOpen->setFocusPolicy(Qt::NoFocus);
    btBilderordnerOpen->setFont(ArialFont(11));
    btBilderordnerOpen->setGeometry(144, 238, 73, 25);
    btBilderordnerOpen->setToolTip(
        QStringLiteral("Bilderordner im Windows-Explorer öffnen.\n\nInnerhalb des Bilderordners "
                       "wird für jede Diaserie\nein eigener Unterordner angelegt."));
    connect(btBilderordnerOpen, &QToolButton::clicked, this,
            &TfrmDiashowOptions::btBilderordnerOpenClick);

    Label26 = NewLabel(panel, "Label26", QStringLiteral("Programmsymbol auf Desktop"), {24, 284});
    btShortcut = new QPushButton(QStringLiteral("Erstellen"), panel);
    btShortcut->setObjectName(QStringLiteral("btShortcut"));
    btShortcut->setFont(ArialFont(11));
    btShortcut->setGeometry(246, 282, 75, 25);
    btShortcut->setCursor(Qt::PointingHandCursor);
    btShortcut->setToolTip(QStringLiteral("Programmsymbol\nzum Starten des Programms anlegen"));
    connect(btShortcut, &QPushButton::clicked, this, &TfrmDiashowOptions::btShortcutClick);

    btnOK = new QPushButton(QStringLiteral("&OK"), panel);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(128, 327, 82, 27);
    btnOK->setDefault(true);
    btnOK->setCursor(Qt::PointingHandCursor);
    btnOK->setToolTip(QStringLiteral("Fenster schließen"));
    // OK only ends the modal loop; the values are stored by Execute once exec has returned.
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    // Each call links one pair, so the calls form a chain and must stay in this order. The tool
    // button is left out because it takes no focus.
    setTabOrder(eAnzeigedauer, eBildwechsel);
    setTabOrder(eBildwechsel, eSound);
    setTabOrder(eSound, eBildordner);
    setTabOrder(eBildordner, btnOK);
    setTabOrder(btnOK, btShortcut);
    setTabOrder(btShortcut, eZoomFilter);
    eAnzeigedauer->setFocus();
}

bool TfrmDiashowOptions::Execute()
{
    // The music list has to be filled before LoadControls, which looks up the model's sound file
    // among the items present. In the other order it would find nothing, and refilling would reset
    // the choice to the first row.
    FillSoundList();
    LoadControls();
    if (exec() != QDialog::Accepted)
        return false;
    StoreControls();
    return true;
}

void TfrmDiashowOptions::keyPressEvent(QKeyEvent *event)
{
    // Without a cancel button Esc would throw every change away unasked; the
    // window system's close command still leaves without storing.
    if (event->matches(QKeySequence::Cancel)) {
        // Accepting the event keeps it from travelling on to the parent widget.
        event->accept();
        return;
    }
    TBorderlessDialog::keyPressEvent(event);
}

void TfrmDiashowOptions::FillSoundList()
{
    eSound->clear();
    // "keine" must stay the first row: LoadControls falls back to index 0 when there is no music
    // to select.
    eSound->addItem(NoSound);
    eSound->addItems(SoundFileNames(PQProg->ProgramFolder() + QStringLiteral("Sound/")));
    eSound->setCurrentIndex(0);
}

void TfrmDiashowOptions::LoadControls()
{
    const TPQDiashow &model = *PQDiashow;
    // A choice outside the list leaves the box without a selection. If the user picks nothing,
    // StoreControls then writes -1 to FolderChoice and its switch leaves the picture folder as it
    // is.
    eBildordner->setCurrentIndex(
        FolderChoice >= 0 && FolderChoice < eBildordner->count() ? FolderChoice : -1);
    eAnzeigedauer->SetValue(model.DisplaySeconds);
    const int transition = model.TransitionIndex;
    // The model's -1 for random, and any number outside the list, first gives no selection and is
    // then turned into the random entry. A stored 5 selects row 5 directly.
    eBildwechsel->setCurrentIndex(transition >= 0 && transition < eBildwechsel->count() ? transition
                                                                                        : -1);
    if (eBildwechsel->currentIndex() < 0)
        eBildwechsel->setCurrentIndex(static_cast<int>(TransitionItems().indexOf(RandomItem)));
    QStringList items;
    for (int i = 0; i < eSound->count(); ++i)
        items << eSound->itemText(i);
    // No sound file, or one that is not in the list, selects "keine"; OK then stores that in place
    // of the old name.
    const int sound = model.SoundFile.isEmpty() ? -1 : FindSoundItem(items, model.SoundFile);
    eSound->setCurrentIndex(sound >= 0 ? sound : 0);
    eZoomFilter->setChecked(model.ZoomFilter == 1);
}

void TfrmDiashowOptions::StoreControls()
{
    TPQDiashow &model = *PQDiashow;
    FolderChoice = eBildordner->currentIndex();
    switch (FolderChoice) {
    case 0:
        // "Vorgabe" names no folder of its own, so the old one is cleared and finding a folder is
        // left to the reading of the settings below.
        model.PictureFolder.clear();
        break;
    case 1:
        model.PictureFolder =
            AddBackslash(GetPersonalFolder()) + QLatin1String(PersonalPicturesKeyWord);
        break;
    case 2:
        model.PictureFolder = AddBackslash(PQProg->ProgramFolder()) + QStringLiteral("Bilder");
        break;
    default:
        break;
    }
    // The settings are read again to find the folder, but for the choice just
    // made: re-reading the stored one would undo it, and "Vorgabe" could
    // never be chosen again once another choice had been stored.
    if (!FolderExists(model.PictureFolder))
        LoadSettingsForChoice(model, FolderChoice, PQProg->ProgramFolder());
    // The remaining values are stored after the settings may have been read again, so nothing that
    // reading puts into the model can replace what the user set here.
    model.DisplaySeconds = eAnzeigedauer->Value();
    // The random entry is recognised by its text and stored as -1, not as its row; every other row
    // is stored as its effect number, 0 for "ohne Effekt".
    model.TransitionIndex =
        eBildwechsel->currentText() == RandomItem ? -1 : eBildwechsel->currentIndex();
    // For no music this stores the word "keine" itself, not an empty name; the next LoadControls
    // finds it as the first item.
    model.SoundFile = eSound->currentText();
    model.ZoomFilter = eZoomFilter->isChecked() ? 1 : 0;
}

void TfrmDiashowOptions::btBilderordnerOpenClick()
{
    // Stored first, so that the folder just picked in the list is the one opened. This takes over
    // all controls, not the folder alone, and the values remain in the model even if the dialog is
    // then closed without OK.
    StoreControls();
    // The folder goes as one argument with its full path, so a folder whose
    // name begins with "-" is not taken for an option.
    FRunProgram(GetWindowsFolder() + QStringLiteral("xdg-open"),
                {QFileInfo(PQDiashow->PictureFolder).absoluteFilePath()});
}

void TfrmDiashowOptions::btShortcutClick()
{
    QApplication::beep();
    if (!AskYesNo(this, PQProg->ProductName,
                  QStringLiteral("Möchten Sie ein Programmsymbol zum Starten des Programms auf "
                                 "dem Desktop anlegen?")))
        return;
    // Handed to CreateShortcut for questions it has to ask on the way; its boxes belong to this
    // dialog and bear the application's display name, unlike the first question, which bears the
    // product name.
    const auto confirm = [this](const QString &text) {
        return AskYesNo(this, QApplication::applicationDisplayName(), text);
    };
    // The shortcut starts the program the way the user did: through the link
    // of an installation, or the file in its program folder.
    if (CreateShortcut(PQProg->ProgramPath(), QString(), PQProg->ProductName,
                       QStringLiteral("Brenk Software"), slDesktop, true, confirm))
        ShowMessage(QStringLiteral("Auf dem Desktop wurde ein Programmsymbol mit dem Namen\n\"") +
                    PQProg->ProductName + QStringLiteral("\" angelegt.") + QStringLiteral("\n\n") +
                    QStringLiteral("Sie können das Programm zukünftig durch Klick auf dieses "
                                   "Symbol starten."));
    else
        ShowMessage(QStringLiteral("Programmsymbol konnte nicht angelegt werden."));
}

bool ExecuteOptionsDialog(QWidget *mainWindow)
{
    // The main window is the dialog's parent and would otherwise keep it until its own end; the
    // unique_ptr deletes it on return, after Execute has stored the values.
    const auto dialog = std::make_unique<TfrmDiashowOptions>(mainWindow);
    return dialog->Execute();
}
