/*
 * Drives the main window over real folders on disk and checks how the series tree, preview,
 * picture count, Start button and prepared pictures follow the choice of a series. init builds a
 * temporary program folder and resets the program and model objects, which the window reaches
 * through the globals PQProg and PQDiashow; the folders have to exist before the window is
 * constructed unless a case tests that they are listed again. Choices are made through the tree,
 * and results are read from widgets found by object name and from the model. Start and the options
 * button block while their window is open, so a timer set beforehand inspects and closes it.
 */
#include "TestRegistry.h"
#include "model/pqDiashow.h"
#include "sys/PQProg.h"
#include "sys/UserStore.h"
#include "ui/fShow.h"
#include "ui/fmain.h"
#include "view/PicturePrefetch.h"
#include "view/PictureView.h"
#include "view/PreviewView.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>

// Each case builds a program folder with a picture folder "Bilder" of its own
// and opens a fresh main window on it.
class TestMainWindow : public QObject
{
    Q_OBJECT

    TPQProg FProg;
    // The window fills this model when a series is chosen; an empty Pictures list is how the cases
    // recognise that no series is in use.
    TPQDiashow FModel;
    // Held by pointer so that init can replace the folder and cleanup can delete it from disk at a
    // fixed moment.
    std::unique_ptr<QTemporaryDir> FProgram;
    // Counts the init calls, so that each case puts a different name into its version record.
    int FRun = 0;

    // With no argument this is the picture folder itself, without a trailing slash; "A/Bild 0.png"
    // gives the path of that file below it. The cases compare these strings directly with
    // SeriesFolder and NodePath.
    QString Pictures(const QString &relative = QString()) const
    {
        return FProgram->filePath(QStringLiteral("Bilder")) +
               (relative.isEmpty() ? QString() : QLatin1Char('/') + relative);
    }
    // A failed save is recorded as a test failure, but QVERIFY leaves only this helper; the caller
    // goes on.
    static void WritePicture(const QString &path, QSize size = QSize(40, 30),
                             QColor colour = Qt::red)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        QVERIFY(image.save(path, "PNG"));
    }
    // Zero pictures give an empty folder, which is still a series in the tree. Numbering starts at
    // 0, so three pictures are "Bild 0.png" to "Bild 2.png".
    void MakeSeries(const QString &name, int pictures)
    {
        QVERIFY(QDir().mkpath(Pictures(name)));
        for (int i = 0; i < pictures; ++i)
            WritePicture(Pictures(name + QStringLiteral("/Bild %1.png").arg(i)));
    }
    static QTreeWidget *Tree(TfrmMain &window)
    {
        return window.findChild<QTreeWidget *>(QStringLiteral("tvFormu"));
    }
    static TPreviewView *Preview(TfrmMain &window)
    {
        return window.findChild<TPreviewView *>(QStringLiteral("imPreview"));
    }
    static QString Count(TfrmMain &window)
    {
        return window.findChild<QLabel *>(QStringLiteral("lbBilderzahl"))->text();
    }
    static bool StartEnabled(TfrmMain &window)
    {
        return window.findChild<QPushButton *>(QStringLiteral("btStart"))->isEnabled();
    }
    // Finds only nodes that are already in the tree, so a sub-folder is not found before its
    // parent has been opened. If a name occurs twice the first match is returned, and null if
    // there is none.
    static QTreeWidgetItem *Node(TfrmMain &window, const QString &text)
    {
        const auto found = Tree(window)->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }
    // Keeps the order of the tree, so comparing the list also checks the sorting.
    static QStringList TopLevel(TfrmMain &window)
    {
        QStringList names;
        for (int i = 0; i < Tree(window)->topLevelItemCount(); ++i)
            names << Tree(window)->topLevelItem(i)->text(0);
        return names;
    }

private Q_SLOTS:
    void init()
    {
        FProgram = std::make_unique<QTemporaryDir>();
        FProg = TPQProg();
        FProg.ReadVersionInfo(TVersionRecord{
            std::nullopt, QStringLiteral("Vuridev Main Window Test %1").arg(++FRun), std::nullopt});
        // The window looks for "Bilder" and the logo below this folder, so it has to be set before
        // a case constructs one.
        FProg.SetProgramFolder(FProgram->path());
        FModel = TPQDiashow();
        PQProg = &FProg;
        PQDiashow = &FModel;
        // A global that outlives the cases; EscClosesAndStoresChoiceAsText changes it.
        FolderChoice = 0;
        QVERIFY(QDir(FProgram->path()).mkdir(QStringLiteral("Bilder")));
    }
    void cleanup()
    {
        // No worker may outlive the pictures it reads (a chosen series has
        // its show's start prepared).
        QTRY_COMPARE_WITH_TIMEOUT(TPicturePrefetch::RunningWorkers(), 0, 10000);
        // Removes the settings file a closing window may have written. It needs RegistryKey, so it
        // comes while FProg still belongs to this case.
        QFile::remove(TUserStore(FProg.RegistryKey).FileName());
        PQProg = nullptr;
        PQDiashow = nullptr;
        // Comes last: deleting the folder takes the pictures with it, and by now the wait above
        // has seen the workers end.
        FProgram.reset();
    }

    void LayoutOfTheParts()
    {
        TfrmMain window;
        QCOMPARE(window.size(), QSize(640, 480));
        QCOMPARE(window.windowTitle(), QStringLiteral("PQS Vuridev"));
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        auto *start = window.findChild<QPushButton *>(QStringLiteral("btStart"));
        QCOMPARE(start->geometry(), QRect(360, 408, 201, 49));
        QCOMPARE(start->toolTip(), QStringLiteral("Vuridev starten"));
        QCOMPARE(Tree(window)->geometry(), QRect(48, 96, 409, 305));
        QCOMPARE(Tree(window)->indentation(), 19);
        QCOMPARE(Preview(window)->geometry(), QRect(487, 54, 97, 89));
        // The outline: the corners are outside, the body and the port inside.
        QVERIFY(!window.mask().contains(QPoint(2, 2)));
        QVERIFY(!window.mask().contains(QPoint(637, 477)));
        QVERIFY(window.mask().contains(QPoint(200, 200)));
        // The middle of the preview: 487 + 48 and 54 + 44. The next point lies on the Start
        // button, so both controls are within the visible shape.
        QVERIFY(window.mask().contains(QPoint(535, 98)));
        QVERIFY(window.mask().contains(QPoint(460, 430)));
    }

    void LogoAtStartUp_data()
    {
        QTest::addColumn<bool>("inPictures");
        QTest::addColumn<bool>("inProgram");
        // qRgb sets the alpha byte to 255, so no colour made with it, not even black, can be
        // mistaken for the 0.
        QTest::addColumn<QRgb>("shown"); // 0: preview hidden
        // The logos differ in colour, blue in the picture folder and green in the program folder,
        // so the colour tells which file was taken when both exist.
        QTest::newRow("picture folder first") << true << true << qRgb(0, 0, 255);
        QTest::newRow("program folder next") << false << true << qRgb(0, 255, 0);
        QTest::newRow("none: hidden") << false << false << QRgb(0);
    }
    void LogoAtStartUp()
    {
        QFETCH(bool, inPictures);
        QFETCH(bool, inProgram);
        QFETCH(QRgb, shown);
        // The logo files are PNG pictures named like JPEGs: the reader goes by
        // the extension, so they must be real JPEGs.
        if (inPictures) {
            QImage image(20, 20, QImage::Format_RGB32);
            image.fill(Qt::blue);
            QVERIFY(image.save(Pictures(QStringLiteral("_logo.jpg")), "JPEG", 100));
        }
        if (inProgram) {
            QImage image(20, 20, QImage::Format_RGB32);
            image.fill(Qt::green);
            QVERIFY(image.save(FProgram->filePath(QStringLiteral("_logo.jpg")), "JPEG", 100));
        }
        TfrmMain window;
        window.show();
        QCOMPARE(Preview(window)->isVisible(), shown != 0);
        if (shown) {
            // The middle of the 97 by 89 preview. JPEG is lossy even at quality 100, so each
            // channel may be off by up to 7.
            const QColor centre = Preview(window)->grab().toImage().pixelColor(48, 44);
            QVERIFY2(qAbs(centre.red() - qRed(shown)) < 8 &&
                         qAbs(centre.green() - qGreen(shown)) < 8 &&
                         qAbs(centre.blue() - qBlue(shown)) < 8,
                     qPrintable(centre.name()));
        }
    }

    void SingleSeriesHighlightedButNotScanned()
    {
        MakeSeries(QStringLiteral("Urlaub"), 3);
        TfrmMain window;
        // A lone top-level folder becomes the current item by itself. Its pictures are not read
        // yet, so the count label is empty instead of "3 Bilder".
        QCOMPARE(Tree(window)->currentItem()->text(0), QStringLiteral("Urlaub"));
        QVERIFY(FModel.Pictures.isEmpty());
        QVERIFY(!StartEnabled(window));
        QCOMPARE(Count(window), QString());
    }

    // The single series is highlighted but not in use; choosing it with the
    // mouse or the Enter key still puts it in use, and Start then starts it.
    void SingleSeriesChosenWhileHighlighted_data()
    {
        QTest::addColumn<bool>("byMouse");
        QTest::newRow("click") << true;
        QTest::newRow("Enter") << false;
    }
    void SingleSeriesChosenWhileHighlighted()
    {
        QFETCH(bool, byMouse);
        MakeSeries(QStringLiteral("Urlaub"), 3);
        TfrmMain window;
        window.show();
        // The click below needs the item's rectangle in a tree that is laid out and on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTreeWidget *tree = Tree(window);
        QTreeWidgetItem *series = Node(window, QStringLiteral("Urlaub"));
        // The node is already current, so choosing it changes no current item; the window has to
        // react to the click or the key itself.
        QVERIFY(series->isSelected());
        // Item views take mouse events on their viewport, and visualItemRect is given in viewport
        // coordinates; keys go to the tree itself.
        if (byMouse)
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                              tree->visualItemRect(series).center());
        else
            QTest::keyClick(tree, Qt::Key_Return);
        QCOMPARE(FModel.SeriesFolder, Pictures(QStringLiteral("Urlaub")));
        QCOMPARE(FModel.Pictures.size(), 3);
        QCOMPARE(Count(window), QStringLiteral("3 Bilder"));
        QVERIFY(StartEnabled(window));
        QVERIFY(series->isExpanded());
        QVERIFY(Preview(window)->isVisible());

        int shownIndex = 0;
        // Set before the click on Start, which returns only after the show has been closed. The
        // timer fires in the show's event loop. If no show opened, shownIndex would stay 0 and the
        // comparison with 1 would fail.
        QTimer::singleShot(0, this, [&] {
            if (QWidget *show = QApplication::activeModalWidget()) {
                shownIndex = CurrentIndex;
                show->close();
            }
        });
        auto *start = window.findChild<QPushButton *>(QStringLiteral("btStart"));
        QTest::mouseClick(start, Qt::LeftButton);
        QCOMPARE(shownIndex, 1);
        // The end of the show leaves the series in use, so it can be started again at once.
        QCOMPARE(FModel.Pictures.size(), 3);
        QVERIFY(StartEnabled(window));
    }

    // Return in the tree starts the chosen series, as a click on Start does;
    // in a tree without a playable series it does nothing.
    void ReturnInTheTreeStartsTheChosenSeries()
    {
        MakeSeries(QStringLiteral("A"), 2);
        MakeSeries(QStringLiteral("Leer"), 0);
        TfrmMain window;
        window.show();
        window.activateWindow();
        // setFocus gives a widget the real keyboard focus only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTreeWidget *tree = Tree(window);
        tree->setFocus();
        int shows = 0;
        QTimer closer;
        // A repeating timer, because the start is queued behind the key and the show opens at a
        // moment the case cannot foresee. It also closes and counts any show that should not have
        // opened.
        connect(&closer, &QTimer::timeout, this, [&] {
            if (QWidget *show = QApplication::activeModalWidget()) {
                ++shows;
                show->close();
            }
        });
        closer.start(10);

        tree->setCurrentItem(Node(window, QStringLiteral("Leer")));
        QVERIFY(!StartEnabled(window));
        QTest::keyClick(tree, Qt::Key_Return);
        // A start would be queued behind the key; nothing is.
        QCoreApplication::processEvents();
        QCOMPARE(shows, 0);

        tree->setCurrentItem(Node(window, QStringLiteral("A")));
        QVERIFY(StartEnabled(window));
        QTest::keyClick(tree, Qt::Key_Return);
        // Runs the event loop until the queued start has opened the show and the timer has closed
        // it.
        QTRY_COMPARE_WITH_TIMEOUT(shows, 1, 5000);
        QCOMPARE(FModel.SeriesFolder, Pictures(QStringLiteral("A")));
    }

    // A series shown without the main window: the window stays hidden, the
    // show runs, and its end is the program's; a series handed over while
    // it runs takes its place. A series without pictures shows nothing.
    void SeriesShownAloneEndsTheProgramWithTheShow()
    {
        MakeSeries(QStringLiteral("A"), 2);
        MakeSeries(QStringLiteral("B"), 3);
        MakeSeries(QStringLiteral("Leer"), 0);
        TfrmMain window;
        // Records the signal from the start, so that an early one during the hand-over would be
        // counted too.
        QSignalSpy ended(&window, &TfrmMain::ShowAloneEnded);
        // The result tells whether a show is running; for a folder without pictures it is false
        // and no window appears.
        QVERIFY(!window.ShowSeries(Pictures(QStringLiteral("Leer")), true));
        QVERIFY(!window.isVisible());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);

        // Unlike a click on Start, this returns while the show is still open, so the case can go
        // on beside it without a timer.
        QVERIFY(window.ShowSeries(Pictures(QStringLiteral("A")), true));
        auto *show = qobject_cast<TfrmShow *>(QApplication::activeModalWidget());
        QVERIFY(show && show->Showing());
        QVERIFY(!window.isVisible());
        // The open show takes over the new series: the model now holds the three pictures of B
        // instead of the two of A, and the end signal has not been sent.
        QVERIFY(window.ShowSeries(Pictures(QStringLiteral("B")), false));
        QVERIFY(show->Showing());
        QCOMPARE(FModel.Pictures.size(), 3);
        QCOMPARE(ended.size(), 0);
        show->close();
        // The signal has to be out by the time close returns, since no event loop runs in between.
        QCOMPARE(ended.size(), 1);
        QVERIFY(!window.isVisible());
    }

    // The preview sits in the face's white port: the bands beside a picture
    // of another shape are white.
    void PreviewBandsAreWhite_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("band");
        // The picture keeps its proportions: 10 by 80 at the full height of 89 is about 11 wide,
        // so x = 3 lies in the left band. Likewise 90 by 10 at the full width of 97 is about 11
        // high, and y = 3 lies above it.
        QTest::newRow("tall picture: bands left and right") << QSize(10, 80) << QPoint(3, 44);
        QTest::newRow("wide picture: bands above and below") << QSize(90, 10) << QPoint(48, 3);
    }
    void PreviewBandsAreWhite()
    {
        QFETCH(QSize, size);
        QFETCH(QPoint, band);
        QVERIFY(QDir().mkpath(Pictures(QStringLiteral("A"))));
        WritePicture(Pictures(QStringLiteral("A/Bild.png")), size, Qt::red);
        // A second series keeps A from being highlighted at start-up. Were A already the current
        // item, setCurrentItem below would change nothing and no series would be chosen.
        MakeSeries(QStringLiteral("B"), 1);
        TfrmMain window;
        window.show();
        Tree(window)->setCurrentItem(Node(window, QStringLiteral("A")));
        QVERIFY(Preview(window)->isVisible());
        const QImage shown = Preview(window)->grab().toImage();
        QCOMPARE(shown.pixelColor(48, 44), QColor(Qt::red));
        QCOMPARE(shown.pixelColor(band), QColor(Qt::white));
    }

    // Choosing a series has the show's first two pictures decoded ahead, for
    // the screen the show covers, while the preview makes its own small one;
    // Start takes the first, and the series is prepared again after the
    // show. Another series, one without pictures and the options dialog drop
    // what was prepared.
    void ChoosingASeriesPreparesItsStart()
    {
        QVERIFY(QDir().mkpath(Pictures(QStringLiteral("A"))));
        // JPEGs, which the preview decodes reduced to its own size.
        for (int i = 0; i < 3; ++i) {
            // Much larger than the preview, so a reduced picture can be told from the full one by
            // its width.
            QImage image(1200, 900, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            QVERIFY(image.save(Pictures(QStringLiteral("A/Bild %1.jpg").arg(i)), "JPEG"));
        }
        MakeSeries(QStringLiteral("B"), 2);
        MakeSeries(QStringLiteral("Leer"), 0);
        TfrmMain window;
        window.show();
        // The show window is not created with the main window but when a series is first chosen,
        // and it stays hidden until Start.
        QVERIFY(!window.findChild<TfrmShow *>());
        Tree(window)->setCurrentItem(Node(window, QStringLiteral("A")));
        auto *show = window.findChild<TfrmShow *>();
        QVERIFY(show);
        QVERIFY(!show->isVisible());
        TPicturePrefetch &prefetch = show->Prefetch();
        const QStringList a{Pictures(QStringLiteral("A/Bild 0.jpg")),
                            Pictures(QStringLiteral("A/Bild 1.jpg"))};
        // Wanted names the pictures asked for, in show order: the first two of three, whether or
        // not they are decoded yet.
        QCOMPARE(prefetch.Wanted(), a);
        QVERIFY(Preview(window)->isVisible());
        QVERIFY(Preview(window)->Picture().Width() < 1200);
        // Decoding runs in workers, so the case waits for both pictures and for the workers to be
        // done; otherwise Start might find the first one unfinished.
        QTRY_VERIFY(prefetch.IsPrepared(a[0]) && prefetch.IsPrepared(a[1]) && !prefetch.Busy());

        int shownIndex = 0;
        // Starts at -1, so a show that never opened differs from one that took nothing from the
        // prepared pictures.
        int taken = -1;
        QSize shownSize;
        QTimer::singleShot(0, this, [&] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                shownIndex = CurrentIndex;
                taken = prefetch.TakenCount();
                shownSize = show->PictureView->PictureSize();
                modal->close();
            }
        });
        window.findChild<QPushButton *>(QStringLiteral("btStart"))->click();
        QCOMPARE(shownIndex, 1);
        QCOMPARE(taken, 1);
        // The show has the picture in its full size, not the reduced one made for the preview.
        QCOMPARE(shownSize, QSize(1200, 900));
        // Closing hides the show window but does not delete it; the prefetch reference below still
        // belongs to it.
        QVERIFY(!show->isVisible());
        QCOMPARE(prefetch.Wanted(), a);

        Tree(window)->setCurrentItem(Node(window, QStringLiteral("B")));
        QCOMPARE(prefetch.Wanted(), QStringList({Pictures(QStringLiteral("B/Bild 0.png")),
                                                 Pictures(QStringLiteral("B/Bild 1.png"))}));
        // Prepared pictures of the former series are released at once, not just when those of B
        // are ready.
        QVERIFY(!prefetch.IsPrepared(a[0]) && !prefetch.IsPrepared(a[1]));
        Tree(window)->setCurrentItem(Node(window, QStringLiteral("Leer")));
        QVERIFY(prefetch.Wanted().isEmpty());
        QCOMPARE(prefetch.PreparedCount(), 0);

        Tree(window)->setCurrentItem(Node(window, QStringLiteral("B")));
        // Waits until both pictures of B are prepared, so that the options dialog really has
        // something to drop.
        QTRY_VERIFY(prefetch.PreparedCount() == 2);
        // The click on the options button blocks until the dialog is left, so its closing is
        // queued first.
        QTimer::singleShot(0, this, [] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        window.findChild<QToolButton *>(QStringLiteral("btDiashowOptions"))->click();
        QVERIFY(prefetch.Wanted().isEmpty());
        QCOMPARE(prefetch.PreparedCount(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(TPicturePrefetch::RunningWorkers(), 0, 10000);
    }

    void FocusAloneSelectsNoSeries()
    {
        MakeSeries(QStringLiteral("A"), 2);
        MakeSeries(QStringLiteral("B"), 1);
        TfrmMain window;
        window.show();
        // The event is sent directly to the tree, so the case does not depend on whether the
        // desktop activates the window. Qt item views may pick a current item when focus arrives,
        // and that must not count as a choice.
        QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(Tree(window), &focus);
        QVERIFY(FModel.Pictures.isEmpty());
        QVERIFY(!StartEnabled(window));
        QCOMPARE(Count(window), QString());
    }

    void PictureCounts_data()
    {
        QTest::addColumn<int>("pictures");
        QTest::addColumn<QString>("label");
        QTest::newRow("one") << 1 << "1 Bild";
        QTest::newRow("twelve") << 12 << "12 Bilder";
        // An empty series leaves the label blank instead of showing "0 Bilder".
        QTest::newRow("none") << 0 << "";
    }
    void PictureCounts()
    {
        QFETCH(int, pictures);
        QFETCH(QString, label);
        MakeSeries(QStringLiteral("A"), pictures);
        MakeSeries(QStringLiteral("B"), 2);
        TfrmMain window;
        window.show();
        // With two series there may or may not be a current item, but none may be in use yet.
        QVERIFY(!Tree(window)->currentItem() || FModel.Pictures.isEmpty());
        Tree(window)->setCurrentItem(Node(window, QStringLiteral("A")));
        // An empty series is taken into the model as well; only Start and the preview depend on
        // the number of pictures.
        QCOMPARE(FModel.SeriesFolder, Pictures(QStringLiteral("A")));
        QCOMPARE(FModel.Pictures.size(), pictures);
        QCOMPARE(Count(window), label);
        QCOMPARE(StartEnabled(window), pictures > 0);
        QCOMPARE(Preview(window)->isVisible(), pictures > 0);
        // If a wait cursor is set while the folder is read, it has to be taken back for an empty
        // series too.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void FirstPictureNamingAFolder_data()
    {
        QTest::addColumn<bool>("programLogo");
        QTest::newRow("preview never held a picture: hidden") << false;
        QTest::newRow("preview held the logo: blank area") << true;
    }
    void FirstPictureNamingAFolder()
    {
        // Only a logo in the program folder, if any: it is not taken for a
        // first picture that is no file.
        QFETCH(bool, programLogo);
        MakeSeries(QStringLiteral("A"), 0);
        MakeSeries(QStringLiteral("B"), 0);
        // A folder whose name ends like a picture. The listing goes by the name, so it counts as
        // one picture and enables Start, but it cannot be loaded for the preview.
        QVERIFY(QDir().mkpath(Pictures(QStringLiteral("A/Ordner.jpg"))));
        if (programLogo) {
            QImage logo(20, 20, QImage::Format_RGB32);
            logo.fill(Qt::green);
            QVERIFY(logo.save(FProgram->filePath(QStringLiteral("_logo.jpg")), "JPEG"));
        }
        TfrmMain window;
        window.show();
        QCOMPARE(Preview(window)->isVisible(), programLogo);
        Tree(window)->setCurrentItem(Node(window, QStringLiteral("A")));
        QCOMPARE(FModel.Pictures, QStringList({"Ordner.jpg"}));
        QCOMPARE(Count(window), QStringLiteral("1 Bild"));
        QVERIFY(StartEnabled(window));
        QCOMPARE(Preview(window)->isVisible(), programLogo);
        if (programLogo) {
            const QImage shown = Preview(window)->grab().toImage();
            // Middle and corner have the same colour, so the area is blank. A green logo still
            // shown there would be scaled to 89 by 89, leaving bands of 4 at the sides, and the
            // corner would differ from the middle.
            QCOMPARE(shown.pixelColor(48, 44), shown.pixelColor(2, 2));
        }
    }

    void SubfoldersListedAgainOnEveryOpening()
    {
        MakeSeries(QStringLiteral("A"), 1);
        MakeSeries(QStringLiteral("B"), 1);
        QVERIFY(QDir().mkpath(Pictures(QStringLiteral("A/Tag 1"))));
        QVERIFY(QDir().mkpath(Pictures(QStringLiteral("A/.versteckt"))));
        TfrmMain window;
        QTreeWidgetItem *a = Node(window, QStringLiteral("A"));
        // Before the first opening a node holds one placeholder child, which lets the tree offer
        // to expand it without the sub-folder having been read.
        QCOMPARE(a->childCount(), 1);
        QCOMPARE(a->child(0)->text(0), QStringLiteral("Neues Fotoalbum"));
        // Opening replaces the placeholder by the real sub-folders; the hidden one is left out, so
        // the number of children stays 1.
        a->setExpanded(true);
        QCOMPARE(a->childCount(), 1);
        QCOMPARE(a->child(0)->text(0), QStringLiteral("Tag 1"));
        // The new node has a placeholder of its own, with a different text from the one at the top
        // level.
        QCOMPARE(a->child(0)->child(0)->text(0), QStringLiteral("Neues Album"));
        QCOMPARE(window.NodePath(a->child(0)), Pictures(QStringLiteral("A/Tag 1")));

        a->setExpanded(false);
        // Created while the node is closed, so it can appear only if opening reads the folder
        // again. The children are fetched anew from the parent afterwards, as a new listing may
        // replace the items.
        QVERIFY(QDir().mkpath(Pictures(QStringLiteral("A/Tag 2"))));
        a->setExpanded(true);
        QCOMPARE(a->childCount(), 2);
        QCOMPARE(a->child(1)->text(0), QStringLiteral("Tag 2"));

        // A node without sub-folders ends up without children.
        QTreeWidgetItem *tag = a->child(0);
        // "Tag 1" has no sub-folders, so opening it removes the placeholder and adds nothing.
        tag->setExpanded(true);
        QCOMPARE(tag->childCount(), 0);
    }

    void HiddenFoldersAbsentAndFilesIgnored()
    {
        MakeSeries(QStringLiteral("Zoo"), 0);
        MakeSeries(QStringLiteral("alpen"), 0);
        MakeSeries(QStringLiteral(".cache"), 0);
        // A loose picture directly in the picture folder does not become a node.
        WritePicture(Pictures(QStringLiteral("lose.png")));
        TfrmMain window;
        // The order ignores case: by character code "Zoo" would come before "alpen".
        QCOMPARE(TopLevel(window), QStringList({"alpen", "Zoo"}));
    }

    void OptionsDialogLeavesNoSeriesInUse()
    {
        MakeSeries(QStringLiteral("A"), 2);
        MakeSeries(QStringLiteral("B"), 1);
        TfrmMain window;
        window.show();
        Tree(window)->setCurrentItem(Node(window, QStringLiteral("A")));
        QVERIFY(StartEnabled(window));
        // Added after the window has read the folder, so its node below proves that the tree is
        // rebuilt after the dialog, even when that is left without OK.
        MakeSeries(QStringLiteral("C"), 1);
        // The dialog is left without OK.
        bool opened = false;
        QTimer::singleShot(0, this, [&] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                opened = true;
                dialog->reject();
            }
        });
        window.findChild<QToolButton *>(QStringLiteral("btDiashowOptions"))->click();
        // Without this, a dialog that never opened would not be noticed as the cause of a failure
        // further down.
        QVERIFY(opened);
        QCOMPARE(TopLevel(window), QStringList({"A", "B", "C"}));
        QVERIFY(FModel.Pictures.isEmpty());
        QVERIFY(!StartEnabled(window));
        QCOMPARE(Count(window), QString());
    }

    void EscClosesAndStoresChoiceAsText()
    {
        MakeSeries(QStringLiteral("A"), 1);
        TfrmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // init left 0 here, so a stored 2 shows that closing wrote the current value.
        FolderChoice = 2;
        // A real key press goes to the widget with the focus, and the window has to react to Esc
        // from there; the window itself is used if nothing has the focus.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(target, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
        // A new store object on the same key reads back what closing wrote, and the value is
        // expected as the text "2". cleanup deletes the file.
        QCOMPARE(TUserStore(FProg.RegistryKey)
                     .ReadString(QStringLiteral("Vuridev"), QStringLiteral("DirIndex")),
                 QStringLiteral("2"));
    }
};

VURIDEV_TEST(TestMainWindow)
#include "TestMainWindow.moc"
