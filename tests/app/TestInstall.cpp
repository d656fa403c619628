/*
 * Installs the build once into a temporary tree and then checks that tree from several sides.
 * initTestCase runs cmake's install step and sets FPrefix, from which Installed builds the paths
 * the other tests look at; they only read the tree, so their order does not matter. The desktop
 * and metadata files are also given to external validators where these are found, and the tests
 * skip that last step otherwise. The final test starts the installed program and compares what it
 * logs with the folders on disk. One test reads the build folder instead of the installed tree.
 */
#include "TestRegistry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include <unistd.h>

namespace {

// The common stem of the icon, desktop entry, autostart and metainfo file names, and also the icon
// name the desktop entry must give.
const QString AppId = QStringLiteral("de.brenk_software.Vuridev");

// Runs a program to its end; its exit code, or -1 when it did not start or
// end within the time.
int Run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // Error output is merged into standard output, so that one readAll gets both and a failed
    // check can show the whole message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // The limit is three minutes. A program that crashed did finish, but has no meaningful exit
    // code, so it is also reported as -1.
    if (!process.waitForFinished(180000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (output)
        *output = process.readAll();
    return process.exitCode();
}

// The series folders of a picture folder, as the main window's tree should
// list them (its order is the natural name order, so both are sorted here).
QStringList SeriesIn(const QString &pictureFolder)
{
    QStringList names = QDir(pictureFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Sorts by plain string comparison, the same call the last test applies to the logged names;
    // the two lists can only be compared if both went through it.
    names.sort();
    return names;
}

} // namespace

// Installs the build into a temporary DESTDIR, the way a package is put
// together, and looks at the result: the program folder, the link to it, the
// desktop's files, and the installed program itself started through its link.
class TestInstall : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> FDestDir;
    // The temporary folder plus "usr", the place where files installed under /usr end up when
    // DESTDIR is set.
    QString FPrefix;

    QString Installed(const QString &relative) const
    {
        return FPrefix + QLatin1Char('/') + relative;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The folder is deleted together with this object, so it is held in a member to outlive
        // all the tests that read it.
        FDestDir = std::make_unique<QTemporaryDir>();
        QVERIFY(FDestDir->isValid());
        FPrefix = FDestDir->filePath(QStringLiteral("usr"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // cmake puts DESTDIR in front of every absolute install path: with the prefix /usr,
        // bin/vuridev lands in the temporary folder's usr/bin/vuridev, while the prefix itself
        // remains /usr as in a real package.
        environment.insert(QStringLiteral("DESTDIR"), FDestDir->path());
        QByteArray output;
        const int code = Run(QStringLiteral(VURIDEV_CMAKE),
                             {QStringLiteral("--install"), QStringLiteral(VURIDEV_BUILD_DIR),
                              QStringLiteral("--prefix"), QStringLiteral("/usr")},
                             &output, environment);
        // A failure in initTestCase makes Qt Test leave out the other tests, so none of them runs
        // on a half-installed tree.
        QVERIFY2(code == 0, output.constData());
    }

    void ProgramFolderAndLink()
    {
        for (const char *program : {"vuridev", "vuridev-hdphoto", "vuridev-jxl"})
            QVERIFY2(QFileInfo(Installed(QStringLiteral("lib/vuridev/") + QLatin1String(program)))
                         .isExecutable(),
                     program);
        QVERIFY(
            !QDir(Installed(QStringLiteral("lib/vuridev/Sound"))).entryList(QDir::Files).isEmpty());
        // QImage is null both for a missing file and for one it cannot decode, so this covers
        // both.
        QVERIFY(!QImage(Installed(QStringLiteral("lib/vuridev/vuridev.png"))).isNull());
        // A relative link, so that the tree still holds together wherever a
        // package manager or DESTDIR puts it.
        const QFileInfo link(Installed(QStringLiteral("bin/vuridev")));
        QVERIFY(link.isSymLink());
        char target[4096] = {};
        // readlink writes no terminating zero. The buffer starts zeroed and its last byte is
        // withheld from the call, so target is a proper string at any length.
        const ssize_t length =
            ::readlink(QFile::encodeName(link.filePath()).constData(), target, sizeof target - 1);
        QVERIFY(length > 0);
        QVERIFY2(target[0] != '/', target);
        // Both sides are resolved through all links. canonicalFilePath is empty for a missing
        // file, but the loop above has already shown that the program exists, so two empty paths
        // cannot match here.
        QCOMPARE(link.canonicalFilePath(),
                 QFileInfo(Installed(QStringLiteral("lib/vuridev/vuridev"))).canonicalFilePath());
    }

    void IconsInTheTheme()
    {
        // The first arg replaces both %1 marks and the second fills %2: size 48 gives the folder
        // 48x48/apps.
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            const QImage icon(Installed(
                QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(AppId)));
            // A missing icon loads as a null image of size 0 x 0 and fails here, before any pixel
            // is read.
            QCOMPARE(icon.size(), QSize(size, size));
            // A drawn picture on a transparent ground: the corner is clear,
            // the middle is not.
            QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
            QCOMPARE(qAlpha(icon.pixel(size / 2, size / 2)), 255);
        }
    }

    void DesktopEntry()
    {
        const QString path =
            Installed(QStringLiteral("share/applications/") + AppId + QStringLiteral(".desktop"));
        // A desktop entry has the group and key=value layout of an INI file, so QSettings can read
        // it; a missing key comes back as an empty string and fails the comparison.
        QSettings entry(path, QSettings::IniFormat);
        entry.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(entry.value(QStringLiteral("Name")).toString(), QStringLiteral("PQS Vuridev"));
        QCOMPARE(entry.value(QStringLiteral("Icon")).toString(), AppId);
        // The command the menu starts is the installed link.
        const QString exec = entry.value(QStringLiteral("Exec")).toString();
        // The whole Exec value is used as a file name under bin, so this holds only while the
        // entry starts the program without arguments.
        QVERIFY(QFileInfo(Installed(QStringLiteral("bin/") + exec)).isExecutable());

        const QString validator =
            QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        // The skip comes after the checks that need no tool, so those still run on a machine
        // without the validator.
        if (validator.isEmpty())
            QSKIP("desktop-file-validate is not installed (scripts/deps.sh installs it)");
        QByteArray output;
        QCOMPARE(Run(validator, {path}, &output), 0);
        // Warnings can leave the exit code at 0, so any output at all counts as a failure.
        QVERIFY2(output.trimmed().isEmpty(), output.constData());
    }

    // For unattended shows the package ships a Desktop Entry for the
    // autostart folder and a systemd user unit, and enables neither.
    void UnattendedShowFilesShippedNotEnabled()
    {
        const QString autostart = Installed(QStringLiteral("share/vuridev/") + AppId +
                                            QStringLiteral("-autostart.desktop"));
        QSettings entry(autostart, QSettings::IniFormat);
        entry.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("vuridev"));
        QFile unit(Installed(QStringLiteral("lib/systemd/user/vuridev.service")));
        QVERIFY(unit.open(QIODevice::ReadOnly));
        const QByteArray text = unit.readAll();
        // The line breaks in these patterns tie them to line starts and ends: the command must
        // begin with an absolute path, and it must end after the program name, without arguments.
        QVERIFY(text.contains("\nExecStart=/"));
        QVERIFY(text.contains("/bin/vuridev\n"));
        QVERIFY(text.contains("\nRestart=always\n"));
        QVERIFY(!QFileInfo::exists(Installed(QStringLiteral("etc/xdg/autostart"))));
        // systemd enables a unit for a target through links in that target's .wants folder, so a
        // package that enables nothing must not bring this folder.
        QVERIFY(!QFileInfo::exists(
            Installed(QStringLiteral("lib/systemd/user/graphical-session.target.wants"))));

        const QString validator =
            QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validator.isEmpty())
            QSKIP("desktop-file-validate is not installed (scripts/deps.sh installs it)");
        QByteArray output;
        QCOMPARE(Run(validator, {autostart}, &output), 0);
        QVERIFY2(output.trimmed().isEmpty(), output.constData());
    }

    void AppStreamMetadata()
    {
        const QString path =
            Installed(QStringLiteral("share/metainfo/") + AppId + QStringLiteral(".metainfo.xml"));
        QVERIFY(QFileInfo::exists(path));
        const QString validator = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
        if (validator.isEmpty())
            QSKIP("appstreamcli is not installed (scripts/deps.sh installs it)");
        QByteArray output;
        // With --no-net the validator does not try to reach the links in the file, so the result
        // does not depend on a network connection.
        const int code = Run(validator,
                             {QStringLiteral("validate"), QStringLiteral("--no-net"),
                              QStringLiteral("--explain"), path},
                             &output);
        QVERIFY2(code == 0, output.constData());
    }

    // Started through PREFIX/bin/vuridev, the program finds its folder through
    // the link and its main window lists the installed sample series. The
    // program reports its start on the "vuridev.start" log category.
    // Every user of the machine may read the samples and sounds the build
    // puts beside the program, whichever library wrote them.
    void SamplesAreReadableByEveryone()
    {
#ifdef VURIDEV_SANITIZE_BUILD
        QSKIP("the sanitizer build draws no sample pictures");
#endif
        // Reads the build's own bin folder, not the installed copy. Hidden files are included, so
        // they must be readable as well.
        QDirIterator files(QStringLiteral(VURIDEV_BUILD_DIR "/bin/Bilder"),
                           QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        int checked = 0;
        while (files.hasNext()) {
            const QFileInfo file(files.next());
            QVERIFY2(file.permissions() & QFileDevice::ReadOther, qPrintable(file.filePath()));
            ++checked;
        }
        // With a missing or empty folder the loop would check nothing and the test would pass;
        // this makes that a failure.
        QVERIFY(checked > 0);
    }

    void InstalledProgramShowsSampleSeries()
    {
#ifdef VURIDEV_SANITIZE_BUILD
        QSKIP("the sanitizer build draws no sample pictures, so the installed program has no "
              "sample series to show");
#endif
        const QString pictures = Installed(QStringLiteral("lib/vuridev/Bilder"));
        // The expected names are taken from disk, so the test needs no change when sample series
        // are added or removed.
        const QStringList series = SeriesIn(pictures);
        QVERIFY(!series.isEmpty());

        // Gives the program runtime, config, temporary and working folders of its own, so the
        // user's settings cannot influence the start and nothing from this run is left in them.
        QTemporaryDir home;
        for (const char *folder : {"runtime", "config", "tmp", "work"})
            QVERIFY(QDir(home.path()).mkpath(QLatin1String(folder)));
        // A runtime folder must belong to its user alone, mode 0700; Qt warns about other
        // permissions.
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The offscreen platform draws into memory, so the test needs no display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Turns on the info messages of the start category; the rest of the test depends on
        // reading them.
        environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                           QStringLiteral("vuridev.start.info=true"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                           home.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("TMPDIR"), home.filePath(QStringLiteral("tmp")));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(home.filePath(QStringLiteral("work")));
        process.start(Installed(QStringLiteral("bin/vuridev")), {});
        QVERIFY(process.waitForStarted());

        QByteArray log;
        // Called again and again while waiting, so it adds each new piece of output to log and
        // searches the whole, as a line may arrive in parts. It also returns true once the process
        // has ended, so that an early exit does not use up the full 30 seconds.
        const auto shown = [&] {
            log += process.readAllStandardError();
            return log.contains("vuridev.start: main window shown") ||
                   process.state() == QProcess::NotRunning;
        };
        QTRY_VERIFY_WITH_TIMEOUT(shown(), 30000);
        process.terminate();
        // Asks the program to end first and kills it only after ten seconds, so that no process is
        // left running in the temporary folders.
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
        log += process.readAllStandardError();
        // The wait above also ends when the program quits early, so only this check proves that
        // the window was shown; on failure it prints the log.
        QVERIFY2(log.contains("vuridev.start: main window shown"), log.constData());

        QString folder;
        QStringList listed;
        for (const QByteArray &line : log.split('\n')) {
            const QString text = QString::fromUtf8(line);
            // The first group tells the two kinds of line apart and the second takes the rest:
            // "vuridev.start: series: Am Meer" yields "series" and "Am Meer". Other log lines do
            // not match and are passed over.
            static const QRegularExpression entry(
                QStringLiteral("^vuridev\\.start: (picture folder|series): (.*)$"));
            const QRegularExpressionMatch match = entry.match(text);
            if (!match.hasMatch())
                continue;
            if (match.captured(1) == QLatin1String("series"))
                listed << match.captured(2);
            else
                folder = match.captured(2);
        }
        // cleanPath removes doubled slashes and "." or ".." parts but follows no links, so the
        // logged folder must otherwise be spelled like the installed path.
        QCOMPARE(QDir::cleanPath(folder), QDir::cleanPath(pictures));
        listed.sort();
        // Compares length and every entry, so a series that is missing, extra or listed twice
        // fails; the order shown in the window is not checked, as both lists are sorted.
        QCOMPARE(listed, series);
    }
};

// Registers the class during static initialisation, before main walks the registry; its name is
// also what the -class argument selects.
VURIDEV_TEST(TestInstall)
#include "TestInstall.moc"
