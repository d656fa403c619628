#include "TestRegistry.h"
#include "model/ShowOrder.h"

#include <QTest>
#include <random>
#include <set>

// The order a show steps through its series: fixed rounds, shuffled rounds
// without a repeat at their seams, stepping back through what was shown, and
// the place kept to go on later.
class TestShowOrder : public QObject
{
    Q_OBJECT

    static TShowOrder::TRandom Seeded(unsigned seed)
    {
        auto engine = std::make_shared<std::mt19937>(seed);
        return [engine](int bound) {
            return std::uniform_int_distribution<int>(0, bound - 1)(*engine);
        };
    }

private Q_SLOTS:
    void OrderKindsFromTheSettingsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind"); // -1: not an order
        QTest::newRow("Name") << QStringLiteral("Name") << int(TOrderKind::Name);
        QTest::newRow("Datum, blanks") << QStringLiteral(" Datum ") << int(TOrderKind::Date);
        QTest::newRow("zufall, small") << QStringLiteral("zufall") << int(TOrderKind::Shuffle);
        QTest::newRow("empty") << QString() << -1;
        QTest::newRow("unknown") << QStringLiteral("Random") << -1;
    }
    void OrderKindsFromTheSettingsText()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        const std::optional<TOrderKind> found = OrderKindFromText(text);
        QCOMPARE(found ? int(*found) : -1, kind);
    }

    // A fixed order repeats its round and wraps both ways.
    void FixedOrderWrapsBothWays()
    {
        TShowOrder order(std::vector<int>{2, 0, 1});
        QCOMPARE(order.Current(), -1);
        QCOMPARE(order.Next(), 2);
        QCOMPARE(order.Next(), 0);
        QCOMPARE(order.Next(), 1);
        QCOMPARE(order.Next(), 2);
        QCOMPARE(order.Previous(), 1);
        QCOMPARE(order.Previous(), 0);
        QCOMPARE(order.Previous(), 2);
        QVERIFY(order.Select(1));
        QCOMPARE(order.Next(), 2);
    }

    // Every item once per round, a new order each round, and the item that
    // ended a round never starts the next; for small series too (two items
    // can only alternate).
    void ShuffledRoundsShowEachItemOnceWithoutARepeatAtTheSeam_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("2 items") << 2;
        QTest::newRow("3 items") << 3;
        QTest::newRow("40 items") << 40;
    }
    void ShuffledRoundsShowEachItemOnceWithoutARepeatAtTheSeam()
    {
        QFETCH(int, count);
        TShowOrder order(count, Seeded(7));
        int last = -1;
        std::set<std::vector<int>> rounds;
        for (int round = 0; round < 200; ++round) {
            std::vector<int> shown;
            for (int i = 0; i < count; ++i) {
                const int index = order.Next();
                QVERIFY(index != last);
                shown.push_back(index);
                last = index;
            }
            QCOMPARE(std::set<int>(shown.begin(), shown.end()).size(), std::size_t(count));
            rounds.insert(shown);
        }
        QCOMPARE(rounds.size() > 1, count > 2);
    }

    // Stepping back retraces the items shown, across a round's seam, and
    // stepping on again shows the same items.
    void ShuffledStepsBackThroughWhatWasShown()
    {
        TShowOrder order(5, Seeded(3));
        std::vector<int> shown;
        for (int i = 0; i < 12; ++i) {
            const int ahead = order.PeekNext();
            shown.push_back(order.Next());
            QCOMPARE(shown.back(), ahead);
        }
        for (int i = 10; i >= 3; --i) {
            QCOMPARE(order.PeekPrevious(), shown[std::size_t(i)]);
            QCOMPARE(order.Previous(), shown[std::size_t(i)]);
        }
        for (int i = 4; i < 12; ++i)
            QCOMPARE(order.Next(), shown[std::size_t(i)]);
    }

    // The place kept goes on in the same round; a state of another series
    // or a damaged one is refused.
    void StateRestoresThePlaceInTheRound()
    {
        TShowOrder order(6, Seeded(11));
        for (int i = 0; i < 3; ++i)
            order.Next();
        const QString state = order.State();
        std::vector<int> rest;
        for (int i = 0; i < 3; ++i)
            rest.push_back(order.Next());

        TShowOrder again(6, Seeded(99));
        QVERIFY(again.Restore(state));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(again.Next(), rest[std::size_t(i)]);

        for (const QString &bad : {QStringLiteral("2:0,1,2"), QStringLiteral("2:0,1,2,3,4,4"),
                                   QStringLiteral("9:0,1,2,3,4,5"), QStringLiteral("x:0,1,2,3,4,5"),
                                   QStringLiteral("garbage"), QString()}) {
            TShowOrder other(6, Seeded(1));
            QVERIFY2(!other.Restore(bad), qPrintable(bad));
            QCOMPARE(other.Current(), -1);
        }
    }

    // Oldest first; equal dates keep the name order; undated items last.
    void DateOrderSortsOldestFirst()
    {
        const std::vector<std::optional<qint64>> dates = {300, std::nullopt, 100,
                                                          300, 200,          std::nullopt};
        const std::vector<int> order = DateOrder(6, [&](int i) { return dates[std::size_t(i)]; });
        QCOMPARE(order, (std::vector<int>{2, 4, 0, 3, 1, 5}));
    }
};

VURIDEV_TEST(TestShowOrder)
#include "TestShowOrder.moc"
