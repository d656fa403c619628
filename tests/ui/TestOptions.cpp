/*
 * Checks an options dialog by setting up a model and the global FolderChoice, driving the dialog's
 * controls, and comparing what it wrote back. Fixture code around each test builds a temporary
 * tree with program and documents folders, points the program and the user's folder list at it,
 * and later puts everything back. Execute does not return until the dialog closes, so tests queue
 * their clicks and keystrokes in a TModalAnswers object beforehand and check the results
 * afterwards. Other tests work on a dialog that is never executed, or call its methods directly.
 * Functions ending in _data supply the rows for the test of the same name.
 */
#include "ControlTable.h"
#include "ModalAnswers.h"
#include "StandInOpener.h"
#include "TestRegistry.h"
#include "desktop/Shortcut.h"
#include "model/pqDiashow.h"
#include "sys/Messages.h"
#include "sys/PQProg.h"
#include "sys/Paths.h"
#include "sys/UserStore.h"
#include "ui/SpinEdit.h"
#include "ui/fDiashowOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Replaces the file's whole content; the data is flushed when the QFile goes out of scope. A
// failed open marks the test as failed but returns only from this helper, so the caller still runs
// its next statement.
void WriteFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

// Owns the program and model objects that the globals PQProg and PQDiashow point to during the
// run. Tests prepare FModel directly, and the dialog is expected to read and write that same
// object.
class TestOptions : public QObject
{
    Q_OBJECT

    TPQProg FProg;
    TPQDiashow FModel;
    // Held by pointer so that init can give each run a new, empty folder and cleanup can delete it
    // with reset.
    std::unique_ptr<QTemporaryDir> FRoot;
    QString FProgram;   // program folder, with its trailing separator
    QString FDocuments; // the user's documents folder for these tests
    // Collects the texts passed to the message handler that init installs, so a test can compare
    // them in order or require that none came.
    QStringList FMessages;
    // Content of the folder list as it was before the tests. It stays null if the file could not
    // be opened, which tells cleanup to remove the file instead of writing it back.
    QByteArray FUserDirs;

    // Sets the choice in the user's store, which is separate from the FolderChoice variable.
    // FolderChoices gives the two different values to show which one the dialog follows.
    void StoreChoice(int choice)
    {
        QVERIFY(TUserStore(FProg.RegistryKey)
                    .WriteString(QStringLiteral("Vuridev"), QStringLiteral("DirIndex"),
                                 QString::number(choice)));
    }
    // Opens the dialog and presses OK without touching anything.
    bool RunAndPressOk()
    {
        // The click is queued before Execute, because nothing after that call runs until the
        // dialog has closed. The result is true when OK ended the dialog.
        TfrmDiashowOptions dialog;
        TModalAnswers answers({[](QWidget *window) {
            window->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        }});
        return dialog.Execute();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Only the middle value is given. It comes back as the caption of the shortcut question
        // and as the name of the created .desktop file.
        FProg.ReadVersionInfo(
            TVersionRecord{std::nullopt, QStringLiteral("PQS Vuridev"), std::nullopt});
        // A key used only by these tests keeps their settings apart from the user's own, so
        // cleanup can delete the whole store file.
        FProg.RegistryKey = QStringLiteral("Software\\Brenk Software\\Vuridev Options Test");
        PQProg = &FProg;
        PQDiashow = &FModel;
        // The documents folder comes from the user's folder list in the
        // private configuration folder of the test run.
        const QString userDirs =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/user-dirs.dirs");
        // Read once before any init overwrites the file; a later read would pick up the tests' own
        // entry.
        QFile existing(userDirs);
        if (existing.open(QIODevice::ReadOnly))
            FUserDirs = existing.readAll();
    }
    void cleanupTestCase()
    {
        // The globals point at members of this object, so they are cleared before it goes away.
        PQProg = nullptr;
        PQDiashow = nullptr;
    }
    // Qt Test calls this before each test function and again before each data row, so rows cannot
    // pass folders, model values or messages on to one another.
    void init()
    {
        FRoot = std::make_unique<QTemporaryDir>();
        QVERIFY(FRoot->isValid());
        QVERIFY(QDir(FRoot->path()).mkpath(QStringLiteral("prog/Sound")));
        QVERIFY(QDir(FRoot->path()).mkpath(QStringLiteral("docs")));
        // The separator at the end lets tests append names directly, as in FProgram + "Bilder".
        // FDocuments has none.
        FProgram = FRoot->filePath(QStringLiteral("prog")) + QLatin1Char('/');
        FDocuments = FRoot->filePath(QStringLiteral("docs"));
        FProg.SetProgramFolder(FProgram);
        WriteFile(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                      QStringLiteral("/user-dirs.dirs"),
                  "XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(FDocuments) + "\"\n");
        // Proves that the redirected folder list is in effect. Without it, the rows for "Eigene
        // Bilder" could end up in the real documents folder.
        QCOMPARE(GetPersonalFolder(), FDocuments);
        // Assigns a fresh value to the same object, so the pointer in PQDiashow stays valid.
        FModel = TPQDiashow();
        // FolderChoice is a global outside the model, so resetting FModel does not touch it, and a
        // choice of 2 or 7 would carry over into the next test.
        FolderChoice = 0;
        StoreChoice(0);
        FMessages.clear();
        // The handler captures this object and remains installed until cleanup replaces it with an
        // empty one.
        SetMessageHandler([this](const QString &text) { FMessages << text; });
    }
    // Undoes init. The program folder is unset before FRoot is reset, since the reset deletes the
    // directory it names.
    void cleanup()
    {
        SetMessageHandler({});
        // Shortcut installs a reader that refers to one of its local variables. Left in place, it
        // would use a destroyed string the next time a folder is looked up.
        SetShellFolderReader({});
        const QString userDirs =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/user-dirs.dirs");
        if (FUserDirs.isNull())
            QFile::remove(userDirs);
        else
            WriteFile(userDirs, FUserDirs);
        QFile::remove(TUserStore(FProg.RegistryKey).FileName());
        FProg.SetProgramFolder({});
        FRoot.reset();
    }

    // A row holds the control's name, its rectangle, its caption and its hint. Edit fields with a
    // hint pass an empty caption to reach the last argument.
    void Layout_data()
    {
        AddControlColumns();
        AddControlRow("Panel1", QRect(4, 4, 341, 372));
        AddControlRow("Label2", QRect(16, 16, 190, 19), QStringLiteral("Programm-Einstellungen"));
        AddControlRow("Label9", QRect(24, 68, 0, 0), QStringLiteral("Anzeigedauer (s)"));
        AddControlRow("Label10", QRect(24, 108, 0, 0), QStringLiteral("Bildübergang"));
        AddControlRow("Label1", QRect(24, 132, 0, 0), QStringLiteral("Hintergrundmusik"));
        AddControlRow("Label3", QRect(24, 212, 0, 0), QStringLiteral("Bilderordner"));
        AddControlRow("Label26", QRect(24, 284, 0, 0),
                      QStringLiteral("Programmsymbol auf Desktop"));
        AddControlRow("eAnzeigedauer", QRect(144, 64, 73, 23), QString(),
                      QStringLiteral("Automatischer Bildwechsel nach x Sekunden\n"
                                     "(0=kein automatischer Wechsel)"));
        AddControlRow("eBildwechsel", QRect(144, 104, 177, 23));
        AddControlRow("eSound", QRect(144, 128, 177, 23));
        AddControlRow("eZoomFilter", QRect(24, 168, 297, 25),
                      QStringLiteral(" verbesserte Bildqualität  (langsamer)"),
                      QStringLiteral("verbesserte Bildqualität\n\n(nur auf schnellen Rechnern "
                                     "aktivieren, da Anzeige langsamer)"));
        AddControlRow("eBildordner", QRect(144, 208, 177, 23), QString(),
                      QStringLiteral("in diesem Ordner werden die Bilderserien gesucht"));
        AddControlRow("btBilderordnerOpen", QRect(144, 238, 73, 25), QStringLiteral("Öffnen"));
        AddControlRow("btShortcut", QRect(246, 282, 75, 25), QStringLiteral("Erstellen"),
                      QStringLiteral("Programmsymbol\nzum Starten des Programms anlegen"));
        AddControlRow("btnOK", QRect(128, 327, 82, 27), QStringLiteral("&OK"),
                      QStringLiteral("Fenster schließen"));
    }
    void Layout()
    {
        TfrmDiashowOptions dialog;
        CheckControlRow(dialog);
    }

    void WindowFontsAndButtons()
    {
        TfrmDiashowOptions dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Programm-Einstellungen"));
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        // The panel of 341 x 372 at (4, 4) leaves a border of 4 on each side: 4 + 341 + 4 = 349
        // and 4 + 372 + 4 = 380. Centering uses the same size.
        QCOMPARE(dialog.size(), QSize(349, 380));
        QCOMPARE(dialog.font().family(), QStringLiteral("Arial"));
        QCOMPARE(dialog.font().pixelSize(), 12);
        QCOMPARE(dialog.Label2->font().pixelSize(), 16);
        QVERIFY(dialog.Label2->font().bold());
        // These limits are what turn 5000 into 2000 and -3 into 0 in OkWithoutChangeStores.
        QCOMPARE(dialog.eAnzeigedauer->MinValue(), 0);
        QCOMPARE(dialog.eAnzeigedauer->MaxValue(), 2000);
        QCOMPARE(dialog.eBildwechsel->maxVisibleItems(), 16);
        QCOMPARE(dialog.eSound->maxVisibleItems(), 15);
        // Without a focus policy this button is not a tab stop, which is why KeyboardOrder does
        // not list it.
        QCOMPARE(dialog.btBilderordnerOpen->focusPolicy(), Qt::NoFocus);
        QVERIFY(dialog.btBilderordnerOpen->autoRaise());
        QVERIFY(!dialog.btBilderordnerOpen->icon().isNull());
        QCOMPARE(dialog.btBilderordnerOpen->font().pixelSize(), 11);
        QCOMPARE(dialog.btShortcut->font().pixelSize(), 11);
        QCOMPARE(dialog.btShortcut->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(dialog.btnOK->isDefault());
        QCOMPARE(dialog.btnOK->cursor().shape(), Qt::PointingHandCursor);

        // No cancel button: the only push buttons are these two.
        QCOMPARE(dialog.findChildren<QPushButton *>().size(), 2);
        // The position in this list is the value of FolderChoice: 0 is "Vorgabe", 1 "Eigene
        // Bilder", 2 "Programmordner\Bilder". Reordering the entries would change the meaning of
        // stored choices.
        QCOMPARE(dialog.eBildordner->count(), 3);
        QCOMPARE(dialog.eBildordner->itemText(2), QStringLiteral("Programmordner\\Bilder"));
    }

    void Centering_data()
    {
        QTest::addColumn<QRect>("owner");
        QTest::addColumn<QPoint>("topLeft");
        // Half the difference in size is added to the owner's corner: 200 + (640 - 349) / 2 = 345,
        // with 145.5 cut to 145, and 120 + (480 - 380) / 2 = 170.
        QTest::newRow("centred on the owner") << QRect(200, 120, 640, 480) << QPoint(345, 170);
        // Centring alone gives x = -300 - 74 = -374, which is raised to the screen's left edge at
        // 0. y = 100 - 90 = 10 needs no correction.
        QTest::newRow("kept on the screen at the left")
            << QRect(-300, 100, 200, 200) << QPoint(0, 10);
        // Centring gives (1126, 670), where the dialog would run off the screen. The last position
        // that fits is 1280 - 349 = 931 and 800 - 380 = 420.
        QTest::newRow("kept on the screen at the bottom right")
            << QRect(1200, 760, 200, 200) << QPoint(931, 420);
    }
    void Centering()
    {
        QFETCH(QRect, owner);
        QFETCH(QPoint, topLeft);
        QCOMPARE(CenteredTopLeft(QSize(349, 380), owner, QRect(0, 0, 1280, 800)), topLeft);
    }

    void KeyboardOrder()
    {
        TfrmDiashowOptions dialog;
        // Tab order differs from the order on screen: the zoom filter sits above the folder list
        // but comes last, after both push buttons.
        const QList<QWidget *> expected{
            dialog.eAnzeigedauer, dialog.eBildwechsel, dialog.eSound,     dialog.eBildordner,
            dialog.btnOK,         dialog.btShortcut,   dialog.eZoomFilter};
        QList<QWidget *> order;
        QWidget *widget = dialog.eAnzeigedauer;
        // The focus chain is a ring, so the walk ends when it is back at its first widget. A do
        // loop is needed because the start already meets the end condition.
        do {
            // Keeps real tab stops only. isVisibleTo is used because the dialog is never shown
            // here, so isVisible would be false for every control. Widgets with a focus proxy pass
            // the focus on and do not count.
            if (widget->focusPolicy() & Qt::TabFocus && !widget->focusProxy() &&
                widget->isVisibleTo(&dialog) && widget != &dialog && widget != dialog.Panel())
                order << widget;
            widget = widget->nextInFocusChain();
        } while (widget != dialog.eAnzeigedauer);
        // The spin edit's own line edit is its part, not a stop of its own.
        order.removeIf([&](QWidget *w) { return w->parentWidget() == dialog.eAnzeigedauer; });
        QCOMPARE(order, expected);
    }

    // Positions run from 0 to 31. The last one, "* zufällig", is held in the model as -1 and not
    // as 31, as OkWithoutChangeStores shows.
    void TransitionItems_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << "ohne Effekt";
        QTest::newRow("6") << 6 << "LeftRight 2";
        QTest::newRow("16") << 16 << "FromBottomRight";
        QTest::newRow("25") << 25 << "RandomPoints";
        QTest::newRow("30") << 30 << "CenterZoom 2";
        QTest::newRow("random") << 31 << "* zufällig";
    }
    void TransitionItems()
    {
        QFETCH(int, position);
        QFETCH(QString, text);
        TfrmDiashowOptions dialog;
        QCOMPARE(dialog.eBildwechsel->count(), 32);
        QCOMPARE(dialog.eBildwechsel->itemText(position), text);
    }

    // The first four columns go into the model before the dialog opens, the last four are expected
    // there after OK. They differ where a value passes through a control that cannot show it.
    void OkWithoutChangeStores_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("transition");
        QTest::addColumn<QString>("sound");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<int>("storedSeconds");
        QTest::addColumn<int>("storedTransition");
        QTest::addColumn<QString>("storedSound");
        QTest::addColumn<int>("storedZoom");
        QTest::newRow("values as they are")
            << 7 << 6 << "tune.wav" << 1 << 7 << 6 << "tune.wav" << 1;
        // Position 0 is a real choice and stays 0, unlike the out-of-range values below that
        // become -1. An empty sound name comes back as the list entry "keine".
        QTest::newRow("no effect") << 0 << 0 << "" << 0 << 0 << 0 << "keine" << 0;
        QTest::newRow("position 31 is random") << 10 << 31 << "" << 0 << 10 << -1 << "keine" << 0;
        QTest::newRow("random") << 10 << -1 << "" << 0 << 10 << -1 << "keine" << 0;
        // 40 has no place among the 32 entries, so the random entry is shown and OK stores its
        // value, -1. The row with -5 takes the same way.
        QTest::newRow("beyond the list") << 10 << 40 << "" << 0 << 10 << -1 << "keine" << 0;
        QTest::newRow("below the list") << 10 << -5 << "" << 0 << 10 << -1 << "keine" << 0;
        // Only files present in the Sound folder are listed. A name without an entry selects
        // "keine", and OK then replaces the old name in the model.
        QTest::newRow("vanished sound file")
            << 10 << 1 << "gone.mp3" << 0 << 10 << 1 << "keine" << 0;
        // The match ignores letter case, and the spelling on disk is stored, so "TUNE.Wav" becomes
        // "tune.wav".
        QTest::newRow("sound in other letter case")
            << 10 << 1 << "TUNE.Wav" << 0 << 10 << 1 << "tune.wav" << 0;
        // Only 1 ticks the box. Both 2 and -1 leave it clear and are therefore stored as 0.
        QTest::newRow("zoom filter 2") << 10 << 1 << "" << 2 << 10 << 1 << "keine" << 0;
        QTest::newRow("zoom filter -1") << 10 << 1 << "" << -1 << 10 << 1 << "keine" << 0;
        QTest::newRow("seconds above 2000") << 5000 << 1 << "" << 0 << 2000 << 1 << "keine" << 0;
        QTest::newRow("negative seconds") << -3 << 1 << "" << 0 << 0 << 1 << "keine" << 0;
    }
    void OkWithoutChangeStores()
    {
        QFETCH(int, seconds);
        QFETCH(int, transition);
        QFETCH(QString, sound);
        QFETCH(int, zoom);
        QFETCH(int, storedSeconds);
        QFETCH(int, storedTransition);
        QFETCH(QString, storedSound);
        QFETCH(int, storedZoom);
        WriteFile(FProgram + QStringLiteral("Sound/tune.wav"), "RIFF");
        // "Vorgabe" always reads the settings again; the file's values must not
        // win over the dialog's.
        WriteFile(FProgram + QStringLiteral("autorun.inf2"),
                  "[Vuridev]\nBilddauer=99\nBilduebergang=12\nSounddatei=other.mp3\n"
                  "Zoomfilter=1\n");
        FModel.DisplaySeconds = seconds;
        FModel.TransitionIndex = transition;
        FModel.SoundFile = sound;
        FModel.ZoomFilter = zoom;

        QVERIFY(RunAndPressOk());
        QCOMPARE(FModel.DisplaySeconds, storedSeconds);
        QCOMPARE(FModel.TransitionIndex, storedTransition);
        QCOMPARE(FModel.SoundFile, storedSound);
        QCOMPARE(FModel.ZoomFilter, storedZoom);
        QCOMPARE(FolderChoice, 0);
        // Neither a settings folder nor "Bilder" exists: the program folder.
        QCOMPARE(FModel.PictureFolder, FRoot->filePath(QStringLiteral("prog")));
    }

    void ControlsShowSettings()
    {
        WriteFile(FProgram + QStringLiteral("Sound/Tune.wav"), "RIFF");
        FModel.DisplaySeconds = 5000;
        FModel.TransitionIndex = 40;
        FModel.SoundFile = QStringLiteral("tune.WAV");
        FModel.ZoomFilter = 2;
        FolderChoice = 7;
        TfrmDiashowOptions dialog;
        // The list has to be filled before LoadControls, which can select a sound only if its
        // entry exists. Execute is not used here, so the test makes both calls itself.
        dialog.FillSoundList();
        dialog.LoadControls();
        QCOMPARE(dialog.eAnzeigedauer->text(), QStringLiteral("2000"));
        QCOMPARE(dialog.eBildwechsel->currentText(), QStringLiteral("* zufällig"));
        QCOMPARE(dialog.eSound->currentText(), QStringLiteral("Tune.wav"));
        QVERIFY(!dialog.eZoomFilter->isChecked());
        // A FolderChoice of 7 has no entry, so nothing is selected. After OK this -1 becomes the
        // new FolderChoice, as the last rows of FolderChoices show.
        QCOMPARE(dialog.eBildordner->currentIndex(), -1);
    }

    void FolderChoices_data()
    {
        QTest::addColumn<int>("choice");       // FolderChoice when the dialog opens
        QTest::addColumn<int>("stored");       // "DirIndex" in the user's store
        QTest::addColumn<QString>("before");   // PictureFolder when the dialog opens
        QTest::addColumn<QString>("existing"); // folders that exist, separated by "|"
        QTest::addColumn<int>("choiceAfter");
        QTest::addColumn<QString>("after"); // relative to the temporary folder
        QTest::newRow("Vorgabe takes the settings file's folder") << 0 << 0 << ""
                                                                  << "pics" << 0 << "pics";
        // "Eigene Bilder" exists here, so a dialog that followed the stored 1 would end up there.
        // Getting "pics" shows that FolderChoice decides.
        QTest::newRow("Vorgabe survives a stored choice of 1")
            << 0 << 1 << ""
            << "pics|docs/Eigene Bilder" << 0 << "pics";
        QTest::newRow("Vorgabe survives a stored choice of 2") << 0 << 2 << ""
                                                               << "pics|prog/Bilder" << 0 << "pics";
        QTest::newRow("Eigene Bilder") << 1 << 0 << ""
                                       << "docs/Eigene Bilder|pics" << 1 << "docs/Eigene Bilder";
        // The fallback goes to the program's "Bilder" folder although "pics" from the settings
        // file exists too. Only the folder is replaced; the choice remains 1.
        QTest::newRow("missing Eigene Bilder falls back and stays chosen")
            << 1 << 0 << ""
            << "pics|prog/Bilder" << 1 << "prog/Bilder";
        QTest::newRow("Programmordner") << 2 << 1 << ""
                                        << "prog/Bilder|docs/Eigene Bilder" << 2 << "prog/Bilder";
        // With neither of the program's picture folders to use, the result is the program folder
        // itself, again not "pics".
        QTest::newRow("missing Programmordner falls back to the program folder")
            << 2 << 0 << ""
            << "pics" << 2 << "prog";
        // With no entry selected, a PictureFolder that still exists is left alone, even though the
        // settings file names another one.
        QTest::newRow("outside the list keeps an existing folder") << 7 << 7 << "kept"
                                                                   << "kept|pics" << -1 << "kept";
        QTest::newRow("outside the list resolves a vanished folder like Vorgabe")
            << 7 << 1 << "vanished"
            << "pics|docs/Eigene Bilder" << -1 << "pics";
    }
    void FolderChoices()
    {
        QFETCH(int, choice);
        QFETCH(int, stored);
        QFETCH(QString, before);
        QFETCH(QString, existing);
        QFETCH(int, choiceAfter);
        QFETCH(QString, after);
        for (const QString &folder : existing.split(QLatin1Char('|')))
            QVERIFY(QDir(FRoot->path()).mkpath(folder));
        // Each row names "pics" in the settings file, including the "Programmordner" row, where
        // that folder is not created.
        WriteFile(FProgram + QStringLiteral("autorun.inf2"),
                  "[Vuridev]\nBilderordner=" + QFile::encodeName(FRoot->filePath("pics")) + "\n");
        StoreChoice(stored);
        FolderChoice = choice;
        // Rows give paths relative to the test root. An empty one must remain empty, because
        // filePath would turn it into a path inside the root.
        FModel.PictureFolder = before.isEmpty() ? QString() : FRoot->filePath(before);

        QVERIFY(RunAndPressOk());
        QCOMPARE(FolderChoice, choiceAfter);
        // cleanPath removes a separator at the end, so the row passes whether or not the dialog
        // leaves one on the folder.
        QCOMPARE(QDir::cleanPath(FModel.PictureFolder), FRoot->filePath(after));
        // Only the main window writes the choice, when it closes.
        QCOMPARE(TUserStore(FProg.RegistryKey)
                     .ReadString(QStringLiteral("Vuridev"), QStringLiteral("DirIndex")),
                 QString::number(stored));
    }

    void SoundList()
    {
        // Five names must appear whatever the case of their ending. The hidden ".h.wav", the wrong
        // endings "readme.txt" and "c.wav.txt", and "wav" without a dot must not.
        const QStringList files{"b.wav",  "A.WAV",      "x.mid",     "y.MP3", "z.wma",
                                ".h.wav", "readme.txt", "c.wav.txt", "wav",   "Song.Mid"};
        for (const QString &name : files)
            WriteFile(FProgram + QStringLiteral("Sound/") + name, "x");
        // Directories are matched by name as well: "dir.wav" is expected among the entries, while
        // ".d.mp3" is hidden and left out.
        QVERIFY(QDir(FProgram + QStringLiteral("Sound")).mkdir(QStringLiteral("dir.wav")));
        QVERIFY(QDir(FProgram + QStringLiteral("Sound")).mkdir(QStringLiteral(".d.mp3")));

        TfrmDiashowOptions dialog;
        dialog.FillSoundList();
        QStringList items;
        for (int i = 0; i < dialog.eSound->count(); ++i)
            items << dialog.eSound->itemText(i);
        QCOMPARE(dialog.eSound->currentIndex(), 0);
        QCOMPARE(items.first(), QStringLiteral("keine"));
        items.removeFirst();
        // Groups by pattern, each in the order the folder is listed.
        const QStringList wav = items.mid(0, 3);
        // After "keine" is removed, the three wav names fill places 0 to 2, the two mid names 3
        // and 4, and the mp3 and wma names 5 and 6.
        const QStringList mid = items.mid(3, 2);
        // Compared as sets, since the order within a group follows the folder listing, which can
        // differ between file systems.
        QCOMPARE(QSet<QString>(wav.begin(), wav.end()),
                 (QSet<QString>{"b.wav", "A.WAV", "dir.wav"}));
        QCOMPARE(QSet<QString>(mid.begin(), mid.end()), (QSet<QString>{"x.mid", "Song.Mid"}));
        // These two groups have one name each, so their order is fixed and can be compared
        // directly.
        QCOMPARE(items.mid(5), (QStringList{"y.MP3", "z.wma"}));
        QCOMPARE(items, SoundFileNames(FProgram + QStringLiteral("Sound/")));
    }

    // Two names that differ only in letter case: the stored one is chosen, and
    // OK keeps it; a name found only without regard to case takes the first.
    void SoundFileWithCaseWins_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown"); // empty: the first listed of the two
        QTest::newRow("a.wav") << "a.wav"
                               << "a.wav";
        QTest::newRow("A.WAV") << "A.WAV"
                               << "A.WAV";
        QTest::newRow("a.WAV, equal only without case") << "a.WAV"
                                                        << "";
        QTest::newRow("absent") << "b.wav"
                                << "keine";
    }
    void SoundFileWithCaseWins()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        // Needs a file system that tells letter case apart; on any other, the second write would
        // replace the first file instead of adding one.
        WriteFile(FProgram + QStringLiteral("Sound/a.wav"), "x");
        WriteFile(FProgram + QStringLiteral("Sound/A.WAV"), "x");
        // Which of the two names is listed first is known only at run time, so the expected value
        // is taken from the same listing.
        if (shown.isEmpty())
            shown = SoundFileNames(FProgram + QStringLiteral("Sound/")).first();
        FModel.SoundFile = stored;
        TfrmDiashowOptions dialog;
        QString selected;
        // The selection is noted while the dialog is open and before OK, so the test can tell the
        // entry shown from the name stored.
        TModalAnswers answers({[&](QWidget *) {
            selected = dialog.eSound->currentText();
            dialog.btnOK->click();
        }});
        QVERIFY(dialog.Execute());
        QCOMPARE(selected, shown);
        QCOMPARE(FModel.SoundFile, shown);
    }

    void MissingSoundFolderGivesOnlyKeine()
    {
        QVERIFY(QDir(FProgram + QStringLiteral("Sound")).removeRecursively());
        TfrmDiashowOptions dialog;
        dialog.FillSoundList();
        QCOMPARE(dialog.eSound->count(), 1);
        QCOMPARE(dialog.eSound->currentText(), QStringLiteral("keine"));
    }

    // Pressing "Öffnen" writes the controls to the model at once, and leaving without OK does not
    // take that back. Seconds go from 10 to 42 at the click; the later 55 never reaches the model.
    void OpenThenCloseWithoutOkKeepsValues()
    {
        QVERIFY(QDir(FRoot->path()).mkpath(QStringLiteral("prog/Bilder")));
        FModel.DisplaySeconds = 10;
        FModel.TransitionIndex = 1;
        FolderChoice = 0;
        TfrmDiashowOptions dialog;
        QString started;
        QStringList arguments;
        // Takes the place of the real program start, so no file manager opens and the command can
        // be inspected.
        dialog.SetRunProgram([&](const QString &path, const QStringList &list) {
            started = path;
            arguments = list;
        });
        TModalAnswers answers({[&](QWidget *) {
            dialog.eAnzeigedauer->SetValue(42);
            dialog.eBildwechsel->setCurrentIndex(3);
            dialog.eBildordner->setCurrentIndex(2);
            QTest::mouseClick(dialog.btBilderordnerOpen, Qt::LeftButton);
            // Changes after the click are dropped with the dialog.
            dialog.eAnzeigedauer->SetValue(55);
            dialog.reject();
        }});
        QVERIFY(!dialog.Execute());
        QCOMPARE(FModel.DisplaySeconds, 42);
        QCOMPARE(FModel.TransitionIndex, 3);
        QCOMPARE(FolderChoice, 2);
        QCOMPARE(FModel.PictureFolder, FProgram + QStringLiteral("Bilder"));
        QCOMPARE(started, QStringLiteral("/usr/bin/xdg-open"));
        // The folder must be one list element with forward slashes, although the entry in the list
        // is written with a backslash.
        QCOMPARE(arguments, QStringList{FProgram + QStringLiteral("Bilder")});
    }

    // "Öffnen" hands the folder to the desktop's opener: here the real
    // xdg-open, which starts a stand-in application for folders.
    void OpenHandsTheFolderToTheDesktopOpener_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("folder"); // below the test root
        QTest::newRow("Programmordner\\Bilder") << 2 << "prog/Bilder";
        QTest::newRow("Eigene Bilder: a blank in the name") << 1 << "docs/Eigene Bilder";
    }
    void OpenHandsTheFolderToTheDesktopOpener()
    {
        QFETCH(int, choice);
        QFETCH(QString, folder);
        // The folder has to exist, otherwise the choice would resolve to a fallback and a
        // different path would be opened.
        QVERIFY(QDir(FRoot->path()).mkpath(folder));
        const QString expected = FRoot->filePath(folder);
        TStandInOpener opener("inode/directory");
        // The documents folder of the private configuration folder.
        TStandInOpener::Write(opener.ConfigFolder() + QStringLiteral("/user-dirs.dirs"),
                              "XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(FDocuments) + "\"\n");

        FolderChoice = 0;
        TfrmDiashowOptions dialog;
        TModalAnswers answers({[&](QWidget *) {
            dialog.eBildordner->setCurrentIndex(choice);
            QTest::mouseClick(dialog.btBilderordnerOpen, Qt::LeftButton);
            dialog.reject();
        }});
        dialog.Execute();
        // An empty list shows that no problem was reported while the opener was started.
        QCOMPARE(FMessages, QStringList());
        QCOMPARE(FModel.PictureFolder, expected);
        // The opener runs as a separate process and may finish well after Execute returns. Its
        // arguments are read only once the marker file exists, with a limit of 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(opener.Marker()), 10000);
        // "Eigene Bilder" must arrive as a single argument; split at the blank, it would give two.
        QCOMPARE(opener.Arguments(), QStringList{expected});
    }

    // The counterpart to OpenThenCloseWithoutOkKeepsValues: without a click on "Öffnen", closing
    // leaves the model at 10 and the picture folder unresolved.
    void CloseWithoutOkStoresNothing()
    {
        FModel.DisplaySeconds = 10;
        TfrmDiashowOptions dialog;
        TModalAnswers answers({[&](QWidget *) {
            dialog.eAnzeigedauer->SetValue(42);
            dialog.close();
        }});
        QVERIFY(!dialog.Execute());
        QCOMPARE(FModel.DisplaySeconds, 10);
        QVERIFY(FModel.PictureFolder.isEmpty());
    }

    // Esc neither closes the dialog nor drops a change, wherever the focus is;
    // OK afterwards stores what was set before the Esc.
    void EscapeKeepsTheDialogOpen_data()
    {
        QTest::addColumn<QString>("focus"); // object name; empty: the dialog itself
        QTest::newRow("seconds field") << "eAnzeigedauer";
        QTest::newRow("transition list") << "eBildwechsel";
        QTest::newRow("sound list") << "eSound";
        QTest::newRow("zoom filter") << "eZoomFilter";
        QTest::newRow("OK button") << "btnOK";
        QTest::newRow("dialog") << "";
    }
    void EscapeKeepsTheDialogOpen()
    {
        QFETCH(QString, focus);
        FModel.DisplaySeconds = 10;
        TfrmDiashowOptions dialog;
        bool openAfterEscape = false;
        TModalAnswers answers({[&](QWidget *) {
            dialog.eAnzeigedauer->SetValue(42);
            QWidget *target = focus.isEmpty() ? static_cast<QWidget *>(&dialog)
                                              : dialog.findChild<QWidget *>(focus);
            // A control that is not found must not stop the sequence, since Return is still needed
            // to end Execute. The check after Execute reports the missing name.
            if (!target)
                target = &dialog;
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Escape);
            // Sampled between the two keys, because after Execute the dialog is closed whatever
            // Esc did.
            openAfterEscape = dialog.isVisible();
            // Sent to the dialog and not to the focused control, so that the default button, OK,
            // is pressed in each row.
            QTest::keyClick(&dialog, Qt::Key_Return);
        }});
        const bool accepted = dialog.Execute();
        // The checks wait until Execute is over. Inside the answer, a failing macro would return
        // from the lambda before Return was sent and leave the dialog open.
        QVERIFY(dialog.findChild<QWidget *>(focus) || focus.isEmpty());
        QVERIFY(openAfterEscape);
        QVERIFY(accepted);
        QCOMPARE(FModel.DisplaySeconds, 42);
    }

    void EnterInTheSecondsFieldIsOk()
    {
        FModel.DisplaySeconds = 10;
        TfrmDiashowOptions dialog;
        TModalAnswers answers({[&](QWidget *) {
            dialog.eAnzeigedauer->setFocus();
            // Typing then replaces the 10 in the field; otherwise the digits of 25 would be added
            // to it.
            dialog.eAnzeigedauer->selectAll();
            QTest::keyClicks(dialog.eAnzeigedauer, QStringLiteral("25"));
            QTest::keyClick(dialog.eAnzeigedauer, Qt::Key_Return);
        }});
        QVERIFY(dialog.Execute());
        QCOMPARE(FModel.DisplaySeconds, 25);
    }

    void Shortcut_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("subFolder");
        QTest::addColumn<bool>("desktopExists");
        QTest::addColumn<QStringList>("files"); // below the temporary folder
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("questions");
        const QString created = QStringLiteral(
            "Auf dem Desktop wurde ein Programmsymbol mit dem Namen\n\"PQS Vuridev\" angelegt."
            "\n\nSie können das Programm zukünftig durch Klick auf dieses Symbol starten.");
        QTest::newRow("no creates nothing")
            << false << false << true << QStringList() << QStringList() << 1;
        QTest::newRow("yes, on the desktop")
            << true << false << true << QStringList{"Desktop/PQS Vuridev.desktop"}
            << QStringList{created} << 1;
        // An existing subfolder on the desktop receives the shortcut and brings up a second
        // question, which the test answers with No. That leaves one file and two questions.
        QTest::newRow("yes, in the maker's folder, then asked for the desktop")
            << true << true << true << QStringList{"Desktop/Brenk Software/PQS Vuridev.desktop"}
            << QStringList{created} << 2;
        // Saying yes is not enough when the desktop folder is missing: two messages are expected
        // in this order, the first with the path of the running test program.
        QTest::newRow("no desktop folder")
            << true << false << false << QStringList()
            << QStringList{QStringLiteral("Could not create shortcut to ") +
                               QCoreApplication::applicationFilePath(),
                           "Programmsymbol konnte nicht angelegt werden."}
            << 1;
    }
    void Shortcut()
    {
        QFETCH(bool, yes);
        QFETCH(bool, subFolder);
        QFETCH(bool, desktopExists);
        QFETCH(QStringList, files);
        QFETCH(QStringList, messages);
        QFETCH(int, questions);
        const QString desktop = FRoot->filePath(QStringLiteral("Desktop"));
        if (desktopExists)
            QVERIFY(QDir().mkpath(desktop));
        // mkpath also creates missing parents, so the desktop folder would come into being with
        // the subfolder.
        if (subFolder)
            QVERIFY(QDir().mkpath(desktop + QStringLiteral("/Brenk Software")));
        // Only the "Desktop" entry under ShellFolders gets a path; any other lookup returns a null
        // string, so the user's real folders stay out of the test.
        SetShellFolderReader([&](TShellFolderKey key, const QString &name) {
            return key == TShellFolderKey::ShellFolders && name == QLatin1String("Desktop")
                       ? desktop
                       : QString();
        });
        TfrmDiashowOptions dialog;
        QStringList asked;
        // Two answers are queued, but the second is used only if a second question appears.
        // Answered tells how many were needed.
        TModalAnswers answers({TModalAnswers::Press(yes ? QMessageBox::Yes : QMessageBox::No),
                               TModalAnswers::Press(QMessageBox::No)});
        dialog.btShortcutClick();
        QCOMPARE(answers.Answered(), questions);
        QCOMPARE(answers.Texts.first(),
                 QStringLiteral("Möchten Sie ein Programmsymbol zum Starten des Programms auf dem "
                                "Desktop anlegen?"));
        if (questions > 1)
            QCOMPARE(answers.Texts[1],
                     QStringLiteral("Möchten Sie auch ein Symbol auf dem Desktop einfügen?"));
        QCOMPARE(FMessages, messages);
        QStringList found;
        // Searches the whole test root, so a shortcut placed in the wrong folder also makes the
        // comparison fail.
        QDirIterator it(FRoot->path(), {QStringLiteral("*.desktop")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(FRoot->path()).relativeFilePath(it.next());
        QCOMPARE(found, files);
    }

    void ShortcutQuestionHasProductCaption()
    {
        TfrmDiashowOptions dialog;
        QString caption;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QWidget *owner = nullptr;
        QStringList buttons;
        bool defaultYes = false;
        // Everything is copied out while the box is open, and the checks follow after the call. A
        // failing check in here would return before No was clicked.
        TModalAnswers answers({[&](QWidget *window) {
            auto *box = qobject_cast<QMessageBox *>(window);
            caption = box->windowTitle();
            icon = box->icon();
            owner = box->parentWidget();
            buttons = {box->button(QMessageBox::Yes)->text(), box->button(QMessageBox::No)->text()};
            defaultYes = box->defaultButton() == box->button(QMessageBox::Yes);
            box->button(QMessageBox::No)->click();
        }});
        dialog.btShortcutClick();
        QCOMPARE(caption, QStringLiteral("PQS Vuridev"));
        QCOMPARE(icon, QMessageBox::Question);
        QCOMPARE(owner, &dialog);
        QCOMPARE(buttons, (QStringList{QStringLiteral("&Ja"), QStringLiteral("&Nein")}));
        QVERIFY(defaultYes);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the generated moc code is included below, where
// the class is already complete.
VURIDEV_TEST(TestOptions)
#include "TestOptions.moc"
