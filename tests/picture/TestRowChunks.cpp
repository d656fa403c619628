#include "TestRegistry.h"
#include "picture/bitmap/RowChunks.h"

#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Runs one call and counts how often each row was handed out; false when a
// chunk was longer than the grain or did not start on a multiple of it.
bool CoverRows(int end, int grain, bool worthwhile, std::vector<int> &counts)
{
    std::vector<std::atomic<int>> seen(static_cast<std::size_t>(std::max(end, 0)));
    std::atomic<bool> wellCut{true};
    const int chunk = std::max(grain, 1);
    RunInChunks(end, grain, worthwhile, [&](int begin, int stop) {
        if (worthwhile && end > chunk && (begin % chunk != 0 || stop - begin > chunk))
            wellCut = false;
        for (int row = begin; row < stop; ++row)
            seen[std::size_t(row)].fetch_add(1);
    });
    counts.clear();
    for (const auto &count : seen)
        counts.push_back(count.load());
    return wellCut;
}

} // namespace

class TestRowChunks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every row is handed out exactly once, in chunks of at most the grain,
    // whether the helper takes part or not.
    void EveryRowOnce_data()
    {
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("grain");
        QTest::newRow("nothing") << 0 << 4;
        QTest::newRow("one row") << 1 << 1;
        QTest::newRow("less than a chunk") << 5 << 8;
        QTest::newRow("ragged last chunk") << 7 << 3;
        QTest::newRow("row by row") << 1000 << 1;
        QTest::newRow("frame of rows") << 1080 << 33;
        QTest::newRow("grain below one") << 17 << 0;
    }
    void EveryRowOnce()
    {
        QFETCH(int, end);
        QFETCH(int, grain);
        for (const bool worthwhile : {false, true}) {
            std::vector<int> counts;
            QVERIFY(CoverRows(end, grain, worthwhile, counts));
            QCOMPARE(int(counts.size()), end);
            for (int row = 0; row < end; ++row)
                QVERIFY2(counts[std::size_t(row)] == 1, qPrintable(QString::number(row)));
        }
    }

    // What the chunks wrote is there when the call returns, also for many
    // calls in a row and for two callers at once, which share the helper.
    void CallersSeeAllTheirRows()
    {
        const auto caller = [](int seed, std::atomic<int> &failures) {
            std::vector<int> rows(4096);
            for (int call = 0; call < 200; ++call) {
                RunInChunks(int(rows.size()), 64, true, [&](int begin, int end) {
                    for (int row = begin; row < end; ++row)
                        rows[std::size_t(row)] = seed + call + row;
                });
                for (int row = 0; row < int(rows.size()); ++row)
                    if (rows[std::size_t(row)] != seed + call + row) {
                        ++failures;
                        return;
                    }
            }
        };
        std::atomic<int> failures{0};
        std::thread other(caller, 1'000'000, std::ref(failures));
        caller(0, failures);
        other.join();
        QCOMPARE(failures.load(), 0);
    }

    // An error in a chunk on the calling thread reaches the caller once the
    // helper is done with the work; the next call still hands out every row.
    void ErrorReachesTheCaller()
    {
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<int> rows{0};
        bool thrown = false;
        try {
            RunInChunks(4096, 16, true, [&](int begin, int end) {
                if (std::this_thread::get_id() == caller)
                    throw std::runtime_error("chunk failed");
                // Slow enough that a helper already awake cannot take every
                // chunk before the caller takes its first.
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                rows += end - begin;
            });
        } catch (const std::runtime_error &) {
            thrown = true;
        }
        QVERIFY(thrown);
        QVERIFY(rows.load() < 4096);
        std::vector<int> counts;
        QVERIFY(CoverRows(4096, 16, true, counts));
        QCOMPARE(int(std::count(counts.begin(), counts.end(), 1)), 4096);
    }
};

VURIDEV_TEST(TestRowChunks)

#include "TestRowChunks.moc"
