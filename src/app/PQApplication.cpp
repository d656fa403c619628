#include "app/PQApplication.h"

#include "app/AppIcon.h"
#include "app/CommandLine.h"
#include "app/PQSplash.h"
#include "app/uonlyone.h"
#include "model/PictureFormats.h"
#include "model/SeriesFolders.h"
#include "model/pqDiashow.h"
#include "sys/MemoryPolicy.h"
#include "sys/Messages.h"
#include "sys/PQProg.h"
#include "sys/Paths.h"
#include "sys/sound/PQSound.h"
#include "ui/fmain.h"

#include <QDir>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QTextStream>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

// What the start-up did, for a look from outside (QT_LOGGING_RULES
// "vuridev.start.info=true"): silent unless asked for.
Q_LOGGING_CATEGORY(StartLog, "vuridev.start", QtWarningMsg)

namespace {
// Tells the log that the main window is up, with the picture folder and the
// series its tree lists, one line each.
void LogMainWindowShown(const QWidget &mainWindow)
{
    qCInfo(StartLog, "main window shown");
    qCInfo(StartLog, "picture folder: %s", qUtf8Printable(PQDiashow->PictureFolder));
    if (const auto *tree = mainWindow.findChild<QTreeWidget *>(QStringLiteral("tvFormu")))
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            qCInfo(StartLog, "series: %s", qUtf8Printable(tree->topLevelItem(i)->text(0)));
}

std::function<void(const QString &)> &ErrorHandler()
{
    static std::function<void(const QString &)> handler;
    return handler;
}
} // namespace

TPQApplication::TPQApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TPQApplication::notify(QObject *receiver, QEvent *event)
{
    return Deliver([&] { return QApplication::notify(receiver, event); });
}

bool TPQApplication::Deliver(const std::function<bool()> &delivery)
{
    try {
        return delivery();
    } catch (const std::exception &error) {
        ShowError(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowError(QStringLiteral("Unbekannter Fehler"));
    }
    return false;
}

void TPQApplication::ShowError(const QString &message)
{
    if (ErrorHandler()) {
        ErrorHandler()(message);
        return;
    }
    QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), message);
}

void TPQApplication::SetErrorHandler(std::function<void(const QString &)> handler)
{
    ErrorHandler() = std::move(handler);
}

namespace {

// Shows the series a start names (its name in the picture folder or its
// folder); false, having said why, when it is missing or has no pictures or
// its show cannot start.
bool ShowNamedSeries(TfrmMain &window, const QString &series, bool alone)
{
    const QString folder = FindSeriesFolder(series, PQDiashow->PictureFolder, QDir::currentPath());
    if (folder.isEmpty()) {
        ShowMessage(QStringLiteral("Die Serie „%1“ wurde nicht gefunden.").arg(series));
        return false;
    }
    try {
        if (window.ShowSeries(folder, alone))
            return true;
        ShowMessage(QStringLiteral("Die Serie „%1“ enthält keine Bilder.").arg(series));
    } catch (const std::exception &error) {
        TPQApplication::ShowError(QString::fromUtf8(error.what()));
    }
    return false;
}

} // namespace

int PQMain(int argc, char **argv)
{
    // The command line is read before anything starts: help and a wrong
    // option end the program at once.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const TCommandLine commandLine = ParseCommandLine(arguments);
    if (commandLine.Help || !commandLine.Error.isEmpty()) {
        QTextStream(commandLine.Help ? stdout : stderr)
            << (commandLine.Help ? CommandLineHelp()
                                 : commandLine.Error +
                                       QStringLiteral("\n„vuridev --help“ nennt die Optionen.\n"));
        return commandLine.Help ? 0 : 2;
    }
    // How memory is taken and given back, settled before any thread starts.
    ReturnLargeBlocksToTheSystem();
    // Module initialisation, in its fixed order.
    RegisterPictureFormats();
    auto model = std::make_unique<TPQDiashow>();
    PQDiashow = model.get();
    InitializeSound();
    auto prog = std::make_unique<TPQProg>();
    prog->ReadVersionInfo(BuiltInVersionRecord());
    PQProg = prog.get();

    // The first word of the command line and the folder it was given in,
    // taken before anything can change either.
    const QString startCommand = argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString();
    const QString startFolder = QDir::currentPath();
    TPQApplication app(argc, argv);
    // A series named by a path is handed to a running instance as a full
    // path: that one runs in another folder.
    QString seriesToHand = commandLine.Series;
    if (seriesToHand.contains(QLatin1Char('/')))
        seriesToHand = QDir(startFolder).absoluteFilePath(seriesToHand);
    PQProg->SetProgramPath(StartedProgramPath(startCommand, startFolder,
                                              qEnvironmentVariable("PATH"),
                                              QCoreApplication::applicationFilePath()));
    QApplication::setApplicationDisplayName(QStringLiteral("PQS Vuridev"));
    // Ties the windows to the installed Desktop Entry (its name and icon).
    QGuiApplication::setDesktopFileName(QStringLiteral("de.brenk_software.Vuridev"));
    QApplication::setWindowIcon(ApplicationIcon());
    SetMessageHandler([](const QString &text) {
        QMessageBox::information(QApplication::activeWindow(),
                                 QApplication::applicationDisplayName(), text);
    });

    auto *splash = new TPQSplashFRM;
    splash->ShowNow();

    // The guard goes with the main window: it is set up while the window is
    // created and released after it.
    std::unique_ptr<TOnlyOne> OnlyOne1;
    std::unique_ptr<TfrmMain> mainWindow;
    int result = 0;
    try {
        OnlyOne1 = std::make_unique<TOnlyOne>(QApplication::applicationDisplayName(), seriesToHand);
        // The sound system starts as soon as this instance knows it stays,
        // on a thread of its own: on a first run GStreamer builds its plug-in
        // registry, which takes a second or more, and by the time a series
        // is chosen the click and the music are ready. Nothing on the
        // user-interface thread waits for it.
        if (!OnlyOne1->TerminateRequested())
            PrepareSound();
        mainWindow = std::make_unique<TfrmMain>();
        OnlyOne1->SetMainWindow(mainWindow.get());
    } catch (const std::exception &error) {
        splash->close();
        TPQApplication::ShowError(QString::fromUtf8(error.what()));
        result = 1;
    }
    if (mainWindow && OnlyOne1->TerminateRequested()) {
        // Another instance runs and was asked to come to the front: this one
        // ends without its message loop, so its close handler never runs.
        splash->close();
    } else if (mainWindow) {
        splash->close();
        TfrmMain *main = mainWindow.get();
        QObject::connect(main, &TfrmMain::ShowAloneEnded, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        QObject::connect(OnlyOne1.get(), &TOnlyOne::SeriesRequested, main,
                         [main](const QString &series) { ShowNamedSeries(*main, series, false); });
        if (!commandLine.Screen.isEmpty())
            PQDiashow->Screen = commandLine.Screen;
        // Straight into a show: the series of the command line, else the
        // one the settings start with.
        const QString series = commandLine.Series.isEmpty() ? PQDiashow->Autostart : seriesToHand;
        if (series.isEmpty() || !ShowNamedSeries(*main, series, true))
            mainWindow->show();
        const TfrmMain *window = mainWindow.get();
        QTimer::singleShot(0, window, [window] { LogMainWindowShown(*window); });
        result = QApplication::exec();
    }
    ShutdownSound();
    // The splash form closed itself for deletion; without a message loop
    // (an instance that was turned away) that has to happen here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Shut-down: the temporary folder goes first (a failure is ignored; the
    // removal refuses the temporary folder itself), then the model, and last the
    // main window.
    try {
        DeleteFolder(PQProg->TempFolder);
    } catch (...) {
        // The folder stays behind; the program ends all the same.
    }
    PQProg = nullptr;
    prog.reset();
    PQDiashow = nullptr;
    model.reset();
    mainWindow.reset();
    OnlyOne1.reset();
    return result;
}
