/*
 * Runs the scan of a series folder against real temporary folders and checks the resulting lists
 * of pictures and motions. Each case sets SeriesFolder, calls ScanSeries and then reads Pictures,
 * and where needed Motions, from the model. Covered are the choice by name, the sort order, the
 * pairing of stills with clips, and names that are not UTF-8. The remaining cases make sure that a
 * scan replaces what the model held before, even when the folder cannot be listed.
 */
#include "TestRegistry.h"
#include "model/pqDiashow.h"
#include "sys/FileNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Creates an empty file, which is enough because the scan goes by names. QVERIFY returns from this
// helper when it fails, so the failure is recorded but the calling test runs on.
void Touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}
} // namespace

class TestScanSeries : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void ListsPicturesOnly()
    {
        QTemporaryDir dir;
        for (const char *name : {"a.jpg", "B.PNG", ".hidden.gif", "notes.txt", "x.pdf", "noext",
                                 "c.tif.bak", "Ärger.bmp"})
            Touch(dir.filePath(QString::fromUtf8(name)));
        // The entry is expected in the list below although it is a folder: the scan picks by
        // extension and does not ask for the kind of entry.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder-named.jpg")));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("plain folder")));

        TPQDiashow model;
        model.SeriesFolder = dir.path();
        model.ScanSeries();
        QStringList found = model.Pictures;
        // This test is about which names are found, so both sides are put into plain code order:
        // the dot, capitals, small letters, then "Ä".
        found.sort();
        QCOMPARE(found, QStringList({".hidden.gif", "B.PNG", "a.jpg", "folder-named.jpg",
                                     QString::fromUtf8("Ärger.bmp")}));

        // The same on a second scan.
        const QStringList first = model.Pictures;
        model.ScanSeries();
        QCOMPARE(model.Pictures, first);
    }

    void NaturalNameOrder()
    {
        QTemporaryDir dir;
        // Created in an order unlike the expected one; the listing's own
        // order is that of the file system.
        const QStringList expected({"Alpen 07.jpg", QString::fromUtf8("Ärger 1.png"), "Bild 1.jpg",
                                    "Bild 2.jpg", "bild 3.jpg", "Bild 10.jpg", "Bild 010b.jpg",
                                    "Zoo.tif"});
        // Counts down from the last index to 0: the test in the loop head compares first and then
        // lowers i, so the body sees 7 to 0 for eight names.
        for (qsizetype i = expected.size(); i-- > 0;)
            Touch(dir.filePath(expected[i]));
        // A default-constructed QLocale is a copy of the current default. It is set again before
        // the comparison, because a failing QCOMPARE leaves the function and later tests would run
        // with the German locale.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        TPQDiashow model;
        model.SeriesFolder = dir.path();
        model.ScanSeries();
        QLocale::setDefault(previous);
        QCOMPARE(model.Pictures, expected);
    }

    // A phone's folder: clips are items in the name order; a clip beside a
    // still of its base name is the still's motion and no item of its own.
    void ClipsAndLivePhotos()
    {
        QTemporaryDir dir;
        for (const char *name :
             {"IMG_0010.MOV", "IMG_0009.HEIC", "IMG_0009.mov", "IMG_0002.JPG", "VID 3.mp4",
              "IMG_0011.jpg", "Urlaub.WebM", "clip.txt", "film.mp4.part", "IMG_0002.MOV.aae"})
            Touch(dir.filePath(QString::fromUtf8(name)));
        // A clip whose name is not UTF-8 keeps its bytes, as a picture's does.
        const QByteArray odd = QFile::encodeName(dir.path()) + "/Gr\xFCn.mp4";
        // The system call takes the bytes as they are; a lone FC byte is not valid UTF-8, so the
        // name could not be spelled as ordinary text for QFile.
        const int handle = ::open(odd.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(handle >= 0);
        ::close(handle);

        TPQDiashow model;
        model.SeriesFolder = dir.path();
        model.ScanSeries();
        // Eleven files lie in the folder. Three have extensions that are neither picture nor clip,
        // and IMG_0009.mov goes to its still, which leaves seven items.
        QCOMPARE(model.Pictures.size(), 7);
        QCOMPARE(FileNameBytes(model.Pictures.front()), QByteArray("Gr\xFCn.mp4"));
        QCOMPARE(model.Pictures.mid(1),
                 QStringList({"IMG_0002.JPG", "IMG_0009.HEIC", "IMG_0010.MOV", "IMG_0011.jpg",
                              "Urlaub.WebM", "VID 3.mp4"}));
        QCOMPARE(model.Motions.size(), 1);
        QCOMPARE(model.MotionOf(QStringLiteral("IMG_0009.HEIC")), QStringLiteral("IMG_0009.mov"));
        // IMG_0002.MOV.aae ends in another extension, so it is no clip and gives the still no
        // motion.
        QVERIFY(model.MotionOf(QStringLiteral("IMG_0002.JPG")).isEmpty());
        // The next series brings its own.
        model.SeriesFolder = QString();
        // An empty folder name still clears both lists; otherwise the old motions would be left
        // behind without their pictures.
        model.ScanSeries();
        QVERIFY(model.Pictures.isEmpty() && model.Motions.isEmpty());
        QCOMPARE(::unlink(odd.constData()), 0);
    }

    void NamesKeepTheirBytes()
    {
        // A Latin-1 name copied from an old medium: counted, and its name
        // leads back to the same file.
        QTemporaryDir dir;
        const QByteArray name("Gr\xFCn.jpg");
        const QByteArray path = QFile::encodeName(dir.path()) + '/' + name;
        const int handle = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(handle >= 0);
        ::close(handle);
        TPQDiashow model;
        model.SeriesFolder = dir.path();
        model.ScanSeries();
        QCOMPARE(model.Pictures.size(), 1);
        // Compared as bytes, because the name held in the QString has to turn back into exactly
        // what the file system gave.
        QCOMPARE(FileNameBytes(model.Pictures.front()), name);
        QVERIFY(IsRegularFile(dir.path() + QLatin1Char('/') + model.Pictures.front()));
        // QTemporaryDir cannot name this file to remove it.
        QCOMPARE(::unlink(path.constData()), 0);
    }

    void NothingFromAnEarlierSeries()
    {
        QTemporaryDir one, two;
        Touch(one.filePath(QStringLiteral("a.jpg")));
        TPQDiashow model;
        model.SeriesFolder = one.path();
        model.ScanSeries();
        QCOMPARE(model.Pictures.size(), 1);
        // The second folder is empty, so any name left in the list would come from the first scan.
        model.SeriesFolder = two.path();
        model.ScanSeries();
        QVERIFY(model.Pictures.isEmpty());
    }

    void MissingOrUnlistableFolders_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("empty") << QString();
        QTest::newRow("missing") << QStringLiteral("/nonexistent/vuridev");
    }
    void MissingOrUnlistableFolders()
    {
        QFETCH(QString, folder);
        TPQDiashow model;
        // Puts in a leftover entry, so the test fails if a scan gives up early without clearing
        // the list.
        model.Pictures = QStringList({"old.jpg"});
        model.SeriesFolder = folder;
        model.ScanSeries();
        QVERIFY(model.Pictures.isEmpty());
    }

    void FileInsteadOfFolder()
    {
        QTemporaryDir dir;
        Touch(dir.filePath(QStringLiteral("a.jpg")));
        TPQDiashow model;
        // The path exists but cannot be listed. The result is an empty list, and the file itself
        // is not taken as a picture.
        model.SeriesFolder = dir.filePath(QStringLiteral("a.jpg"));
        model.ScanSeries();
        QVERIFY(model.Pictures.isEmpty());
    }
};

VURIDEV_TEST(TestScanSeries)
#include "TestScanSeries.moc"
