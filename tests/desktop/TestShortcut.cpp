/*
 * Exercises the making of desktop shortcuts, from the choice of name and folder through the
 * messages and the question about a second shortcut to the text of the entry written. Each test
 * works in a fresh temporary folder: init points the shell folder reader at a map the test can
 * change, and collects messages and questions in lists. CreateShortcut then writes real files,
 * which the tests read back or list. The last two tests go further and have GIO launch the entry,
 * with a script that records how it was started.
 */
#include "TestRegistry.h"
#include "desktop/Shortcut.h"
#include "sys/Messages.h"
#include "sys/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <map>

#include <gio/gdesktopappinfo.h>

namespace {

// The shell folders a test sets up: value names (group conversion ones
// prefixed with "GrpConv:") to folders.
using TFolders = std::map<QString, QString>;

// Writes an executable shell script as the program to be started. The marker path stands in single
// quotes inside the script, so it must not contain one itself. The record has the form path|count
// without a line break at its end, for instance /x/prog|0 for a start without arguments, and can
// be compared as a whole.
void WriteProgram(const QString &path, const QString &marker)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Records how it was started: its own path and the number of arguments.
    file.write("#!/bin/sh\nprintf '%s|%s' \"$0\" \"$#\" > '" + QFile::encodeName(marker) + "'\n");
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                QFileDevice::ExeOwner));
}

} // namespace

class TestShortcut : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> FRoot;
    // The real desktop folder made by init. It stays the same when a test points the "Desktop"
    // entry of FFolders elsewhere.
    QString FDesktop;
    QStringList FMessages;
    QStringList FQuestions;
    // The reply to the question about a desktop shortcut. Confirm's function reads it when asked,
    // not when it is made.
    bool FAnswer = false;
    // Looked up afresh on each call of the reader, so a change made in a test takes effect at
    // once.
    TFolders FFolders;
    const QString FProgram = QStringLiteral("/opt/Vuridev/vuridev");

    QString Path(const QString &relative) const { return FRoot->filePath(relative); }
    // Hidden entries are listed too, so a stray temporary file would fail the comparisons. The
    // order is by name, which the expected lists follow.
    QStringList Entries(const QString &folder) const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                      QDir::Name);
    }
    TConfirmHandler Confirm()
    {
        return [this](const QString &question) {
            FQuestions << question;
            return FAnswer;
        };
    }
    // Makes missing parents as well and succeeds when the folder is already there.
    void MakeFolder(const QString &relative) { QVERIFY(QDir().mkpath(Path(relative))); }

private Q_SLOTS:
    void init()
    {
        FRoot = std::make_unique<QTemporaryDir>();
        QVERIFY(FRoot->isValid());
        FDesktop = Path(QStringLiteral("Desktop"));
        MakeFolder(QStringLiteral("Desktop"));
        // Only the desktop is known at first. A test adds the other folders it needs, and a
        // location left out shows what happens without one.
        FFolders = {{QStringLiteral("Desktop"), FDesktop}};
        FMessages.clear();
        FQuestions.clear();
        FAnswer = false;
        SetMessageHandler([this](const QString &text) { FMessages << text; });
        // Stands in for the system's shell folders. The group conversion key gets a prefix, so
        // that the same value name can lead to different folders under the two keys. A name not in
        // the map gives an empty text, meaning that there is no such folder.
        SetShellFolderReader([this](TShellFolderKey key, const QString &name) {
            const QString lookup =
                key == TShellFolderKey::GroupConversion ? QStringLiteral("GrpConv:") + name : name;
            const auto found = FFolders.find(lookup);
            return found == FFolders.end() ? QString() : found->second;
        });
    }
    void cleanup()
    {
        // Both functions capture this test object, so they are taken out before the folder they
        // work with is removed.
        SetMessageHandler({});
        SetShellFolderReader({});
        FRoot.reset();
    }

    // The rows fix how a name is cleaned up. Slashes turn into dashes, and the text from the last
    // dot on is dropped as an extension, so "Show 2.0" becomes "Show 2". A backslash or colon
    // after that dot means that it starts no extension, and the name stays whole.
    void ShortcutName_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty name takes the program's") << "/P/diashow.exe"
                                                        << ""
                                                        << "diashow";
        QTest::newRow("program without extension") << "/usr/bin/vuridev"
                                                   << ""
                                                   << "vuridev";
        QTest::newRow("slashes become dashes") << "/P/x"
                                               << "A/B"
                                               << "A-B";
        QTest::newRow("text from the last dot dropped") << "/P/x"
                                                        << "Show 2.0"
                                                        << "Show 2";
        QTest::newRow("slash before the extension") << "/P/x"
                                                    << "A/B.c"
                                                    << "A-B";
        QTest::newRow("backslash after the dot keeps it") << "/P/x"
                                                          << "a.b\\c"
                                                          << "a.b\\c";
        QTest::newRow("colon after the dot keeps it") << "/P/x"
                                                      << "a.b:c"
                                                      << "a.b:c";
        QTest::newRow("product name") << "/P/x"
                                      << "PQS Vuridev"
                                      << "PQS Vuridev";
    }
    void ShortcutName()
    {
        QFETCH(QString, program);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // The leading colons are needed: inside the class the plain name means this test function.
        QCOMPARE(::ShortcutName(program, name), expected);
    }

    // With no name given, the file is called after the program: diashow.exe loses its extension
    // and gets .desktop instead.
    void EmptyNameWritesProgramsName()
    {
        QVERIFY(CreateShortcut(QStringLiteral("/P/diashow.exe"), {}, {}, {}, slDesktop, true,
                               Confirm()));
        QCOMPARE(Entries(FDesktop), QStringList{QStringLiteral("diashow.desktop")});
        QVERIFY(FMessages.isEmpty());
    }

    // Each row gives a location code, the shell folders that exist, and where the shortcut must
    // land. The message names the location asked for even when the shortcut falls back to the
    // desktop. The question comes only when the folder used is not the desktop itself.
    void Locations_data()
    {
        QTest::addColumn<int>("location");
        QTest::addColumn<QStringList>("folders"); // value names given a folder of that name
        QTest::addColumn<QString>("written");     // folder the shortcut lands in
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("asked");
        const QString n = QStringLiteral("Added shortcut \"PQS Vuridev\" to the ");
        QTest::newRow("desktop") << 0 << QStringList() << "Desktop" << n + "Desktop" << false;
        // Both folders are set here, so the row shows that the group conversion one is taken
        // first.
        QTest::newRow("quick launch from the group conversion map")
            << 1 << QStringList{"GrpConv:Quick Launch", "Quick Launch"} << "GrpConv:Quick Launch"
            << n + "Quick Launch (SysTray) area" << true;
        QTest::newRow("quick launch from the shell folders")
            << 1 << QStringList{"Quick Launch"} << "Quick Launch"
            << n + "Quick Launch (SysTray) area" << true;
        QTest::newRow("quick launch falls back to the desktop")
            << 1 << QStringList() << "Desktop" << n + "Quick Launch (SysTray) area" << false;
        QTest::newRow("sendto") << 2 << QStringList{"SendTo"} << "SendTo" << n + "SendTo menu"
                                << true;
        QTest::newRow("sendto falls back to the desktop")
            << 2 << QStringList() << "Desktop" << n + "SendTo menu" << false;
        QTest::newRow("start menu")
            << 3 << QStringList{"Start Menu"} << "Start Menu" << n + "Start Menu" << true;
        QTest::newRow("programs") << 4 << QStringList{"Programs"} << "Programs"
                                  << n + "\"Start | Programs\" menu" << true;
        QTest::newRow("programs falls back to the desktop")
            << 4 << QStringList() << "Desktop" << n + "\"Start | Programs\" menu" << false;
        // The Programs folder is set so that a wrong mapping of the unknown code would show. 255
        // below is the largest value the location's type can hold.
        QTest::newRow("code 7 is the desktop")
            << 7 << QStringList{"Programs"} << "Desktop" << n + "Desktop" << false;
        QTest::newRow("code 255 is the desktop")
            << 255 << QStringList() << "Desktop" << n + "Desktop" << false;
    }
    void Locations()
    {
        QFETCH(int, location);
        QFETCH(QStringList, folders);
        QFETCH(QString, written);
        QFETCH(QString, message);
        QFETCH(bool, asked);
        // The map keeps the name with its colon, while the folder on disk gets a dash:
        // "GrpConv:Quick Launch" is looked up under that key and leads to "GrpConv-Quick Launch".
        // The expected folder is changed in the same way below.
        for (const QString &name : folders) {
            QString folderName = name;
            folderName.replace(QLatin1Char(':'), QLatin1Char('-'));
            MakeFolder(folderName);
            FFolders[name] = Path(folderName);
        }
        written.replace(QLatin1Char(':'), QLatin1Char('-'));

        // Not quiet, so the message is expected. FAnswer is still false from init, so the question
        // is answered with no.
        QVERIFY(CreateShortcut(FProgram, {}, QStringLiteral("PQS Vuridev"), {},
                               static_cast<std::uint8_t>(location), false, Confirm()));
        QCOMPARE(Entries(Path(written)), QStringList{QStringLiteral("PQS Vuridev.desktop")});
        QCOMPARE(FMessages, QStringList{message});
        QCOMPARE(FQuestions.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(FQuestions.first(),
                     QStringLiteral("Möchten Sie auch ein Symbol auf dem Desktop einfügen?"));
            // After a no, nothing may have been written to the desktop.
            QVERIFY(Entries(FDesktop).isEmpty());
        }
    }

    // A sub-folder counts only for the desktop location and only when it already exists. A missing
    // one is not made: the shortcut goes straight onto the desktop, and the message says so unless
    // quiet. The column "inside" tells whether the sub-folder is used.
    void SubFolders_data()
    {
        QTest::addColumn<int>("location");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<bool>("inside");
        QTest::addColumn<QStringList>("messages");
        const QString added = QStringLiteral("Added shortcut \"PQS Vuridev\" to the ");
        QTest::newRow("existing below the desktop")
            << 0 << true << false << true
            << QStringList{added + "Desktop in the subfolder \"Brenk Software\""};
        QTest::newRow("existing below the desktop, quiet")
            << 0 << true << true << true << QStringList();
        QTest::newRow("missing below the desktop")
            << 0 << false << false << false
            << QStringList{"\"Brenk Software\" is not a subfolder of the Desktop. Added the "
                           "shortcut directly instead."};
        QTest::newRow("missing below the desktop, quiet")
            << 0 << false << true << false << QStringList();
        QTest::newRow("existing, quick launch ignores it")
            << 1 << true << false << false << QStringList{added + "Quick Launch (SysTray) area"};
        QTest::newRow("existing, start menu ignores it")
            << 3 << true << false << false << QStringList{added + "Start Menu"};
    }
    void SubFolders()
    {
        QFETCH(int, location);
        QFETCH(bool, exists);
        QFETCH(bool, quiet);
        QFETCH(bool, inside);
        QFETCH(QStringList, messages);
        const QString sub = QStringLiteral("Brenk Software");
        if (exists) {
            MakeFolder(QStringLiteral("Desktop/") + sub);
            MakeFolder(QStringLiteral("Start Menu/") + sub);
        }
        // The other locations fall back to the desktop, so the sub-folder below
        // it would be found if the code used it.
        QVERIFY(CreateShortcut(FProgram, {}, QStringLiteral("PQS Vuridev"), sub,
                               static_cast<std::uint8_t>(location), quiet, Confirm()));
        // The file is looked for where it should be, so a shortcut put in the other of the two
        // folders fails the next check.
        const QString folder = inside ? JoinPath(FDesktop, sub) : FDesktop;
        QVERIFY(QFileInfo(JoinPath(folder, QStringLiteral("PQS Vuridev.desktop"))).isFile());
        QCOMPARE(FMessages, messages);
        // A sub-folder is a different folder from the desktop: the question comes.
        QCOMPARE(FQuestions.size(), inside ? 1 : 0);
    }

    // The first shortcut goes into the sub-folder, so the desktop is a different folder and the
    // question comes. A yes adds a second shortcut on the desktop itself, with a message of its
    // own when not quiet.
    void DesktopOfferYes_data()
    {
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("loud") << false
                              << QStringList{
                                     "Added shortcut \"PQS Vuridev\" to the Desktop in the "
                                     "subfolder \"Brenk Software\"",
                                     "Desktop shortcut to /opt/Vuridev/vuridev successfully "
                                     "created!"};
        QTest::newRow("quiet") << true << QStringList();
    }
    void DesktopOfferYes()
    {
        QFETCH(bool, quiet);
        QFETCH(QStringList, messages);
        MakeFolder(QStringLiteral("Desktop/Brenk Software"));
        FAnswer = true;
        QVERIFY(CreateShortcut(FProgram, {}, QStringLiteral("PQS Vuridev"),
                               QStringLiteral("Brenk Software"), slDesktop, quiet, Confirm()));
        // The sub-folder itself is an entry of the desktop too, so two entries are expected, in
        // name order.
        QCOMPARE(Entries(FDesktop), (QStringList{QStringLiteral("Brenk Software"),
                                                 QStringLiteral("PQS Vuridev.desktop")}));
        QCOMPARE(Entries(Path(QStringLiteral("Desktop/Brenk Software"))),
                 QStringList{QStringLiteral("PQS Vuridev.desktop")});
        QCOMPARE(FMessages, messages);
    }

    // Without the desktop there is nothing to fall back to. The call fails before asking anything,
    // and the message appears although the call is quiet.
    void NoFolderAtAll()
    {
        FFolders.clear();
        QVERIFY(!CreateShortcut(FProgram, {}, {}, {}, slPrograms, true, Confirm()));
        QCOMPARE(FMessages,
                 QStringList{QStringLiteral("Could not determine where to create new shortcut!")});
        QVERIFY(FQuestions.isEmpty());
    }

    // A failed first save does not end the call: the question still comes. With a yes, the result
    // is that of the desktop shortcut, so the call succeeds although its first save failed. With a
    // no, the failure stands.
    void FailedFirstSaveStillAsks_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("messages");
        const QString failed = QStringLiteral("Could not create shortcut to /opt/Vuridev/vuridev");
        QTest::newRow("no") << false << false << QStringList{failed};
        // Quiet, and the desktop shortcut succeeds: only the first failure shows.
        QTest::newRow("yes") << true << true << QStringList{failed};
    }
    void FailedFirstSaveStillAsks()
    {
        QFETCH(bool, answer);
        QFETCH(bool, result);
        QFETCH(QStringList, messages);
        // The folder is known to the reader but was never made, so the location is found and it is
        // the saving that fails.
        FFolders[QStringLiteral("Programs")] = Path(QStringLiteral("missing"));
        FAnswer = answer;
        QCOMPARE(CreateShortcut(FProgram, {}, QStringLiteral("PQS Vuridev"), {}, slPrograms, true,
                                Confirm()),
                 result);
        QCOMPARE(FQuestions.size(), 1);
        QCOMPARE(FMessages, messages);
        QCOMPARE(Entries(FDesktop).size(), answer ? 1 : 0);
    }

    // The first shortcut succeeds and the one on the desktop fails. The call still returns true,
    // and the failure is told only when not quiet.
    void FailedDesktopShortcut_data()
    {
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("quiet shows nothing") << true << QStringList();
        QTest::newRow("loud") << false
                              << QStringList{"Added shortcut \"PQS Vuridev\" to the Start Menu",
                                             "Could not create desktop shortcut to "
                                             "/opt/Vuridev/vuridev"};
    }
    void FailedDesktopShortcut()
    {
        QFETCH(bool, quiet);
        QFETCH(QStringList, messages);
        MakeFolder(QStringLiteral("Start"));
        FFolders[QStringLiteral("Start Menu")] = Path(QStringLiteral("Start"));
        // Only the map entry is moved to a folder that does not exist; FDesktop itself stays in
        // place.
        FFolders[QStringLiteral("Desktop")] = Path(QStringLiteral("no desktop"));
        FAnswer = true;
        QVERIFY(CreateShortcut(FProgram, {}, QStringLiteral("PQS Vuridev"), {}, slStartMenu, quiet,
                               Confirm()));
        QCOMPARE(FMessages, messages);
    }

    // When neither shortcut can be written, both failures are shown even though the call is quiet,
    // and it returns false. This is the counterpart of the quiet row above, where the first
    // success lets the desktop failure pass in silence.
    void BothFailShowEvenWhenQuiet()
    {
        FFolders[QStringLiteral("Programs")] = Path(QStringLiteral("missing"));
        FFolders[QStringLiteral("Desktop")] = Path(QStringLiteral("no desktop"));
        FAnswer = true;
        QVERIFY(
            !CreateShortcut(FProgram, {}, QStringLiteral("N"), {}, slPrograms, true, Confirm()));
        QCOMPARE(FMessages,
                 (QStringList{QStringLiteral("Could not create shortcut to /opt/Vuridev/vuridev"),
                              QStringLiteral("Could not create desktop shortcut to "
                                             "/opt/Vuridev/vuridev")}));
    }

    void CaseOnlyDifferenceStillAsks()
    {
        // The folders are compared as texts, letter case counting.
        const QString upper = Path(QStringLiteral("DESKTOP"));
        // The link makes the other spelling lead to the same folder, so the save succeeds and only
        // the texts differ. It can be made only where file names differing in case are distinct.
        QVERIFY(QFile::link(FDesktop, upper));
        FFolders[QStringLiteral("Programs")] = upper;
        QVERIFY(CreateShortcut(FProgram, {}, QStringLiteral("N"), {}, slPrograms, true, Confirm()));
        QCOMPARE(FQuestions.size(), 1);
    }

    // A working folder that does not exist must not stop the shortcut: the entry is written
    // without a Path line, and no message appears.
    void WorkingFolder_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("existing is kept") << true;
        QTest::newRow("missing is dropped silently") << false;
    }
    void WorkingFolder()
    {
        QFETCH(bool, exists);
        const QString work = Path(QStringLiteral("work"));
        if (exists)
            MakeFolder(QStringLiteral("work"));
        QVERIFY(
            CreateShortcut(FProgram, work, QStringLiteral("N"), {}, slDesktop, true, Confirm()));
        QFile file(JoinPath(FDesktop, QStringLiteral("N.desktop")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // The first check wants the exact line, the second rules out a Path line with any other
        // value when the folder is missing. The leading line break ties the match to the start of
        // a line.
        QCOMPARE(text.contains("\nPath=" + QFile::encodeName(work) + "\n"), exists);
        QCOMPARE(text.contains("\nPath="), exists);
        QVERIFY(FMessages.isEmpty());
    }

    // The whole file is compared, so the order of the keys counts as well. The link holds program,
    // working folder and icon; the empty working folder leaves out the Path line.
    void EntryIsExecutableDesktopEntry()
    {
        QVERIFY(CreateShortcutFile(QStringLiteral("PQS Vuridev"), FDesktop,
                                   TShellLink{FProgram, {}, QStringLiteral("image-x-generic")}));
        const QString path = JoinPath(FDesktop, QStringLiteral("PQS Vuridev.desktop"));
        QVERIFY(QFileInfo(path).isExecutable());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Version=1.0\n"
                                            "Name=PQS Vuridev\n"
                                            "Exec=\"/opt/Vuridev/vuridev\"\n"
                                            "Icon=image-x-generic\n"
                                            "Terminal=false\n"));
    }

    // When a name cannot be saved, the next is tried: N, then N (1), then N (2). With all three
    // blocked the call gives up and returns false.
    void FileNamesTried_data()
    {
        QTest::addColumn<int>("blocked");
        QTest::addColumn<QString>("written");
        QTest::newRow("first") << 0 << "N.desktop";
        QTest::newRow("second") << 1 << "N (1).desktop";
        QTest::newRow("third") << 2 << "N (2).desktop";
        QTest::newRow("none") << 3 << "";
    }
    void FileNamesTried()
    {
        QFETCH(int, blocked);
        QFETCH(QString, written);
        // A folder in the way makes a save fail.
        const QStringList names{QStringLiteral("N.desktop"), QStringLiteral("N (1).desktop"),
                                QStringLiteral("N (2).desktop")};
        for (int i = 0; i < blocked; ++i)
            MakeFolder(QStringLiteral("Desktop/") + names[i]);
        QCOMPARE(CreateShortcutFile(QStringLiteral("N"), FDesktop, TShellLink{FProgram, {}, {}}),
                 !written.isEmpty());
        // A blocking folder is not a file, so at most one of the names may pass as one. With all
        // blocked the expected name is empty and matches none.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(QFileInfo(JoinPath(FDesktop, names[i])).isFile(), names[i] == written);
    }

    // An ordinary file under the first name is overwritten, unlike a folder there, which moves the
    // save on to the next name.
    void ExistingShortcutIsReplaced()
    {
        const QString path = JoinPath(FDesktop, QStringLiteral("N.desktop"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        QVERIFY(CreateShortcutFile(QStringLiteral("N"), FDesktop, TShellLink{FProgram, {}, {}}));
        // A single entry shows that no numbered second file was made beside the old one.
        QCOMPARE(Entries(FDesktop), QStringList{QStringLiteral("N.desktop")});
        QVERIFY(old.open(QIODevice::ReadOnly));
        QVERIFY(old.readAll().startsWith("[Desktop Entry]\n"));
    }

    // Two layers of escaping meet here. Inside the quoted argument a quote, dollar, backtick or
    // backslash gets a backslash before it, and then each backslash is doubled because the value
    // is a string of the entry file. So one backslash becomes two and then four, and a quote ends
    // up behind two. A percent sign is doubled so that it is not read as a field code, and a line
    // break becomes a backslash and an n.
    void ExecQuoting_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("blank") << "/a b/p"
                               << "\"/a b/p\"";
        QTest::newRow("quote") << "/a\"b"
                               << "\"/a\\\\\"b\"";
        QTest::newRow("dollar and backtick") << "/$x`y`"
                                             << "\"/\\\\$x\\\\`y\\\\`\"";
        QTest::newRow("percent") << "/100%f"
                                 << "\"/100%%f\"";
        QTest::newRow("backslash") << "/a\\b"
                                   << "\"/a\\\\\\\\b\"";
        QTest::newRow("line break") << "/a\nExec=x"
                                    << "\"/a\\nExec=x\"";
    }
    void ExecQuoting()
    {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(DesktopExecQuote(path), exec);
    }

    // A real line break in a value would begin a new key. It must come out as a backslash and an
    // n, which keeps the value on its line.
    void NameAndPathCannotAddKeys()
    {
        const QByteArray text = DesktopEntryText(
            QStringLiteral("N\nExec=/bin/false"),
            TShellLink{FProgram, QStringLiteral("/w\nTerminal=true"), QStringLiteral("i")});
        QVERIFY(text.contains("\nName=N\\nExec=/bin/false\n"));
        QVERIFY(text.contains("\nPath=/w\\nTerminal=true\n"));
        // Only the entry's own Exec stands at the start of a line; the one inside the name follows
        // the two escape characters.
        QCOMPARE(text.count("\nExec="), 1);
    }

    // An installed program is started through PREFIX/bin/vuridev, a link into
    // its program folder: the shortcut starts the link, as the user did, and
    // shows the program's picture from the folder the link leads to.
    void ShortcutThroughLinkStartsTheLink()
    {
        MakeFolder(QStringLiteral("usr/lib/vuridev"));
        MakeFolder(QStringLiteral("usr/bin"));
        const QString program = Path(QStringLiteral("usr/lib/vuridev/vuridev"));
        const QString marker = Path(QStringLiteral("started"));
        WriteProgram(program, marker);
        QImage picture(16, 16, QImage::Format_ARGB32);
        picture.fill(Qt::blue);
        QVERIFY(picture.save(Path(QStringLiteral("usr/lib/vuridev/vuridev.png"))));
        const QString link = Path(QStringLiteral("usr/bin/vuridev"));
        // The link's target is relative to the folder of the link, so from usr/bin it leads to
        // usr/lib/vuridev/vuridev.
        QVERIFY(QFile::link(QStringLiteral("../lib/vuridev/vuridev"), link));

        QVERIFY(CreateShortcut(link, {}, QStringLiteral("N"), {}, slDesktop, true, Confirm()));
        const QString entry = JoinPath(FDesktop, QStringLiteral("N.desktop"));
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // The picture lies only beside the real program, not beside the link, so the icon shows
        // that the link was followed for it.
        QVERIFY2(text.contains("\nIcon=" + QFile::encodeName(FRoot->path()) +
                               "/usr/lib/vuridev/vuridev.png\n"),
                 text.constData());

        // GIO reads the entry as a desktop would and gives null when it cannot use it.
        GDesktopAppInfo *info = g_desktop_app_info_new_from_filename(QFile::encodeName(entry));
        QVERIFY2(info, "the desktop entry does not load");
        const gboolean launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, nullptr);
        // Released before the check, because a failing QVERIFY leaves the function at once.
        g_object_unref(info);
        QVERIFY(launched);
        // The launched script runs as a process of its own, and its shell creates the marker
        // before writing to it. So the test waits for content, not just for the file.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(marker).size() > 0, 5000);
        QFile record(marker);
        QVERIFY(record.open(QIODevice::ReadOnly));
        // The script records the path it was started by, which must be the link and not its
        // target, followed by a count of no arguments.
        QCOMPARE(QFile::decodeName(record.readAll()), link + QStringLiteral("|0"));
    }

    // Folder names full of characters that mean something to a shell, to the Exec line or to the
    // entry file. None contains a slash, so each is a single folder. In most rows a part taken as
    // a command would create a file called INJECTED, which the test looks for at the end.
    void HostilePathStartsExactlyThatProgram_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("blanks and quotes") << "my \"pictures\" app";
        QTest::newRow("shell expansion") << "$(touch INJECTED) `touch INJECTED` $HOME";
        QTest::newRow("backslashes and semicolon") << "a\\b\\\\c; touch INJECTED;";
        QTest::newRow("line break with a key") << "x\nExec=touch INJECTED\ny";
        QTest::newRow("single quote and ampersand") << "it's & || touch INJECTED";
    }
    void HostilePathStartsExactlyThatProgram()
    {
        QFETCH(QString, folder);
        // The desktop's own launcher reads the entry and starts it; the program
        // records how it was started.
        MakeFolder(folder);
        const QString program = Path(folder + QStringLiteral("/prog"));
        const QString marker = Path(QStringLiteral("started"));
        WriteProgram(program, marker);
        // The root folder is also the working folder, so a stray touch with its relative name
        // would leave its file there, where the check below looks.
        QVERIFY(CreateShortcut(program, FRoot->path(), QStringLiteral("N"), {}, slDesktop, true,
                               Confirm()));
        const QByteArray entry = QFile::encodeName(JoinPath(FDesktop, QStringLiteral("N.desktop")));

        GDesktopAppInfo *info = g_desktop_app_info_new_from_filename(entry.constData());
        QVERIFY2(info, "the desktop entry does not load");
        GError *error = nullptr;
        const gboolean launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
        // Both the entry and a possible error are released before the result is checked, since a
        // failing check returns early.
        g_object_unref(info);
        if (error)
            g_error_free(error);
        QVERIFY(launched);

        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(marker).size() > 0, 5000);
        QFile record(marker);
        QVERIFY(record.open(QIODevice::ReadOnly));
        // The full path must come back with no arguments. A path split at a blank would have
        // started something else or passed its rest as arguments.
        QCOMPARE(QFile::decodeName(record.readAll()), program + QStringLiteral("|0"));
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("INJECTED"))));
        QVERIFY(!QFileInfo::exists(Path(folder + QStringLiteral("/INJECTED"))));
    }
};

VURIDEV_TEST(TestShortcut)
#include "TestShortcut.moc"
