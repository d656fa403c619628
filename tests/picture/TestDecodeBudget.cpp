#include "TestRegistry.h"
#include "picture/read/DecodeBudget.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace std::chrono_literals;

// The shared pixel budget of decodes in flight: who waits, who gives up, who
// goes first.
class TestDecodeBudget : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void GiveUpNowTakesOnlyFreePixels_data()
    {
        QTest::addColumn<qint64>("held");
        QTest::addColumn<qint64>("wanted");
        QTest::addColumn<bool>("taken");
        QTest::newRow("free") << qint64(0) << qint64(100) << true;
        QTest::newRow("exactly the rest") << qint64(60) << qint64(40) << true;
        QTest::newRow("one pixel too many") << qint64(60) << qint64(41) << false;
        QTest::newRow("above the whole budget, empty") << qint64(0) << qint64(1000) << true;
        QTest::newRow("above the whole budget, in use") << qint64(1) << qint64(1000) << false;
    }
    void GiveUpNowTakesOnlyFreePixels()
    {
        QFETCH(qint64, held);
        QFETCH(qint64, wanted);
        QFETCH(bool, taken);
        TDecodeBudget budget(100);
        QVERIFY(budget.Acquire(held, TDecodePriority::Visible));
        QCOMPARE(budget.Acquire(wanted, TDecodePriority::GiveUpNow), taken);
        QCOMPARE(budget.InFlight(), taken ? std::min<qint64>(held + wanted, 100) : held);
    }

    // A visible decode waits for the one in flight and then goes ahead of a
    // thumbnail that waited before it; a prepared picture gives up meanwhile.
    void VisibleGoesFirst()
    {
        TDecodeBudget budget(100);
        QVERIFY(budget.Acquire(80, TDecodePriority::Waiting));
        std::atomic<int> order{0};
        std::atomic<int> thumbnailAt{0};
        std::atomic<int> visibleAt{0};
        std::thread thumbnail([&] {
            budget.Acquire(80, TDecodePriority::Waiting);
            thumbnailAt = ++order;
            budget.Release(80);
        });
        std::this_thread::sleep_for(50ms);
        std::thread visible([&] {
            budget.Acquire(90, TDecodePriority::Visible);
            visibleAt = ++order;
            std::this_thread::sleep_for(20ms);
            budget.Release(90);
        });
        QTRY_VERIFY_WITH_TIMEOUT(
            !budget.Acquire(10, TDecodePriority::GiveUpNow) || (budget.Release(10), false), 1000);
        QCOMPARE(order.load(), 0);
        budget.Release(80);
        visible.join();
        thumbnail.join();
        QCOMPARE(visibleAt.load(), 1);
        QCOMPARE(thumbnailAt.load(), 2);
        QCOMPARE(budget.InFlight(), 0);
    }

    // Prepared pictures kept after decoding count against prefetch and
    // thumbnails, never against the visible picture, whose thread is the one
    // that gives them back.
    void KeptPicturesHoldBackAllButTheVisible_data()
    {
        QTest::addColumn<qint64>("inFlight");
        QTest::addColumn<qint64>("kept");
        QTest::addColumn<qint64>("wanted");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("thumbnail");
        QTest::addColumn<bool>("prefetch");
        QTest::newRow("all free") << qint64(0) << qint64(0) << qint64(100) << true << true << true;
        QTest::newRow("kept fills it")
            << qint64(0) << qint64(100) << qint64(1) << true << false << false;
        QTest::newRow("kept and in flight")
            << qint64(30) << qint64(50) << qint64(20) << true << true << true;
        QTest::newRow("one over with kept")
            << qint64(30) << qint64(50) << qint64(21) << true << false << false;
        QTest::newRow("in flight fills it")
            << qint64(100) << qint64(0) << qint64(1) << false << false << false;
    }
    void KeptPicturesHoldBackAllButTheVisible()
    {
        QFETCH(qint64, inFlight);
        QFETCH(qint64, kept);
        QFETCH(qint64, wanted);
        QFETCH(bool, visible);
        QFETCH(bool, thumbnail);
        QFETCH(bool, prefetch);
        const auto takes = [&](TDecodePriority priority) {
            TDecodeBudget budget(100);
            budget.Acquire(kept, TDecodePriority::Visible);
            budget.Keep(kept);
            budget.Acquire(inFlight, TDecodePriority::Visible);
            // A thumbnail that would have to wait is given up at once here.
            const bool taken = priority == TDecodePriority::Visible
                                   ? budget.TryAdd(wanted, priority)
                                   : budget.Acquire(wanted, priority, [] { return true; });
            return taken && budget.InFlight() == inFlight + wanted && budget.Kept() == kept;
        };
        QCOMPARE(takes(TDecodePriority::Visible), visible);
        QCOMPARE(takes(TDecodePriority::Waiting), thumbnail);
        QCOMPARE(takes(TDecodePriority::GiveUpNow), prefetch);
    }

    // A visible decode waits for a decode in flight, not for kept pictures,
    // and the high-water marks tell in flight from in flight and kept.
    void VisibleWaitsOnlyForDecodesInFlight()
    {
        TDecodeBudget budget(100);
        QVERIFY(budget.Acquire(70, TDecodePriority::GiveUpNow));
        budget.Keep(70);
        QVERIFY(budget.Acquire(30, TDecodePriority::Waiting));
        auto visible = std::async(std::launch::async,
                                  [&] { return budget.Acquire(100, TDecodePriority::Visible); });
        QVERIFY(visible.wait_for(50ms) == std::future_status::timeout);
        budget.Release(30);
        QVERIFY(visible.wait_for(5s) == std::future_status::ready);
        QVERIFY(visible.get());
        QCOMPARE(budget.InFlight(), 100);
        QCOMPARE(budget.HighWater(), 100);
        QCOMPARE(budget.HighWaterWithKept(), 170);
        budget.Release(100);
        budget.ReleaseKept(70);
        QCOMPARE(budget.InFlight() + budget.Kept(), 0);
    }

    // A waiting thumbnail gives up when it is told to look again and is no
    // longer wanted, and takes the pixels when a kept picture goes.
    void WaitingThumbnailGivesUpOrGoesOn()
    {
        for (const bool wanted : {false, true}) {
            TDecodeBudget budget(100);
            QVERIFY(budget.Acquire(100, TDecodePriority::GiveUpNow));
            budget.Keep(100);
            std::atomic<bool> givenUp{false};
            auto thumbnail = std::async(std::launch::async, [&] {
                return budget.Acquire(60, TDecodePriority::Waiting, [&] { return givenUp.load(); });
            });
            QVERIFY(thumbnail.wait_for(50ms) == std::future_status::timeout);
            if (wanted) {
                budget.ReleaseKept(100);
            } else {
                givenUp = true;
                budget.WakeWaiters();
            }
            QVERIFY(thumbnail.wait_for(5s) == std::future_status::ready);
            QCOMPARE(thumbnail.get(), wanted);
            QCOMPARE(budget.InFlight(), wanted ? 60 : 0);
        }
    }

    // Two decodes that each hold part of the budget and then want more than
    // is left both finish: the one that cannot add gives back what it holds
    // before it waits, so no decode ever waits while holding.
    void HoldersThatWantMoreNeverWaitOnEachOther()
    {
        const qint64 total = DecodeBudget().Total();
        QCOMPARE(DecodeBudget().InFlight(), 0);
        std::atomic<int> holding{0};
        std::atomic<bool> stuck{false};
        const auto decode = [&] {
            TDecodeScope scope(TDecodePriority::Waiting, [&] { return stuck.load(); });
            if (!TDecodeScope::Charge(total * 3 / 10))
                return false;
            ++holding;
            while (holding.load() < 2 && !stuck.load())
                std::this_thread::yield();
            return TDecodeScope::Charge(total / 2) && scope.Held() == total * 8 / 10;
        };
        auto first = std::async(std::launch::async, decode);
        auto second = std::async(std::launch::async, decode);
        const bool ended = first.wait_for(10s) == std::future_status::ready &&
                           second.wait_for(10s) == std::future_status::ready;
        if (!ended) {
            stuck = true;
            DecodeBudget().WakeWaiters();
        }
        QVERIFY(ended);
        QVERIFY(first.get());
        QVERIFY(second.get());
        QCOMPARE(DecodeBudget().InFlight(), 0);
    }

    // A kept picture stays counted after its decode ends, only as far as the
    // decode held pixels, until it is released.
    void KeptPixelsOutliveTheDecode()
    {
        TKeptPixels kept;
        {
            TDecodeScope scope(TDecodePriority::GiveUpNow);
            QVERIFY(TDecodeScope::Charge(1500));
            kept = scope.Keep(1000 * 1000);
            QCOMPARE(scope.Held(), 0);
        }
        QCOMPARE(kept.Pixels(), 1500);
        QCOMPARE(DecodeBudget().Kept(), 1500);
        QCOMPARE(DecodeBudget().InFlight(), 0);
        TKeptPixels moved = std::move(kept);
        kept.Release();
        QCOMPARE(DecodeBudget().Kept(), 1500);
        moved = TKeptPixels();
        QCOMPARE(DecodeBudget().Kept(), 0);
    }

    // The decode scope charges its thread's decode and gives everything back
    // at its end; without a scope nothing is charged.
    void ScopeGivesBackWhatItTook()
    {
        const qint64 before = DecodeBudget().InFlight();
        QVERIFY(TDecodeScope::Charge(DecodeBudget().Total()));
        QCOMPARE(DecodeBudget().InFlight(), before);
        {
            TDecodeScope scope(TDecodePriority::Visible);
            QVERIFY(TDecodeScope::Charge(1000));
            QVERIFY(TDecodeScope::Charge(500));
            QCOMPARE(DecodeBudget().InFlight(), before + 1500);
            {
                TDecodeScope other(TDecodePriority::GiveUpNow);
                QVERIFY(!TDecodeScope::Charge(DecodeBudget().Total()));
            }
            QCOMPARE(DecodeBudget().InFlight(), before + 1500);
        }
        QCOMPARE(DecodeBudget().InFlight(), before);
    }
};

VURIDEV_TEST(TestDecodeBudget)
#include "TestDecodeBudget.moc"
