#include "TestRegistry.h"
#include "picture/DecodeBudget.h"

#include <QTest>

#include <atomic>
#include <chrono>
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
