/*
 * Runs folder listings on detached workers through TFolderCalls while a mounted test share delays,
 * blocks or fails them. Files are created through the share's Source side and read through its
 * Path side, where the rules given to SetRules take effect until Release. The first tests call the
 * share directly to show that it behaves as told; the later ones check that a caller gets away
 * from a stuck call, receives its answer through the event loop, and gets none once the call is
 * dropped or its owner destroyed.
 */
#include "TestRegistry.h"
#include "common/FaultShare.h"
#include "sys/DetachedWorkers.h"
#include "sys/FileStamp.h"
#include "sys/FolderCalls.h"
#include "sys/FolderListing.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Names in a folder as a worker lists them; "!" when it cannot be opened.
QStringList Listed(const QString &folder)
{
    TFolderListing listing(folder);
    if (!listing.IsOpen())
        return {QStringLiteral("!")};
    QStringList names;
    TFolderEntry entry;
    while (listing.Next(entry))
        names << QString::fromUtf8(entry.Name, static_cast<qsizetype>(entry.Length));
    // The order in which a folder yields its names is not fixed, so they are sorted to be
    // comparable.
    names.sort();
    return names;
}

// The errno of reading the first byte of a file, 0 when it reads.
int ReadError(const QString &fileName)
{
    const int handle = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return errno;
    char byte = 0;
    // errno is picked up before the close, which may overwrite it. Reading 0 bytes at the end of
    // an empty file counts as success.
    const int error = ::read(handle, &byte, 1) < 0 ? errno : 0;
    ::close(handle);
    return error;
}

} // namespace

// The calls into the file system on workers, against the test share that
// hangs, answers slowly and fails on request.
class TestFolderCalls : public QObject
{
    Q_OBJECT

    std::unique_ptr<TFaultShare> FShare;

private Q_SLOTS:
    void init()
    {
        // Each test gets a share of its own, so rules left by one cannot reach the next. Where
        // mounting is not possible the test is skipped, not failed.
        FShare = std::make_unique<TFaultShare>();
        QString why;
        if (!FShare->Mount(why))
            QSKIP(qPrintable(why));
        QFile file(FShare->Source(QStringLiteral("a.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("abc");
        file.close();
        QVERIFY(QDir(FShare->Source()).mkdir(QStringLiteral("Sub")));
    }
    void cleanup()
    {
        // Ending the share frees any worker still waiting on it.
        FShare.reset();
        // Workers are counted for the whole process, and a test below expects exactly one busy
        // worker, so none may be left over from the test before.
        QTRY_COMPARE_WITH_TIMEOUT(BusyDetachedWorkers(), 0, 5000);
    }

    void ShareServesTheFolder()
    {
        QCOMPARE(Listed(FShare->Path()), QStringList({"Sub", "a.txt"}));
        QCOMPARE(ReadError(FShare->Path(QStringLiteral("a.txt"))), 0);
        QVERIFY(TFileStamp::Of(FShare->Path(QStringLiteral("a.txt"))).Exists);
    }

    void ErrorsOfEachKind_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("error");
        QTest::newRow("EIO") << "EIO" << EIO;
        QTest::newRow("ENOTCONN") << "ENOTCONN" << ENOTCONN;
        QTest::newRow("ESTALE") << "ESTALE" << ESTALE;
        QTest::newRow("by number") << "5" << EIO;
    }
    void ErrorsOfEachKind()
    {
        QFETCH(QString, name);
        QFETCH(int, error);
        // Both markers take the same name: the ESTALE row gives "fail:ESTALE read *" and
        // "fail:ESTALE list *". Asking for a stamp is neither, so it still succeeds.
        FShare->SetRules(QStringLiteral("fail:%1 read *\nfail:%1 list *\n").arg(name));
        QCOMPARE(ReadError(FShare->Path(QStringLiteral("a.txt"))), error);
        QCOMPARE(Listed(FShare->Path()), QStringList({"!"}));
        // Only what the rules name fails.
        QVERIFY(TFileStamp::Of(FShare->Path(QStringLiteral("a.txt"))).Exists);
        FShare->Release();
        QCOMPARE(ReadError(FShare->Path(QStringLiteral("a.txt"))), 0);
    }

    void RulesMatchByPath()
    {
        // The path in a rule starts at the root of the share, not at the root of the file system.
        FShare->SetRules(QStringLiteral("fail:ENOENT stat /Sub\n"));
        QVERIFY(!TFileStamp::Of(FShare->Path(QStringLiteral("Sub"))).Exists);
        QVERIFY(TFileStamp::Of(FShare->Path(QStringLiteral("a.txt"))).Exists);
    }

    void HangingCallAnswersWhenReleased()
    {
        FShare->SetRules(QStringLiteral("hang all *\n"));
        TFolderCalls calls;
        QStringList answer;
        const QString folder = FShare->Path();
        // The work holds its own copy of the folder name because the worker may outlive this
        // function; the answer is written to a local variable, which is declared after the calls
        // object.
        const quint64 call = calls.Start<QStringList>(
            [folder] { return Listed(folder); }, [&answer](QStringList names) { answer = names; });
        QElapsedTimer waited;
        waited.start();
        // Running out of time does not end the call: it stays pending, its worker stays busy, and
        // the answer can still come.
        QVERIFY(!calls.Wait(call, 100));
        // The caller is free again after its own limit.
        QVERIFY(waited.elapsed() < 1000);
        QVERIFY(calls.Pending(call));
        QCOMPARE(BusyDetachedWorkers(), 1);
        FShare->Release();
        // The macro runs the event loop while it waits, which lets the released worker's answer be
        // delivered.
        QTRY_VERIFY_WITH_TIMEOUT(!calls.Pending(call), 5000);
        QCOMPARE(answer, QStringList({"Sub", "a.txt"}));
    }

    void SlowAnswerArrivesThroughTheEventLoop()
    {
        FShare->SetRules(QStringLiteral("delay:300 list *\n"));
        TFolderCalls calls;
        int answers = 0;
        const QString folder = FShare->Path();
        const quint64 call = calls.StartAndWait<QStringList>(
            [folder] { return Listed(folder); }, [&answers](const QStringList &) { ++answers; });
        // Still pending right after StartAndWait, so its own wait must be shorter than the 300 ms
        // delay of the share.
        QVERIFY(calls.Pending(call));
        QTRY_COMPARE_WITH_TIMEOUT(answers, 1, 5000);
    }

    void DroppedOrOrphanedAnswersAreThrownAway()
    {
        // Crashes only: an answer for a dropped call or a destroyed owner.
        FShare->SetRules(QStringLiteral("delay:200 list *\n"));
        const QString folder = FShare->Path();
        int answers = 0;
        {
            TFolderCalls calls;
            // One call is dropped at once, the other is still open when the block ends and
            // destroys its owner. The counter lives outside the block, so a late answer would be
            // noticed.
            calls.Drop(calls.Start<QStringList>([folder] { return Listed(folder); },
                                                [&answers](const QStringList &) { ++answers; }));
            calls.Start<QStringList>([folder] { return Listed(folder); },
                                     [&answers](const QStringList &) { ++answers; });
        }
        QTRY_COMPARE_WITH_TIMEOUT(BusyDetachedWorkers(), 0, 5000);
        // An answer may be queued when its worker ends; this gives it the chance to arrive before
        // the count is checked.
        QCoreApplication::processEvents();
        QCOMPARE(answers, 0);
    }
};

VURIDEV_TEST(TestFolderCalls)
#include "TestFolderCalls.moc"
