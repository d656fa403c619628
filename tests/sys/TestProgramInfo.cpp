/*
 * Checks how the program describes itself and where it keeps its settings. TPQProg takes its names
 * from an optional version record and derives the registry key and temporary folder from them at
 * that moment. StartedProgramPath is tried against a small installation built anew for each row,
 * and TUserStore is written and read back under a key of its own.
 */
#include "TestRegistry.h"
#include "sys/PQProg.h"
#include "sys/Paths.h"
#include "sys/UserStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestProgramInfo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void WithVersionRecord()
    {
        TPQProg prog;
        prog.ReadVersionInfo(BuiltInVersionRecord());
        QCOMPARE(prog.ProductName, QStringLiteral("PQS Vuridev"));
        QCOMPARE(prog.ProductVersion, QStringLiteral("1.7"));
        QVERIFY(!prog.Copyright.isEmpty());
        QCOMPARE(prog.RegistryKey, QStringLiteral("Software\\Brenk Software\\PQS Vuridev"));
        // No separator is put in between because GetTempFolder already ends with one.
        QCOMPARE(prog.TempFolder, GetTempFolder() + QStringLiteral("PQS Vuridev"));
    }

    void WithoutVersionRecord()
    {
        TPQProg prog;
        // Without a record the built-in product name stays, and the key and folder are still
        // derived, now from that name.
        prog.ReadVersionInfo(std::nullopt);
        QCOMPARE(prog.ProductName, QStringLiteral("PQS-Programm"));
        QVERIFY(prog.ProductVersion.isEmpty());
        QCOMPARE(prog.RegistryKey, QStringLiteral("Software\\Brenk Software\\PQS-Programm"));
        QVERIFY(prog.TempFolder.endsWith(QStringLiteral("/PQS-Programm")));
    }

    void MissingEntryKeepsField()
    {
        TPQProg prog;
        TVersionRecord record;
        // Only the version is set. An entry the record lacks leaves the field as it was, so the
        // product name keeps its default.
        record.ProductVersion = QStringLiteral("2.0");
        prog.ReadVersionInfo(record);
        QCOMPARE(prog.ProductName, QStringLiteral("PQS-Programm"));
        QCOMPARE(prog.ProductVersion, QStringLiteral("2.0"));
    }

    void DerivedValuesDoNotFollowLaterChanges()
    {
        TPQProg prog;
        prog.ReadVersionInfo(BuiltInVersionRecord());
        // The key was built when the record was read. Whoever changes the name afterwards does not
        // get a new key or temporary folder.
        prog.ProductName = QStringLiteral("Anders");
        QVERIFY(prog.RegistryKey.endsWith(QStringLiteral("PQS Vuridev")));
    }

    void ProgramFolder()
    {
        TPQProg prog;
        QCOMPARE(prog.ProgramFolder(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
        // A folder set by hand is returned with a closing separator, so callers can append a file
        // name directly. Setting an empty one goes back to the folder of the running executable.
        prog.SetProgramFolder(QStringLiteral("/opt/x"));
        QCOMPARE(prog.ProgramFolder(), QStringLiteral("/opt/x/"));
        prog.SetProgramFolder(QString());
        QCOMPARE(prog.ProgramFolder(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    }

    // The program path a shortcut starts: the command the user gave, made
    // absolute, as long as it leads to the executable; anything else gives the
    // executable itself. The root folder holds an installed program
    // (lib/vuridev/vuridev with its link bin/vuridev), another program named
    // like it (other/vuridev) and a folder "work" to start from.
    void StartedProgramPath_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("working");    // relative to the root folder
        QTest::addColumn<QString>("searchPath"); // "@" stands for the root folder
        QTest::addColumn<QString>("expected");   // relative to the root folder
        const QString executable = QStringLiteral("lib/vuridev/vuridev");
        // The expected path is the link, not the file it leads to: links are followed to check the
        // command, but not in the result.
        QTest::newRow("through the link") << "@/bin/vuridev"
                                          << "work"
                                          << ""
                                          << "bin/vuridev";
        QTest::newRow("the file itself") << "@/lib/vuridev/vuridev"
                                         << "work"
                                         << "" << executable;
        // Starting in work, "../bin/./vuridev" becomes work/../bin/./vuridev, which is tidied to
        // bin/vuridev.
        QTest::newRow("relative to the working folder") << "../bin/./vuridev"
                                                        << "work"
                                                        << ""
                                                        << "bin/vuridev";
        // A command without a separator is looked up in the search path, in order. The first entry
        // does not exist and is passed over, then bin holds the link.
        QTest::newRow("found in the search path") << "vuridev"
                                                  << "work"
                                                  << "/nonexistent:@/bin:@/other"
                                                  << "bin/vuridev";
        // The lookup stops at the first hit, as a shell's would. That is other/vuridev, which is
        // not the executable, so the executable is returned although bin comes next.
        QTest::newRow("search path finds another program first") << "vuridev"
                                                                 << "work"
                                                                 << "@/other:@/bin" << executable;
        // The text before the leading colon is an empty entry. It stands for the working folder,
        // here bin, where the link is found before other is tried.
        QTest::newRow("empty search path entry is the working folder") << "vuridev"
                                                                       << "bin"
                                                                       << ":@/other"
                                                                       << "bin/vuridev";
        QTest::newRow("name not in the search path") << "vuridev"
                                                     << "work"
                                                     << "/nonexistent" << executable;
        QTest::newRow("another program") << "@/other/vuridev"
                                         << "work"
                                         << "" << executable;
        QTest::newRow("missing file") << "@/bin/missing"
                                      << "work"
                                      << "" << executable;
        QTest::newRow("a folder") << "@/bin"
                                  << "work"
                                  << "" << executable;
        // An empty command is not looked up, even though the search path holds a folder with the
        // program.
        QTest::newRow("empty command") << ""
                                       << "work"
                                       << "@/bin" << executable;
    }
    void StartedProgramPath()
    {
        QFETCH(QString, command);
        QFETCH(QString, working);
        QFETCH(QString, searchPath);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString root = dir.path();
        for (const char *folder : {"lib/vuridev", "bin", "other", "work"})
            QVERIFY(QDir(root).mkpath(QString::fromLatin1(folder)));
        // Both programs get the same bytes and the same rights, so only their place in the file
        // system tells them apart.
        for (const char *file : {"lib/vuridev/vuridev", "other/vuridev"}) {
            QFile program(root + QLatin1Char('/') + QString::fromLatin1(file));
            QVERIFY(program.open(QIODevice::WriteOnly));
            program.write("#!/bin/sh\n");
            program.close();
            QVERIFY(program.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        // A relative link target counts from the folder holding the link, so from bin it goes up
        // one level and into lib.
        QVERIFY(QFile::link(QStringLiteral("../lib/vuridev/vuridev"),
                            root + QStringLiteral("/bin/vuridev")));
        // The temporary folder's name is known only now, so the rows carry a placeholder that is
        // filled in here.
        command.replace(QLatin1Char('@'), root);
        searchPath.replace(QLatin1Char('@'), root);
        QCOMPARE(::StartedProgramPath(command, root + QLatin1Char('/') + working, searchPath,
                                      root + QStringLiteral("/lib/vuridev/vuridev")),
                 root + QLatin1Char('/') + expected);
    }

    void UserStoreRoundTripAndTypes()
    {
        TUserStore store(QStringLiteral("Software\\Brenk Software\\Vuridev Test Store"));
        QVERIFY(store.FileName().contains(QStringLiteral("Brenk Software")));
        QVERIFY(store.WriteString(QStringLiteral("Vuridev"), QStringLiteral("DirIndex"),
                                  QStringLiteral("2")));
        QCOMPARE(store.ReadString(QStringLiteral("Vuridev"), QStringLiteral("DirIndex")),
                 QStringLiteral("2"));
        // A missing value is reported as absent and not as an empty string, so the two can be told
        // apart.
        QVERIFY(!store.ReadString(QStringLiteral("Vuridev"), QStringLiteral("Missing")));
        // The store writes a real file; it is removed so that the next run starts without old
        // values.
        QFile::remove(store.FileName());
    }
};

VURIDEV_TEST(TestProgramInfo)
#include "TestProgramInfo.moc"
