/*
 * Checks that opening hours written with German day names parse into a weekly schedule, and that
 * the schedule tells whether a local time is open and when it next changes. Data rows hand a text,
 * a time and the expected answer to one slot, which parses first and asks afterwards. A second
 * table holds texts that must give no schedule, and a last case follows one range past midnight.
 * The cases share no state.
 */
#include "TestRegistry.h"
#include "model/OpeningHours.h"

#include <QTest>

// Opening hours of an unattended show, read from the settings' text and
// asked at given local times (no clock involved).
class TestOpeningHours : public QObject
{
    Q_OBJECT

    // A local time in the week of Monday, 2 December 2024.
    static QDateTime At(int day, int hour, int minute = 0)
    {
        // Day 1 is Monday and day 7 Sunday; larger numbers run on into the next week, so At(13,
        // 22) is Saturday, 14 December, 22:00.
        return QDateTime(QDate(2024, 12, 2).addDays(day - 1), QTime(hour, minute));
    }

private Q_SLOTS:
    void OpenOrClosed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<bool>("open");
        const QString shop = QStringLiteral("Mo-Fr 08:00-18:00; Sa 10:00-14:00");
        QTest::newRow("weekday, open") << shop << At(3, 12) << true;
        QTest::newRow("start included") << shop << At(1, 8) << true;
        QTest::newRow("end not included") << shop << At(5, 18) << false;
        QTest::newRow("a minute before the end") << shop << At(5, 17, 59) << true;
        QTest::newRow("Saturday") << shop << At(6, 13) << true;
        QTest::newRow("Sunday") << shop << At(7, 12) << false;
        const QString night = QStringLiteral("Fr 22:00-02:00");
        QTest::newRow("past midnight, started Friday") << night << At(6, 1) << true;
        // Friday 01:00 has the right day but lies before the 22:00 start; the hours after midnight
        // belong to Saturday.
        QTest::newRow("past midnight, not Friday's start") << night << At(5, 1) << false;
        const QString weekEnd = QStringLiteral("So 23:00-01:00");
        // Monday 00:30 is still inside the range begun on Sunday, so looking back one day has to
        // wrap round the week.
        QTest::newRow("across the week's end") << weekEnd << At(1, 0, 30) << true;
        QTest::newRow("range over the week's end")
            << QStringLiteral("Sa-Mo 09:00-10:00") << At(1, 9, 30) << true;
        QTest::newRow("listed days")
            << QStringLiteral("Mo,Mi 09:00-10:00") << At(2, 9, 30) << false;
        QTest::newRow("no days: every day") << QStringLiteral("09:00-17:00") << At(7, 10) << true;
        QTest::newRow("until 24:00") << QStringLiteral("Di 20:00-24:00") << At(2, 23, 59) << true;
        QTest::newRow("empty: always") << QString() << At(7, 3) << true;
    }
    void OpenOrClosed()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, when);
        QFETCH(bool, open);
        const std::optional<TOpeningHours> hours = TOpeningHours::Parse(text);
        QVERIFY(hours.has_value());
        QCOMPARE(hours->IsOpen(when), open);
    }

    void UnreadableTextsAreRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("English day") << QStringLiteral("Mon 08:00-18:00");
        QTest::newRow("no time") << QStringLiteral("Mo-Fr");
        QTest::newRow("hour 25") << QStringLiteral("Mo 08:00-25:00");
        QTest::newRow("minute 60") << QStringLiteral("Mo 08:60-09:00");
        // One bad part refuses the whole text; the good Monday range is not kept by itself.
        QTest::newRow("one good, one bad") << QStringLiteral("Mo 08:00-09:00; Xy 10:00-11:00");
        QTest::newRow("words") << QStringLiteral("immer");
    }
    void UnreadableTextsAreRefused()
    {
        QFETCH(QString, text);
        QVERIFY(!TOpeningHours::Parse(text).has_value());
    }

    // The next opening and closing, across midnight and the week's end.
    void NextChange()
    {
        const TOpeningHours hours = *TOpeningHours::Parse(QStringLiteral("Sa 22:00-01:00"));
        QCOMPARE(hours.NextChange(At(6, 12)), At(6, 22));
        QCOMPARE(hours.NextChange(At(6, 23, 30)), At(7, 1));
        // Asked exactly at the closing time, the answer is the next opening, six days later, and
        // not that same moment.
        QCOMPARE(hours.NextChange(At(7, 1)), At(13, 22));
        // Default hours are open at all times, so no change exists and the returned time is
        // invalid.
        QVERIFY(!TOpeningHours().NextChange(At(1, 0)).isValid());
    }
};

VURIDEV_TEST(TestOpeningHours)
#include "TestOpeningHours.moc"
