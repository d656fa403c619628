/*
 * Feeds JudgeSoak with made-up runs and checks both flags and the wording of the verdict. A row of
 * Verdict_data pairs a run length and a function of the sample number with the expected outcome;
 * Samples turns that function into a list in time order, and Verdict judges the list. The row
 * functions build on Steady and add at most one disturbance, so a failing row points at one rule
 * of the judge. At 10 s a sample, number 6 is minute 1 and number 120 is minute 20.
 */
#include "SoakVerdict.h"
#include "TestRegistry.h"

#include <QTest>
#include <functional>

namespace {

// A run of the given minutes sampled every 10 s; each quantity a function of
// the sample's number.
using TRun = std::function<TProcessSample(int sample)>;

std::vector<TProcessSample> Samples(int minutes, const TRun &run)
{
    std::vector<TProcessSample> samples;
    // Both ends count: 30 minutes give 181 samples, the last at 1800 s.
    for (int i = 0; i <= minutes * 6; ++i) {
        TProcessSample sample = run(i);
        sample.Seconds = 10.0 * i;
        samples.push_back(sample);
    }
    return samples;
}

TProcessSample Steady(int i)
{
    TProcessSample sample;
    // A camera picture in flight in every third sample.
    sample.ResidentKb = (100 + (i % 3 == 0 ? 120 : 0)) * 1024;
    sample.Descriptors = 15 + i % 2 * 3;
    sample.Threads = 14 + i % 4;
    sample.GstElements = 19;
    return sample;
}

} // namespace

// Lets the test table carry a TRun in a column; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(TRun)

// The verdict holds the level beneath the working set of the moment against
// its level at two minutes.
class TestSoakVerdict : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void Verdict_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<TRun>("run");
        QTest::addColumn<bool>("judged");
        QTest::addColumn<bool>("passed");
        QTest::addColumn<QString>("growing"); // named in the line

        QTest::newRow("steady, swinging working set") << 30 << TRun(Steady) << true << true << "";
        // The last sample is at 180 s, while the level at minute 3 needs the run to reach 235 s.
        QTest::newRow("three minutes: too short") << 3 << TRun(Steady) << false << false << "";
        // The level comes from sample 7 at minute 2 and from sample 169 at minute 29, so it rises
        // by 27 MB, past the 20 MB floor.
        QTest::newRow("creeping 1 MB a minute") << 30 << TRun([](int i) {
            TProcessSample sample = Steady(i);
            sample.ResidentKb += i * 1024 / 6;
            return sample;
        }) << true << false << "resident memory GROWING";
        QTest::newRow("creeping half a MB a minute, within 20 MB") << 30 << TRun([](int i) {
            TProcessSample sample = Steady(i);
            sample.ResidentKb += i * 512 / 6;
            return sample;
        }) << true << true << "";
        // The level at minute 2 is 1100 MB, which makes the limit 55 MB.
        QTest::newRow("large process, 40 MB within 5 %") << 30 << TRun([](int i) {
            TProcessSample sample = Steady(i);
            sample.ResidentKb += 1000 * 1024 + (i >= 120 ? 40 * 1024 : 0);
            return sample;
        }) << true << true << "";
        QTest::newRow("a descriptor more every five minutes") << 30 << TRun([](int i) {
            TProcessSample sample = Steady(i);
            sample.Descriptors += i / 30;
            return sample;
        }) << true << false << "descriptors GROWING";
        QTest::newRow("a thread more from minute 3 on, then flat") << 30 << TRun([](int i) {
            TProcessSample sample = Steady(i);
            sample.Threads += i >= 18 ? 1 : 0;
            return sample;
        }) << true << true << "";
        // The middle window covers samples 81 to 110, before the extra thread, so its fewest is 14
        // against 15 in the last five minutes.
        QTest::newRow("a thread left at minute 20") << 30 << TRun([](int i) {
            TProcessSample sample = Steady(i);
            sample.Threads += i >= 120 ? 1 : 0;
            return sample;
        }) << true << false << "threads GROWING";
        QTest::newRow("pool workers busy for minutes late in the run") << 30 << TRun([](int i) {
            TProcessSample sample = Steady(i);
            // A quiet minute between the busy stretches.
            const bool busy = i >= 126 && (i < 150 || i >= 156);
            // Samples divisible by 4 keep their 14 threads even in a busy stretch, so the floor
            // does not move.
            sample.Threads += busy && i % 4 != 0 ? 5 : 0;
            return sample;
        }) << true << true << "";
        QTest::newRow("a thread left at each new show") << 30 << TRun([](int i) {
            TProcessSample sample = Steady(i);
            sample.Threads += i / 30;
            return sample;
        }) << true << false << "threads GROWING";
        QTest::newRow("a pipeline left at each new show") << 30 << TRun([](int i) {
            TProcessSample sample = Steady(i);
            sample.GstElements += 19 * (i / 30);
            return sample;
        }) << true << false << "GStreamer elements GROWING";
    }
    void Verdict()
    {
        QFETCH(int, minutes);
        QFETCH(TRun, run);
        QFETCH(bool, judged);
        QFETCH(bool, passed);
        QFETCH(QString, growing);
        const TSoakVerdict verdict = JudgeSoak(Samples(minutes, run));
        QCOMPARE(verdict.Judged, judged);
        QCOMPARE(verdict.Passed, passed);
        QVERIFY2(verdict.Line.startsWith(QStringLiteral("soak verdict: ")),
                 qPrintable(verdict.Line));
        if (!growing.isEmpty())
            QVERIFY2(verdict.Line.contains(growing), qPrintable(verdict.Line));
        else
            QVERIFY2(!verdict.Line.contains(QStringLiteral("GROWING")), qPrintable(verdict.Line));
    }
};

VURIDEV_TEST(TestSoakVerdict)
#include "TestSoakVerdict.moc"
