/*
 * Compares the stamps TFileStamp::Of gives for a path before and after something happens to the
 * file. Each row of the main test brings a file name, a change to run and whether the two stamps
 * must be equal; the test writes the file, takes a stamp, runs the change and takes another. Two
 * further tests cover symbolic links, which are followed, and paths that lead to no file.
 */
#include "TestRegistry.h"
#include "sys/FileNames.h"
#include "sys/FileStamp.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <functional>
#include <sys/stat.h>

// What a case does to the file between its two stamps.
using TChange = std::function<void(const QString &path)>;
// Makes the function type known to QVariant's type system, without which it could not be a column
// of test data or be fetched by QFETCH.
Q_DECLARE_METATYPE(TChange)

// A stamp taken, the file changed (or not), a stamp taken again: a file that
// now holds other bytes, or is another file, never gives the same stamp.
class TestFileStamp : public QObject
{
    Q_OBJECT

    static void Write(const QString &path, const QByteArray &bytes)
    {
        // A failed check in here leaves only this helper, not the test that called it. The file is
        // closed on return, so the bytes are written out before the caller takes a stamp.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }

private Q_SLOTS:
    void ChangedFileGivesAnotherStamp_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<TChange>("change");
        QTest::addColumn<bool>("same");
        const QByteArray plain = "Bild 1.jpg";
        const QByteArray latin1 = "Gr\xFCn.jpg";
        QTest::newRow("untouched") << plain << TChange([](const QString &) {}) << true;
        QTest::newRow("read") << plain << TChange([](const QString &path) {
            // Reading may move the access time, so the stamp must not depend on it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("picture one"));
        }) << true;
        // Both texts are 11 bytes long, so the size cannot tell them apart.
        QTest::newRow("written anew, same size")
            << plain << TChange([](const QString &path) { Write(path, "picture two"); }) << false;
        QTest::newRow("appended to") << plain << TChange([](const QString &path) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            file.write("!");
        }) << false;
        // As copy tools replace a file: the new one is written beside it with
        // the old modification time and renamed over it.
        QTest::newRow("renamed over, same size and time")
            << plain << TChange([](const QString &path) {
                   // Taken before anything is written, because the rename puts another file with
                   // its own times under this path.
                   const QDateTime time = QFileInfo(path).lastModified();
                   const QString beside = path + QStringLiteral(".part");
                   Write(beside, "picture two");
                   QFile copy(beside);
                   QVERIFY(copy.open(QIODevice::ReadWrite));
                   // Set through a second opening, after Write has closed the file: a later write
                   // would move the modification time again.
                   QVERIFY(copy.setFileTime(time, QFileDevice::FileModificationTime));
                   copy.close();
                   // The C function replaces an existing target, whereas QFile::rename refuses to.
                   QVERIFY(::rename(QFile::encodeName(beside).constData(),
                                    QFile::encodeName(path).constData()) == 0);
                   // These two checks prove the row's premise: time and size are as before, so a
                   // differing stamp must rest on something else about the file.
                   QCOMPARE(QFileInfo(path).lastModified(), time);
                   QCOMPARE(QFileInfo(path).size(), qint64(11));
               })
            << false;
        QTest::newRow("mode changed") << plain << TChange([](const QString &path) {
            // Neither the bytes nor the modification time change here, yet another stamp is
            // expected.
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        }) << false;
        QTest::newRow("removed") << plain << TChange([](const QString &path) {
            QVERIFY(QFile::remove(path));
        }) << false;
        QTest::newRow("not UTF-8, untouched") << latin1 << TChange([](const QString &) {}) << true;
        QTest::newRow("not UTF-8, written anew") << latin1 << TChange([](const QString &path) {
            QFile file;
            QString error;
            QVERIFY(OpenRegularFile(path, file, error));
            file.close();
            const QByteArray native = FileNameBytes(path);
            FILE *raw = std::fopen(native.constData(), "wb");
            QVERIFY(raw != nullptr);
            std::fputs("picture two", raw);
            std::fclose(raw);
        }) << false;
    }
    void ChangedFileGivesAnotherStamp()
    {
        QFETCH(QByteArray, name);
        QFETCH(TChange, change);
        QFETCH(bool, same);
        QTemporaryDir folder;
        // The folder is encoded and the name appended as raw bytes, so the Latin-1 name reaches
        // the disk as given in the row.
        const QByteArray native = QFile::encodeName(folder.path()) + '/' + name;
        const QString path =
            FileNameFromBytes(native.constData(), static_cast<std::size_t>(native.size()));
        FILE *raw = std::fopen(native.constData(), "wb");
        QVERIFY(raw != nullptr);
        std::fputs("picture one", raw);
        std::fclose(raw);

        const TFileStamp before = TFileStamp::Of(path);
        QVERIFY(before.Exists);
        QCOMPARE(before.Size, qint64(11));
        change(path);
        QCOMPARE(TFileStamp::Of(path) == before, same);
    }

    // A link names the file it leads to: pointed at another file, it gives
    // that file's stamp.
    void LinkFollowsItsTarget()
    {
        QTemporaryDir folder;
        Write(folder.filePath(QStringLiteral("a.jpg")), "picture one");
        Write(folder.filePath(QStringLiteral("b.jpg")), "picture two");
        const QString link = folder.filePath(QStringLiteral("link.jpg"));
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("a.jpg")), link));
        const TFileStamp before = TFileStamp::Of(link);
        QVERIFY(before == TFileStamp::Of(folder.filePath(QStringLiteral("a.jpg"))));
        // Removes the link itself, not a.jpg. It has to go first because QFile::link does not
        // overwrite an existing name.
        QVERIFY(QFile::remove(link));
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("b.jpg")), link));
        QVERIFY(!(TFileStamp::Of(link) == before));
    }

    void MissingFiles()
    {
        QTemporaryDir folder;
        const TFileStamp missing = TFileStamp::Of(folder.filePath(QStringLiteral("fehlt.jpg")));
        QVERIFY(!missing.Exists);
        // Missing files have equal stamps whatever their path, and an empty path counts as
        // missing; an existing folder does not.
        QVERIFY(missing == TFileStamp::Of(QString()));
        QVERIFY(!(missing == TFileStamp::Of(folder.path())));
    }
};

VURIDEV_TEST(TestFileStamp)
#include "TestFileStamp.moc"
