/*
 * Pins down the path helpers by tables of input and expected result, and the folder functions by
 * real temporary folders. The string helpers work on text alone, so their rows need no files.
 * DeleteFolder gets the most attention: it must remove a whole tree, leave the targets of links
 * inside it alone, and refuse paths whose loss would do harm.
 */
#include "TestRegistry.h"
#include "sys/Messages.h"
#include "sys/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestPaths : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void AddBackslash_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // A separator added here would turn "no path" into the root folder.
        QTest::newRow("empty stays empty") << ""
                                           << "";
        QTest::newRow("root unchanged") << "/"
                                        << "/";
        QTest::newRow("one added") << "/Fotos"
                                   << "/Fotos/";
        QTest::newRow("already there") << "/Fotos/"
                                       << "/Fotos/";
    }
    void AddBackslash()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // The leading colons are needed: inside the class the plain name means the test slot,
        // which hides the global function.
        QCOMPARE(::AddBackslash(path), expected);
    }

    void JoinPath_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("expected");
        // At most one separator is taken from the end of the first part and one from the start of
        // the second, then one is put between them.
        QTest::newRow("separators on both sides") << "/A/"
                                                  << "/b.desktop"
                                                  << "/A/b.desktop";
        // With nothing in front, the second part is returned as it is; trimming it would make an
        // absolute path relative.
        QTest::newRow("empty first keeps leading separator") << ""
                                                             << "/b.desktop"
                                                             << "/b.desktop";
        // The first part is trimmed even when nothing follows, so its closing separator is lost.
        QTest::newRow("empty second") << "/A/"
                                      << ""
                                      << "/A";
        // "/A//" loses one separator and becomes "/A/"; joined with "/" and "b" that gives
        // "/A//b". Doubled separators are kept, not tidied up.
        QTest::newRow("only one of two removed") << "/A//"
                                                 << "b"
                                                 << "/A//b";
        QTest::newRow("no separators") << "/A"
                                       << "b"
                                       << "/A/b";
        QTest::newRow("second with two leading") << "/A"
                                                 << "//b"
                                                 << "/A//b";
    }
    void JoinPath()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, expected);
        QCOMPARE(::JoinPath(first, second), expected);
    }

    void CountText_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one") << 1 << "1 Bild";
        QTest::newRow("two") << 2 << "2 Bilder";
        // Only exactly 1 takes the singular; 0 and negative counts take the plural.
        QTest::newRow("zero") << 0 << "0 Bilder";
        QTest::newRow("negative") << -1 << "-1 Bilder";
        QTest::newRow("twelve") << 12 << "12 Bilder";
    }
    void CountText()
    {
        QFETCH(int, count);
        QFETCH(QString, expected);
        QCOMPARE(::CountText(count, QStringLiteral("Bild"), QStringLiteral("Bilder")), expected);
    }

    void FolderExistsOnlyForFolders()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("a.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(!FolderExists(QString()));
        QVERIFY(!FolderExists(file.fileName()));
        QVERIFY(!FolderExists(dir.filePath(QStringLiteral("missing"))));
        QVERIFY(FolderExists(dir.path()));
        // A link to a folder counts as a folder here, although DeleteFolder refuses one.
        QVERIFY(QFile::link(dir.path(), dir.filePath(QStringLiteral("link"))));
        QVERIFY(FolderExists(dir.filePath(QStringLiteral("link"))));
    }

    void SpecialFolders()
    {
        QVERIFY(GetTempFolder().endsWith(QLatin1Char('/')));
        QCOMPARE(GetWindowsFolder(), QStringLiteral("/usr/bin/"));
        QVERIFY(!GetPersonalFolder().isEmpty());
        // An identifier without a matching folder gives an empty string, so callers have to check
        // before building a path on it.
        QVERIFY(GetSpecialFolder(CSIDL_SENDTO).isEmpty());
        QVERIFY(GetSpecialFolder(0x7777).isEmpty());
    }

    void DeleteFolderRemovesTreeButNotLinkTargets()
    {
        QTemporaryDir outside;
        QFile keep(outside.filePath(QStringLiteral("keep.txt")));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.close();

        QTemporaryDir base;
        const QString tree = base.filePath(QStringLiteral("tree"));
        QVERIFY(QDir().mkpath(tree + QStringLiteral("/sub/deeper")));
        // A hidden file at the deepest level: a deletion that overlooked it would find the folder
        // not empty and fail to remove it.
        QFile inner(tree + QStringLiteral("/sub/deeper/.hidden.jpg"));
        QVERIFY(inner.open(QIODevice::WriteOnly));
        inner.close();
        // This link leads out of the tree. It must be removed as a link; following it would delete
        // keep.txt in the other folder.
        QVERIFY(QFile::link(outside.path(), tree + QStringLiteral("/sub/escape")));
        QVERIFY(QFile::link(keep.fileName(), tree + QStringLiteral("/file-link")));

        QVERIFY(DeleteFolder(tree));
        QVERIFY(!QFileInfo::exists(tree));
        QVERIFY(QFileInfo::exists(keep.fileName()));
        QVERIFY(QFileInfo::exists(outside.path()));
    }

    void DeleteFolderRefuses_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("empty") << QString();
        QTest::newRow("blank") << QStringLiteral("  ");
        QTest::newRow("root") << QStringLiteral("/");
        // The same folder as "/" in another spelling, so comparing the text as given is not enough
        // to refuse it.
        QTest::newRow("root spelled oddly") << QStringLiteral("/./");
        QTest::newRow("temp folder") << QDir::tempPath();
        QTest::newRow("temp folder with separator") << GetTempFolder();
        QTest::newRow("missing") << QStringLiteral("/nonexistent/vuridev-test");
    }
    void DeleteFolderRefuses()
    {
        QFETCH(QString, path);
        // The rows name real places on the machine running the test, so a change to DeleteFolder
        // that lets one through would act on them.
        QVERIFY(!DeleteFolder(path));
        QVERIFY(QFileInfo::exists(QDir::tempPath()));
    }

    void DeleteFolderRefusesLinkToFolder()
    {
        QTemporaryDir outside;
        QFile keep(outside.filePath(QStringLiteral("keep.txt")));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.close();
        QTemporaryDir base;
        const QString link = base.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(outside.path(), link));
        // Refused as a whole: the caller named a link, and deleting what lies behind it would hit
        // a folder elsewhere.
        QVERIFY(!DeleteFolder(link));
        QVERIFY(QFileInfo::exists(keep.fileName()));
    }
};

VURIDEV_TEST(TestPaths)
#include "TestPaths.moc"
