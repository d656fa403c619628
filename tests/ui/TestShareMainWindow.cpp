/*
 * Checks that the main window stays usable and tells the truth when calls into its picture folder
 * hang, fail or come late. A case writes its series through FShare->Source(), sets fault rules,
 * makes a window and then reads its tree, count label, Start button and preview. The window finds
 * its program data and model through global pointers, which init() aims at this object's members
 * and cleanup() clears again once the workers have finished. Timers and TLoopLatency measure how
 * long the user-interface thread was kept from its events.
 */
#include "TestRegistry.h"
#include "common/FaultShare.h"
#include "common/LoopLatency.h"
#include "model/pqDiashow.h"
#include "sys/DetachedWorkers.h"
#include "sys/FolderCalls.h"
#include "sys/PQProg.h"
#include "sys/UserStore.h"
#include "ui/fmain.h"
#include "view/PicturePrefetch.h"
#include "view/PreviewView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTreeWidget>
#include <memory>

// The main window with its picture folder on a share that hangs, answers
// slowly, fails or goes away: the program folder's "Bilder" leads to the
// test share.
class TestShareMainWindow : public QObject
{
    Q_OBJECT

    TPQProg FProg;
    // The window and the test share this model through PQDiashow, so a case can read here which
    // series and pictures the window has taken over.
    TPQDiashow FModel;
    std::unique_ptr<TFaultShare> FShare;
    std::unique_ptr<QTemporaryDir> FProgram;
    // Counted up in init(), so each case and each data row runs under a version name of its own.
    int FRun = 0;
    qint64 FLongestBusy = 0;
    qint64 FLongestStart = 0;
    // The patience the other window tests use, given back after each case.
    int FLocalPatience = TFolderCalls::Patience();

    // Called before SetRules() in the cases here, so the pictures are in place before any fault
    // applies. They are numbered from 0.
    void MakeSeries(const QString &name, int pictures)
    {
        QVERIFY(QDir().mkpath(FShare->Source(name)));
        for (int i = 0; i < pictures; ++i) {
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(Qt::red);
            QVERIFY(
                image.save(FShare->Source(name + QStringLiteral("/Bild %1.png").arg(i)), "PNG"));
        }
    }
    // The helpers find widgets by object name, so these strings have to match the names set in the
    // window.
    static QTreeWidget *Tree(TfrmMain &window)
    {
        return window.findChild<QTreeWidget *>(QStringLiteral("tvFormu"));
    }
    static QString Count(TfrmMain &window)
    {
        return window.findChild<QLabel *>(QStringLiteral("lbBilderzahl"))->text();
    }
    static bool StartEnabled(TfrmMain &window)
    {
        return window.findChild<QPushButton *>(QStringLiteral("btStart"))->isEnabled();
    }
    static bool PreviewShown(TfrmMain &window)
    {
        return window.findChild<TPreviewView *>(QStringLiteral("imPreview"))->isVisible();
    }
    // Notes such as the one about reading the folder are rows too, so they turn up in this list in
    // place of the series.
    static QStringList TopLevel(TfrmMain &window)
    {
        QStringList names;
        for (int i = 0; i < Tree(window)->topLevelItemCount(); ++i)
            names << Tree(window)->topLevelItem(i)->text(0);
        return names;
    }
    // Searches all levels, since a folder like Unten lies below its series. Null means the row is
    // not there yet, which lets a case poll for it.
    static QTreeWidgetItem *Node(TfrmMain &window, const QString &text)
    {
        const auto found = Tree(window)->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }
    // Chooses a series as a click does, and says how long that kept the
    // user-interface thread.
    static qint64 Choose(TfrmMain &window, const QString &name)
    {
        QElapsedTimer busy;
        busy.start();
        // The tree sends its signals from within this call, so the time includes what the window
        // does directly in its slots, but not what it leaves to the event loop or to other
        // threads.
        Tree(window)->setCurrentItem(Node(window, name));
        return busy.elapsed();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip here leaves out all cases of the class, while the one in init() concerns only the
        // case about to run.
        if (const QString why = TFaultShare::Unavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
    }
    void init()
    {
        FShare = std::make_unique<TFaultShare>();
        QString why;
        if (!FShare->Mount(why))
            QSKIP(qPrintable(why));
        FProgram = std::make_unique<QTemporaryDir>();
        FProg = TPQProg();
        FProg.ReadVersionInfo(TVersionRecord{
            std::nullopt, QStringLiteral("Vuridev Share Test %1").arg(++FRun), std::nullopt});
        FProg.SetProgramFolder(FProgram->path());
        FModel = TPQDiashow();
        PQProg = &FProg;
        PQDiashow = &FModel;
        // A global that outlives the window; EndingWhileAReadHangs() sets it to 2, so it is put
        // back before each case.
        FolderChoice = 0;
        QVERIFY(QFile::link(FShare->Path(), FProgram->filePath(QStringLiteral("Bilder"))));
        TFolderCalls::SetPatience(TFolderCalls::DefaultPatience);
    }
    void cleanup()
    {
        // The share has to go first: a case may end with a worker still hanging in it, and the
        // waits below can only reach 0 once that call has returned.
        FShare.reset();
        QTRY_COMPARE_WITH_TIMEOUT(BusyDetachedWorkers(), 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(TPicturePrefetch::RunningWorkers(), 0, 10000);
        // The pointer is null if init() skipped before setting it, and then this case has no
        // settings file to remove.
        if (PQProg)
            QFile::remove(TUserStore(FProg.RegistryKey).FileName());
        PQProg = nullptr;
        PQDiashow = nullptr;
        FProgram.reset();
        TFolderCalls::SetPatience(FLocalPatience);
    }
    void cleanupTestCase()
    {
        // The figure the issue asks for: how long the user-interface thread
        // was kept from its events while the share hung.
        qInfo("main window made and shown on a hanging share in %lld ms; longest time the "
              "user-interface thread was busy after that while the share hung: %lld ms",
              FLongestStart, FLongestBusy);
    }

    void TreeAndCountWhileTheShareHangs()
    {
        MakeSeries(QStringLiteral("A"), 3);
        MakeSeries(QStringLiteral("B"), 2);
        QVERIFY(QDir().mkpath(FShare->Source(QStringLiteral("B/Unten"))));
        FShare->SetRules(QStringLiteral("hang all *\n"));
        QElapsedTimer made;
        made.start();
        TfrmMain window;
        window.show();
        FLongestStart = made.elapsed();
        QVERIFY(made.elapsed() < 1000);
        // Created after the window, so its longest time leaves out making and showing it, which
        // FLongestStart holds.
        TLoopLatency latency;
        QCOMPARE(TopLevel(window), QStringList({"Bilderordner wird gelesen …"}));
        QVERIFY(!StartEnabled(window));
        // The window gives up on the folder by its own time limit; the 2 seconds on top are slack
        // for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(TopLevel(window), QStringList({"Bilderordner antwortet nicht"}),
                                  TfrmMain::FolderTimeLimit + 2000);
        // The note is no series: choosing it does nothing.
        Tree(window)->setCurrentItem(Tree(window)->topLevelItem(0));
        QVERIFY(FModel.SeriesFolder.isEmpty());

        // The share answers again: the tree comes as it is.
        FShare->Release();
        QTRY_COMPARE_WITH_TIMEOUT(TopLevel(window), QStringList({"A", "B"}), 5000);

        // A series that hangs is being counted, then does not answer; the
        // others can still be chosen and opened.
        FShare->SetRules(QStringLiteral("hang list /A\nhang all /A/*\n"));
        QVERIFY(Choose(window, QStringLiteral("A")) < 1000);
        // Compared without running the event loop, so the window must set the note and switch off
        // Start and preview while the choice is being handled, not when the first answer comes.
        QCOMPARE(Count(window), QStringLiteral("Bilder werden gezählt …"));
        QVERIFY(!StartEnabled(window));
        QVERIFY(!PreviewShown(window));
        QTRY_COMPARE_WITH_TIMEOUT(Count(window), QStringLiteral("Ordner antwortet nicht"),
                                  TfrmMain::FolderTimeLimit + 2000);
        // A's listing still hangs at this point, so B's count shows that one stuck call does not
        // hold up the next.
        QVERIFY(Choose(window, QStringLiteral("B")) < 1000);
        QTRY_COMPARE_WITH_TIMEOUT(Count(window), QStringLiteral("2 Bilder"), 5000);
        QVERIFY(StartEnabled(window));
        QTRY_VERIFY_WITH_TIMEOUT(Node(window, QStringLiteral("Unten")), 5000);

        // A's late answer is not taken for B's.
        FShare->Release();
        // That something does not happen cannot be polled for, so the event loop runs for 200 ms
        // to let A's answer arrive before label and model are compared.
        QTest::qWait(200);
        QCOMPARE(Count(window), QStringLiteral("2 Bilder"));
        QCOMPARE(FModel.SeriesFolder, FProgram->filePath(QStringLiteral("Bilder/B")));
        QVERIFY(Choose(window, QStringLiteral("A")) < 1000);
        QTRY_COMPARE_WITH_TIMEOUT(Count(window), QStringLiteral("3 Bilder"), 5000);
        QVERIFY(StartEnabled(window));
        QTRY_VERIFY_WITH_TIMEOUT(PreviewShown(window), 5000);
        FLongestBusy = std::max(FLongestBusy, latency.Longest());
        QVERIFY2(latency.Longest() < 1000, qPrintable(QString::number(latency.Longest())));
    }

    // A picture folder that fails gives an empty tree, a series that fails keeps both rows but has
    // no count, and a picture that fails still leaves "2 Bilder", since counting needs only the
    // names. An empty count also means that Start must be disabled.
    void ErrorsOfEachKind_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QString>("count");
        const QStringList both{"A", "B"};
        QTest::newRow("picture folder: EIO") << "fail:EIO list /\n" << QStringList() << "";
        QTest::newRow("picture folder: ENOTCONN") << "fail:ENOTCONN list /\n"
                                                  << QStringList() << "";
        QTest::newRow("series: ESTALE") << "fail:ESTALE list /A\n" << both << "";
        QTest::newRow("series: EIO") << "fail:EIO list /A\n" << both << "";
        QTest::newRow("series: ENOTCONN") << "fail:ENOTCONN all /A\n" << both << "";
        QTest::newRow("preview: EIO") << "fail:EIO read *\n" << both << "2 Bilder";
        QTest::newRow("preview: ESTALE") << "fail:ESTALE open *\n" << both << "2 Bilder";
    }
    void ErrorsOfEachKind()
    {
        QFETCH(QString, rules);
        QFETCH(QStringList, tree);
        QFETCH(QString, count);
        MakeSeries(QStringLiteral("A"), 2);
        MakeSeries(QStringLiteral("B"), 1);
        FShare->SetRules(rules);
        TfrmMain window;
        window.show();
        QTRY_COMPARE_WITH_TIMEOUT(TopLevel(window), tree, 5000);
        if (!tree.isEmpty()) {
            Choose(window, QStringLiteral("A"));
            // Waits only for the counting note to go and then compares once, so a wrong final text
            // fails at once with both values printed.
            QTRY_VERIFY_WITH_TIMEOUT(Count(window) != QStringLiteral("Bilder werden gezählt …"),
                                     5000);
            QCOMPARE(Count(window), count);
            QCOMPARE(StartEnabled(window), !count.isEmpty());
            QVERIFY(!PreviewShown(window));
        }
        // Nothing was written to the share, and it comes back: the window
        // shows it at the next filling without a restart.
        FShare->Release();
        // The rows of the failed attempt stay until the tree is filled again, so the case asks for
        // that itself.
        window.FillSeriesTree();
        QTRY_COMPARE_WITH_TIMEOUT(TopLevel(window), QStringList({"A", "B"}), 5000);
        Choose(window, QStringLiteral("A"));
        QTRY_COMPARE_WITH_TIMEOUT(Count(window), QStringLiteral("2 Bilder"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(PreviewShown(window), 5000);
    }

    void SeriesRemovedWhileShown()
    {
        MakeSeries(QStringLiteral("A"), 2);
        MakeSeries(QStringLiteral("B"), 1);
        TfrmMain window;
        window.show();
        QTRY_COMPARE_WITH_TIMEOUT(TopLevel(window), QStringList({"A", "B"}), 5000);
        // Removed after the tree was filled, so the row for A can still be chosen although its
        // folder is gone.
        QVERIFY(QDir(FShare->Source(QStringLiteral("A"))).removeRecursively());
        Choose(window, QStringLiteral("A"));
        QTRY_COMPARE_WITH_TIMEOUT(Count(window), QString(), 5000);
        QVERIFY(!StartEnabled(window));
    }

    void LargeSeriesOnASlowShare()
    {
        // Fifty thousand names, listed a block at a time, each block late.
        MakeSeries(QStringLiteral("Klein"), 1);
        QVERIFY(QDir().mkpath(FShare->Source(QStringLiteral("Groß"))));
        constexpr int Pictures = 50000;
        for (int i = 0; i < Pictures; ++i) {
            // The files stay empty, because the case is about listing and counting names and not
            // about decoding.
            QFile file(FShare->Source(QStringLiteral("Groß/Bild %1.jpg").arg(i)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        FShare->SetRules(QStringLiteral("delay:2 list /Groß\n"));
        TLoopLatency latency;
        TfrmMain window;
        window.show();
        // No waiting here: the tree must be complete when show() returns, as the delay applies
        // only to listing the one series.
        QCOMPARE(TopLevel(window), QStringList({"Groß", "Klein"}));
        QVERIFY(Choose(window, QStringLiteral("Groß")) < 1000);
        QCOMPARE(Count(window), QStringLiteral("Bilder werden gezählt …"));
        // The tree can be used meanwhile.
        QVERIFY(Choose(window, QStringLiteral("Klein")) < 1000);
        QTRY_COMPARE_WITH_TIMEOUT(Count(window), QStringLiteral("1 Bild"), 5000);
        QVERIFY(Choose(window, QStringLiteral("Groß")) < 1000);
        QTRY_COMPARE_WITH_TIMEOUT(Count(window), QStringLiteral("50000 Bilder"), 60000);
        QVERIFY(StartEnabled(window));
        QCOMPARE(FModel.Pictures.size(), Pictures);
        QCOMPARE(FModel.Pictures.front(), QStringLiteral("Bild 0.jpg"));
        // Shows that the names are sorted by number: in plain text order "Bild 9999.jpg" would
        // come last. The first name would be the same either way.
        QCOMPARE(FModel.Pictures.back(), QStringLiteral("Bild 49999.jpg"));
        qInfo("longest time the user-interface thread was busy with a 50000-picture series on "
              "a slow share: %lld ms",
              latency.Longest());
    }

    void EndingWhileAReadHangs()
    {
        MakeSeries(QStringLiteral("A"), 2);
        MakeSeries(QStringLiteral("B"), 2);
        FShare->SetRules(QStringLiteral("hang read *\n"));
        QElapsedTimer ending;
        {
            TfrmMain window;
            window.show();
            QTRY_COMPARE_WITH_TIMEOUT(TopLevel(window), QStringList({"A", "B"}), 5000);
            Choose(window, QStringLiteral("A"));
            // The preview's read hangs: the series is still being looked at.
            QTest::qWait(200);
            // Without a worker stuck at this moment the rest of the case would pass without
            // showing anything.
            QVERIFY(BusyDetachedWorkers() > 0);
            // Differs from the 0 set in init(), so the "2" read back below can only come from this
            // window's closing.
            FolderChoice = 2;
            // Runs on past the end of the block, so it covers the window's destructor as well as
            // close().
            ending.start();
            window.close();
            QVERIFY(!window.isVisible());
        }
        // The window is gone, the choice kept, and nothing the program ends
        // with waits for the thread still in the share.
        QCOMPARE(TUserStore(FProg.RegistryKey)
                     .ReadString(QStringLiteral("Vuridev"), QStringLiteral("DirIndex")),
                 QStringLiteral("2"));
        // Qt waits for the global thread pool when the program ends, so the stuck read must not
        // sit there. waitForDone() returns false if a pool thread is still busy after 100 ms.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(100));
        QVERIFY(ending.elapsed() < 2000);
        // The read hangs even now, so the window really ended without waiting for it; cleanup()
        // frees the worker by taking the share away.
        QVERIFY(BusyDetachedWorkers() > 0);
    }
};

VURIDEV_TEST(TestShareMainWindow)
#include "TestShareMainWindow.moc"
