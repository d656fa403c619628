#include "TestRegistry.h"
#include "model/SeriesFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestSeriesFolders : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void FoldersOnlySortedWithoutCase()
    {
        QTemporaryDir dir;
        QDir root(dir.path());
        for (const char *name : {"urlaub", "Alpen", "zoo", "Ärmelkanal", "Berge", ".versteckt",
                                 "2019", "Tag 10", "tag 3", "Tag 2"})
            QVERIFY(root.mkdir(QString::fromUtf8(name)));
        QFile file(dir.filePath(QStringLiteral("Bild.jpg")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("Berge")),
                            dir.filePath(QStringLiteral("Link zu Bergen"))));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("Bild.jpg")),
                            dir.filePath(QStringLiteral("Link zu Bild"))));

        // A German user: case is ignored, and the umlaut sorts with its base
        // letter, not after "z" as a plain code comparison would.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QStringList names = ListSubfolders(dir.path());
        QLocale::setDefault(previous);
        // Numbers go by value, the same order as the pictures of a series.
        QCOMPARE(names,
                 QStringList({"2019", "Alpen", QString::fromUtf8("Ärmelkanal"), "Berge",
                              "Link zu Bergen", "Tag 2", "tag 3", "Tag 10", "urlaub", "zoo"}));
    }

    void UnlistableFolderHasNone()
    {
        QVERIFY(ListSubfolders(QString()).isEmpty());
        QVERIFY(ListSubfolders(QStringLiteral("/nonexistent/vuridev")).isEmpty());
    }

    // A series named by the command line or the settings: a plain name in
    // the picture folder, or a folder path, relative to where the program
    // was started.
    void SeriesFoundByNameOrPath()
    {
        QTemporaryDir root;
        const QString pictures = root.filePath(QStringLiteral("Bilder"));
        QVERIFY(QDir().mkpath(pictures + QStringLiteral("/Am Meer")));
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("Anderswo/Urlaub 2024"))));
        const QString start = root.filePath(QStringLiteral("Anderswo"));
        QCOMPARE(FindSeriesFolder(QStringLiteral("Am Meer"), pictures, start),
                 pictures + QStringLiteral("/Am Meer"));
        QCOMPARE(FindSeriesFolder(QStringLiteral(" Am Meer "), pictures, start),
                 pictures + QStringLiteral("/Am Meer"));
        QCOMPARE(FindSeriesFolder(pictures + QStringLiteral("/Am Meer/"), QString(), start),
                 pictures + QStringLiteral("/Am Meer"));
        QCOMPARE(FindSeriesFolder(QStringLiteral("./Urlaub 2024"), pictures, start),
                 start + QStringLiteral("/Urlaub 2024"));
        // Not a series of the picture folder, but a folder where the program
        // started.
        QCOMPARE(FindSeriesFolder(QStringLiteral("Urlaub 2024"), pictures, start),
                 start + QStringLiteral("/Urlaub 2024"));
        QCOMPARE(FindSeriesFolder(QStringLiteral("Fehlt"), pictures, start), QString());
        QCOMPARE(FindSeriesFolder(QString(), pictures, start), QString());
    }
};

VURIDEV_TEST(TestSeriesFolders)
#include "TestSeriesFolders.moc"
