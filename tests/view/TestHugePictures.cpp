#include "TestRegistry.h"
#include "common/HugeSeries.h"

#include <QTemporaryDir>
#include <QTest>

// A show over several pictures of the largest size there is, with the
// visible picture, the prefetcher and the thumbnail strip all decoding: the
// decodes in flight never hold more pixels than the one shared budget, and
// the show still shows every picture and the strip every thumbnail.
class TestHugePictures : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void DecodesInFlightStayWithinTheBudget()
    {
        const QSize size(20000, 20000);
        QVERIFY(std::int64_t(size.width()) * size.height() == DecodeBudget().Total());
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const std::vector<QRgb> colours{qRgb(200, 30, 30), qRgb(30, 200, 30), qRgb(30, 30, 200)};
        QStringList files;
        for (std::size_t i = 0; i < colours.size(); ++i) {
            files << folder.filePath(QStringLiteral("huge%1.png").arg(i));
            QVERIFY(
                HugeSeries::WriteStripedPng(files.back(), size.width(), size.height(), colours[i]));
        }

        DecodeBudget().ResetHighWater();
        const int steps = static_cast<int>(files.size());
        const HugeSeries::TRun run = HugeSeries::Run(files, size, colours, steps, 60000);
        QVERIFY(run.Settled);
        QCOMPARE(run.Shown, steps);
        QCOMPARE(run.ThumbnailsReady, static_cast<int>(files.size()));
        // Giant decodes did run, and never more of them at once than the budget.
        QCOMPARE(DecodeBudget().HighWater(), DecodeBudget().Total());
        QTRY_COMPARE_WITH_TIMEOUT(TPicturePrefetch::RunningWorkers(), 0, 10000);
        QCOMPARE(DecodeBudget().InFlight(), 0);
        QCOMPARE(DecodeBudget().Kept(), 0);
    }
};

VURIDEV_TEST(TestHugePictures)
#include "TestHugePictures.moc"
