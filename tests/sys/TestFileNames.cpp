/*
 * Holds file names that need not be valid UTF-8 to two demands: their bytes come back unchanged
 * from the QString made of them, and a file can be opened by such a name. FileNameFromBytes makes
 * the string, FileNameBytes undoes it, and DisplayFileName gives the readable form with
 * replacement characters. The second test goes through the real file system and also checks that a
 * pipe, a folder and a missing file are refused with an error text.
 */
#include "TestRegistry.h"
#include "sys/FileNames.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TestFileNames : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void BytesComeBackUnchanged_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        const QString bad(QChar::ReplacementCharacter);
        QTest::newRow("ASCII") << QByteArray("Bild 1.jpg") << QStringLiteral("Bild 1.jpg");
        QTest::newRow("UTF-8 umlauts")
            << QByteArray("\xC3\x84rger \xC3\xBC.jpg") << QString::fromUtf8("Ärger ü.jpg");
        QTest::newRow("four-byte character")
            << QByteArray("\xF0\x9F\x8C\x84.png") << QString::fromUtf8("\xF0\x9F\x8C\x84.png");
        QTest::newRow("Latin-1") << QByteArray("Gr\xFCn \xC4pfel.jpg")
                                 << QStringLiteral("Gr") + bad + QStringLiteral("n ") + bad +
                                        QStringLiteral("pfel.jpg");
        QTest::newRow("stray continuation")
            << QByteArray("a\x80z") << QStringLiteral("a") + bad + QStringLiteral("z");
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << bad + bad;
        // These three bytes would encode the surrogate U+D800, which UTF-8 forbids. A refused
        // sequence is not replaced as a whole: each byte counts by itself, so three bytes show as
        // three marks.
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << bad + bad + bad;
        QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << bad + bad + bad + bad;
        QTest::newRow("cut short at the end")
            << QByteArray("x\xE2\x82") << QStringLiteral("x") + bad + bad;
        QTest::newRow("every high byte") << [] {
            QByteArray all;
            // The counter is an int because a byte-sized one could never exceed 0xFF and the loop
            // would not end.
            for (int b = 0x80; b <= 0xFF; ++b)
                all += static_cast<char>(b);
            return all;
        }() << QString(128, QChar::ReplacementCharacter);
    }
    void BytesComeBackUnchanged()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        const QString name =
            FileNameFromBytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        // The shown form loses information, the string itself must not: the 128 bytes of the last
        // row look alike on display and still have to come back as 0x80 to 0xFF.
        QCOMPARE(FileNameBytes(name), bytes);
        QCOMPARE(DisplayFileName(name), shown);
    }

    void OpensOnlyRegularFiles()
    {
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path()) + '/';
        const QByteArray latin1 = folder + "Gr\xFCn.jpg";
        // Created by its raw bytes, since 0xFC makes the name invalid as UTF-8. O_EXCL makes sure
        // the file is new.
        const int handle = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(handle >= 0);
        QCOMPARE(::write(handle, "picture", 7), 7);
        ::close(handle);
        const QString kept =
            FileNameFromBytes(latin1.constData(), static_cast<std::size_t>(latin1.size()));
        QVERIFY(IsRegularFile(kept));
        QFile file;
        QString error;
        QVERIFY2(OpenRegularFile(kept, file, error), qPrintable(error));
        QCOMPARE(file.readAll(), QByteArray("picture"));

        // A pipe without a writer: refused at once instead of blocking.
        const QByteArray pipe = folder + "x.jpg";
        QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
        for (const QByteArray &other : {pipe, folder, folder + "missing.jpg"}) {
            const QString path = QFile::decodeName(other);
            QVERIFY(!IsRegularFile(path));
            QFile refused;
            QVERIFY(!OpenRegularFile(path, refused, error));
            QVERIFY(!error.isEmpty());
            QVERIFY(!refused.isOpen());
        }
        QVERIFY(!IsRegularFile(QString()));
        // QTemporaryDir cannot name this file to remove it.
        QCOMPARE(::unlink(latin1.constData()), 0);
    }
};

VURIDEV_TEST(TestFileNames)
#include "TestFileNames.moc"
