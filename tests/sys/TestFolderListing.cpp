/*
 * Walks real folders with TFolderListing, which is opened by its constructor and then yields one
 * entry for each call of Next until that returns false. The tests cover the kinds of entry and
 * which of them count as folders, a folder too large for one read, and paths that cannot be
 * listed.
 */
#include "TestRegistry.h"
#include "sys/FolderListing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestFolderListing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void ListsEveryKindOnce()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral(".versteckt")));
        QFile file(dir.filePath(QStringLiteral("a.jpg")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("sub")),
                            dir.filePath(QStringLiteral("link-to-sub"))));
        // The target "gone" is never created. Such a link must still be listed, but not as a
        // folder, while a link to a folder counts as one.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")),
                            dir.filePath(QStringLiteral("dangling"))));

        TFolderListing listing(dir.path());
        QVERIFY(listing.IsOpen());
        QMap<QString, bool> seen;
        TFolderEntry entry;
        while (listing.Next(entry))
            seen.insert(QString::fromUtf8(entry.Name, static_cast<qsizetype>(entry.Length)),
                        listing.IsFolder(entry));
        // QMap returns its keys sorted, so the folder's own order does not matter. The exact list
        // also demands that hidden names appear and that "." and ".." do not.
        QCOMPARE(seen.keys(),
                 QStringList({".versteckt", "a.jpg", "dangling", "link-to-sub", "sub"}));
        QCOMPARE(seen.value(QStringLiteral("sub")), true);
        QCOMPARE(seen.value(QStringLiteral("link-to-sub")), true);
        QCOMPARE(seen.value(QStringLiteral("a.jpg")), false);
        QCOMPARE(seen.value(QStringLiteral("dangling")), false);
    }

    void ManyEntriesAcrossBlocks()
    {
        // More names than fit into one read of the listing.
        QTemporaryDir dir;
        // Each name has 46 to 49 characters, which makes about 290,000 bytes of names alone. An
        // entry lost or repeated where one block ends and the next begins would change the count.
        for (int i = 0; i < 6000; ++i) {
            QFile file(dir.filePath(
                QStringLiteral("Bild mit einem recht langen Namen Nummer %1.jpg").arg(i)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        TFolderListing listing(dir.path());
        int count = 0;
        TFolderEntry entry;
        while (listing.Next(entry))
            ++count;
        QCOMPARE(count, 6000);
    }

    void UnopenableFolders()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("a.jpg")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (const QString &path :
             {QString(), dir.filePath(QStringLiteral("missing")), file.fileName()}) {
            TFolderListing listing(path);
            QVERIFY(!listing.IsOpen());
            TFolderEntry entry;
            // Next may be called on a listing that did not open and has to report the end at once.
            QVERIFY(!listing.Next(entry));
        }
    }
};

VURIDEV_TEST(TestFolderListing)
#include "TestFolderListing.moc"
