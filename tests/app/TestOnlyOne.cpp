/*
 * Checks that a second start of the program gives way to the one already running. The tests start
 * real processes, and in several of them the test process plays the first instance by holding a
 * TOnlyOne under the same name. Both sides meet through the private runtime folder that init makes
 * afresh, so FirstInstanceHere must run before Start wherever the started process is to be turned
 * away. What the second process hands over arrives here as signals of the guard, which need this
 * process's event loop to run, hence the QTRY waits. The remaining tests check the parsing of the
 * request lines, or let started processes compete with each other.
 */
#include "TestRegistry.h"
#include "app/uonlyone.h"
#include "model/pqDiashow.h"
#include "sys/PQProg.h"
#include "ui/fDiashowOptions.h"
#include "ui/fShow.h"
#include "ui/fmain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocalServer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <memory>

#include <csignal>

namespace {

// Notes which windows are raised, in order.
class TRaiseLog : public QObject
{
public:
    // Installed on the application object, the filter sees the events of its widgets without being
    // attached to each window.
    TRaiseLog() { QApplication::instance()->installEventFilter(this); }
    ~TRaiseLog() override { QApplication::instance()->removeEventFilter(this); }
    // Not owned and used only for comparing addresses; a window raised twice is listed twice.
    QList<QObject *> Raised;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The widget test makes the cast valid, and isWindow drops child widgets that are merely
        // restacked among their siblings.
        if (event->type() == QEvent::ZOrderChange && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->isWindow())
            Raised << watched;
        // Returning true would swallow the event before it reached its window.
        return false;
    }
};

} // namespace

// Real processes of the program, each with the same private runtime folder
// (the user's logon) and configuration folder, and a temporary folder of the
// test's, so that their traces can be inspected.
class TestOnlyOne : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> FHome;
    QString FName;

    QString Runtime() const { return FHome->filePath(QStringLiteral("runtime")); }
    QString Config() const { return FHome->filePath(QStringLiteral("config")); }
    QString Temp() const { return FHome->filePath(QStringLiteral("tmp")); }
    QString DirIndexFile() const
    {
        return Config() + QStringLiteral("/Brenk Software/PQS Vuridev.ini");
    }

    // Returns once the process exists, which is before it need have reached its guard, so callers
    // poll for the effect they expect. The caller owns the process; destroying the QProcess kills
    // a program that still runs, so a failed check leaves none behind.
    std::unique_ptr<QProcess> Start(const QString &activationToken = QString(),
                                    const QStringList &arguments = {})
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Tokens inherited from the desktop that launched the tests would otherwise be passed on
        // as if they belonged to this start.
        environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        environment.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
        if (!activationToken.isEmpty())
            environment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), activationToken);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The same folder that FirstInstanceHere sets for this process; with different ones the
        // two instances would not meet.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Config());
        environment.insert(QStringLiteral("TMPDIR"), Temp());
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(VURIDEV_PROGRAM), arguments);
        process->waitForStarted();
        return process;
    }
    // Runs this test process as the first instance under the same name.
    std::unique_ptr<TOnlyOne> FirstInstanceHere()
    {
        // Set before the guard is constructed, so that it works in the test's folder and not in
        // that of the user's real session. cleanup takes the variable away again.
        qputenv("XDG_RUNTIME_DIR", Runtime().toLocal8Bit());
        return std::make_unique<TOnlyOne>(FName);
    }
    static bool Running(QProcess &process, int milliseconds)
    {
        // waitForFinished also returns false for a process that is not running at all, so the
        // state is asked as well. The call blocks without serving this process's event loop, so it
        // suits only tests in which no guard here has to answer.
        return !process.waitForFinished(milliseconds) && process.state() == QProcess::Running;
    }

private Q_SLOTS:
    void init()
    {
        // Qt Test calls init before each test and each data row, so no socket or settings file
        // carries over.
        FHome = std::make_unique<QTemporaryDir>();
        for (const QString &folder : {Runtime(), Config(), Temp()})
            QVERIFY(QDir().mkpath(folder));
        // The XDG rules want the runtime folder open to its owner alone, while mkpath leaves the
        // rights to the umask.
        QFile::setPermissions(Runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner);
        FName = QStringLiteral("PQS Vuridev");
    }
    void cleanup()
    {
        // The guards and processes are locals of the test function and already gone here, so
        // nothing still uses the folder when it is deleted.
        qunsetenv("XDG_RUNTIME_DIR");
        FHome.reset();
    }

    void RaiseRequests_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QByteArray>("token");
        QTest::newRow("without a token") << QByteArray("raise\n") << true << QByteArray();
        QTest::newRow("with a token")
            << QByteArray("raise 1a2b-c_3:x\n") << true << QByteArray("1a2b-c_3:x");
        QTest::newRow("unfinished line") << QByteArray("raise") << false << QByteArray();
        QTest::newRow("other word") << QByteArray("quit\n") << false << QByteArray();
        QTest::newRow("token with a blank") << QByteArray("raise a b\n") << false << QByteArray();
        QTest::newRow("token with a control byte")
            << QByteArray("raise a\x01\n") << false << QByteArray();
        QTest::newRow("empty token") << QByteArray("raise \n") << false << QByteArray();
        QTest::newRow("token too long")
            << QByteArray("raise " + QByteArray(600, 'a') + "\n") << false << QByteArray();
    }
    void RaiseRequests()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, accepted);
        QFETCH(QByteArray, token);
        // Filled beforehand to show that the parser empties the token itself, both for a refused
        // line and for one without a token.
        QByteArray read("left over");
        QCOMPARE(ParseRaiseRequest(line, read), accepted);
        QCOMPARE(read, token);
        // Accepted lines must also survive the way back: an empty token gives "raise\n" without a
        // trailing blank, the other row "raise 1a2b-c_3:x\n".
        if (accepted)
            QCOMPARE(RaiseRequestLine(token), line);
    }

    // A series' line carries any name, and nothing else is taken for one.
    void SeriesRequests()
    {
        // A newline ends a request, so a name that contains one must be encoded to get through;
        // the last name holds the word of the other request.
        for (const QString &name :
             {QStringLiteral("Am Meer"), QStringLiteral("/home/jürgen/Bilder/Zeile\nzwei"),
              QStringLiteral("a|b raise")}) {
            QString read;
            QVERIFY(ParseSeriesRequest(SeriesRequestLine(name), read));
            QCOMPARE(read, name);
        }
        // An empty result marks a name that cannot be sent, here a missing one and one of 5000
        // letters.
        QVERIFY(SeriesRequestLine(QString()).isEmpty());
        QVERIFY(SeriesRequestLine(QString(5000, QLatin1Char('a'))).isEmpty());
        // Among these are a line without a name, one with characters outside Base64, one without
        // its closing newline and one with the other request's word.
        for (const QByteArray &bad :
             {QByteArray("serie\n"), QByteArray("serie !!!\n"), QByteArray("serie QW0gTWVlcg=="),
              QByteArray("raise\n"), QByteArray("serie AA==\n")}) {
            QString read = QStringLiteral("left over");
            QVERIFY2(!ParseSeriesRequest(bad, read), bad.constData());
            QVERIFY(read.isEmpty());
        }
    }

    // A second start that names a series hands it to the first, which
    // comes to the front as well.
    void SecondStartHandsItsSeriesOver()
    {
        std::unique_ptr<TOnlyOne> first = FirstInstanceHere();
        QSignalSpy raised(first.get(), &TOnlyOne::RaiseRequested);
        QSignalSpy handed(first.get(), &TOnlyOne::SeriesRequested);
        std::unique_ptr<QProcess> second =
            Start(QString(), {QStringLiteral("--serie"), QStringLiteral("Am Meer")});
        // The wait keeps the event loop turning, so the guard here can answer the second process;
        // a blocking waitForFinished would keep it from doing so.
        QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, 20000);
        QCOMPARE(second->exitCode(), 0);
        // The signal may be delivered after the process has ended, so it gets a wait of its own.
        // The raise is then compared without waiting: it must have come by the time the series
        // has.
        QTRY_COMPARE_WITH_TIMEOUT(handed.count(), 1, 5000);
        QCOMPARE(handed.at(0).at(0).toString(), QStringLiteral("Am Meer"));
        QCOMPARE(raised.count(), 1);
    }

    // The launcher's token of the second start reaches the first, which
    // needs it to come to the front on Wayland.
    void SecondStartPassesItsActivationToken()
    {
        std::unique_ptr<TOnlyOne> first = FirstInstanceHere();
        QSignalSpy raised(first.get(), &TOnlyOne::RaiseRequested);
        std::unique_ptr<QProcess> second = Start(QStringLiteral("launcher-token_42"));
        QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(raised.count(), 1, 5000);
        QCOMPARE(raised.at(0).at(0).toByteArray(), QByteArray("launcher-token_42"));
    }

    void SecondStartEndsAndRaisesTheFirst()
    {
        std::unique_ptr<TOnlyOne> first = FirstInstanceHere();
        QVERIFY(!first->TerminateRequested());
        QWidget window;
        first->SetMainWindow(&window);
        window.showMinimized();
        QSignalSpy raised(first.get(), &TOnlyOne::RaiseRequested);

        // Planted so that the check at the end proves a clean-up: the parent folder can only be
        // gone if the turned-away process removed it with its content.
        QVERIFY(QDir().mkpath(Temp() + QStringLiteral("/PQS Vuridev/leftover")));
        std::unique_ptr<QProcess> second = Start();
        // The turned-away instance ends on its own, while this one answers.
        QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, 20000);
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(raised.count(), 1, 5000);
        QVERIFY(!window.isMinimized());
        // It wrote no folder choice and removed its temporary folder as usual.
        QVERIFY(!QFile::exists(DirIndexFile()));
        QVERIFY(!QFileInfo::exists(Temp() + QStringLiteral("/PQS Vuridev")));
    }

    // A second start while a modal window (the full-screen show, a dialog)
    // blocks the main window brings that window to the front, not the
    // blocked main window over it; a minimised main window is restored.
    void SecondStartDuringAModalWindowRaisesIt_data()
    {
        QTest::addColumn<bool>("show"); // else the options dialog
        QTest::addColumn<bool>("minimised");
        QTest::newRow("show") << true << false;
        QTest::newRow("show, main window minimised") << true << true;
        QTest::newRow("options dialog") << false << false;
        QTest::newRow("options dialog, main window minimised") << false << true;
    }
    void SecondStartDuringAModalWindowRaisesIt()
    {
        QFETCH(bool, show);
        QFETCH(bool, minimised);
        TPQProg prog;
        prog.ReadVersionInfo(TVersionRecord{
            std::nullopt, QStringLiteral("Vuridev Second Start Test"), std::nullopt});
        const QString programFolder = FHome->filePath(QStringLiteral("program"));
        QVERIFY(QDir().mkpath(programFolder + QStringLiteral("/Bilder/Serie")));
        prog.SetProgramFolder(programFolder);
        TPQDiashow model;
        PQProg = &prog;
        PQDiashow = &model;
        FolderChoice = 0;
        // Declared before the guard and the windows and therefore run after they are destroyed, so
        // they never see the pointers cleared; model and prog go last.
        const auto globals = qScopeGuard([] {
            PQProg = nullptr;
            PQDiashow = nullptr;
        });
        for (const QString &name : {QStringLiteral("a.png"), QStringLiteral("b.png")}) {
            QImage picture(40, 30, QImage::Format_RGB32);
            picture.fill(Qt::blue);
            QVERIFY(picture.save(programFolder + QStringLiteral("/Bilder/Serie/") + name));
        }
        model.SeriesFolder = programFolder + QStringLiteral("/Bilder/Serie");
        model.Pictures = QStringList{QStringLiteral("a.png"), QStringLiteral("b.png")};

        std::unique_ptr<TOnlyOne> first = FirstInstanceHere();
        TfrmMain mainWindow;
        first->SetMainWindow(&mainWindow);
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
        // Both are children of mainWindow and declared after it, so they are destroyed first. In
        // the other order the parent would delete them and the unique_ptr would do so again.
        std::unique_ptr<TfrmShow> showWindow;
        std::unique_ptr<TfrmDiashowOptions> dialog;
        QWidget *modal = nullptr;
        if (show) {
            showWindow = std::make_unique<TfrmShow>(&mainWindow);
            showWindow->StartShow();
            modal = showWindow.get();
        } else {
            dialog = std::make_unique<TfrmDiashowOptions>(&mainWindow);
            dialog->setModal(true);
            dialog->show();
            modal = dialog.get();
        }
        QVERIFY(QTest::qWaitForWindowExposed(modal));
        // Makes sure the main window really is blocked, without which the checks below would prove
        // nothing.
        QCOMPARE(QApplication::activeModalWidget(), modal);
        if (minimised)
            mainWindow.showMinimized();
        QSignalSpy raised(first.get(), &TOnlyOne::RaiseRequested);
        // Created only now, so that raises from showing the windows above are not counted.
        TRaiseLog log;

        std::unique_ptr<QProcess> second = Start();
        QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(raised.count(), 1, 5000);
        QVERIFY(!mainWindow.isMinimized());
        QVERIFY(!log.Raised.isEmpty());
        QCOMPARE(log.Raised.last(), modal);
        // Holds for the minimised rows too: the main window is restored without being raised over
        // the modal one.
        QVERIFY(!log.Raised.contains(&mainWindow));
        // Activation follows through the event loop, so it is polled.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), modal, 2000);
        QVERIFY(modal->isVisible());
        modal->close();
    }

    void SecondGuardInTheSameProcessDoesNothing()
    {
        std::unique_ptr<TOnlyOne> first = FirstInstanceHere();
        TOnlyOne second(FName);
        QVERIFY(!second.TerminateRequested());
        QVERIFY(!first->TerminateRequested());
    }

    void NewStartRunsAfterTheFirstEnded()
    {
        // Takes the guard and gives it up at once; what it leaves behind must not turn the next
        // start away.
        FirstInstanceHere().reset();
        std::unique_ptr<QProcess> program = Start();
        // A turned-away instance ends by itself, so one still running after 3 s counts as
        // accepted.
        QVERIFY(Running(*program, 3000));
        program->terminate();
        QVERIFY(program->waitForFinished(10000));
    }

    void StaleGuardOfAKilledInstanceDoesNotBlock()
    {
        std::unique_ptr<QProcess> crashed = Start();
        // Killing the process before its guard file exists would leave nothing stale to test.
        // QDir::System is needed because sockets are not listed as ordinary files.
        QTRY_VERIFY_WITH_TIMEOUT(
            !QDir(Runtime()).entryList({QStringLiteral("*.instance")}, QDir::System).isEmpty(),
            10000);
        QVERIFY(Running(*crashed, 500));
        ::kill(static_cast<pid_t>(crashed->processId()), SIGKILL);
        QVERIFY(crashed->waitForFinished(5000));
        // SIGKILL allows no clean-up, so the file must still be there; otherwise the start below
        // would meet no obstacle.
        QVERIFY(!QDir(Runtime()).entryList({QStringLiteral("*.instance")}, QDir::System).isEmpty());

        std::unique_ptr<QProcess> next = Start();
        QVERIFY(Running(*next, 3000));
        next->terminate();
        QVERIFY(next->waitForFinished(10000));
    }

    void SimultaneousStartsLeaveExactlyOne()
    {
        std::unique_ptr<QProcess> a = Start();
        std::unique_ptr<QProcess> b = Start();
        QTRY_VERIFY_WITH_TIMEOUT(
            a->state() == QProcess::NotRunning || b->state() == QProcess::NotRunning, 20000);
        // Gives the survivor time to end wrongly as well: a count of 0 would mean that each
        // process gave way to the other.
        QTest::qWait(1000);
        const int running =
            (a->state() == QProcess::Running ? 1 : 0) + (b->state() == QProcess::Running ? 1 : 0);
        QCOMPARE(running, 1);
        for (QProcess *process : {a.get(), b.get()}) {
            // Does nothing to the process that has already ended.
            process->terminate();
            process->waitForFinished(10000);
        }
    }
};

VURIDEV_TEST(TestOnlyOne)
#include "TestOnlyOne.moc"
