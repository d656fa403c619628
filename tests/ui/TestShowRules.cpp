/*
 * Checks the show's decisions that need no window: which picture comes next, which screen and
 * effect are taken, what a key or mouse button means, and how dates, captions and information
 * lines read. The table-driven cases come in pairs: a function ending in _data fills the rows, and
 * Qt Test runs its namesake once for each row. The rules are plain functions that get all their
 * input as arguments, down to the source of random numbers. Only the timer case keeps an object
 * and leads it through several states, where the order of the steps matters.
 */
#include "TestRegistry.h"
#include "ui/ShowRules.h"
#include "ui/ShowTimer.h"

#include <QTest>

// Holds no fields, so each case builds its own values and does not depend on those run before it.
class TestShowRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Positions count from 1, and 0 means that no picture has been shown yet. With five pictures,
    // the next after 5 is 1 and the one before 1 is 5.
    void WrapAround_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("next");
        QTest::addColumn<int>("previous");
        // From 0, going back must land on 5 just as it does from 1; a wrap that tested only for
        // position 1 would give -1 here.
        QTest::newRow("before the first") << 0 << 5 << 1 << 5;
        QTest::newRow("first") << 1 << 5 << 2 << 5;
        QTest::newRow("middle") << 3 << 5 << 4 << 2;
        QTest::newRow("last") << 5 << 5 << 1 << 4;
        QTest::newRow("single picture") << 1 << 1 << 1 << 1;
    }
    void WrapAround()
    {
        // QFETCH finds a column by the variable's name and type, so both must match the addColumn
        // calls.
        QFETCH(int, current);
        QFETCH(int, count);
        QFETCH(int, next);
        QFETCH(int, previous);
        QCOMPARE(NextIndex(current, count), next);
        QCOMPARE(PreviousIndex(current, count), previous);
    }

    // The result is an index from 0 into the list of names, while a number in the setting counts
    // from 1: "3" gives index 2. Whatever matches neither a name nor a number from 1 to 3 gives
    // -1.
    void ScreenChoice_data()
    {
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<int>("chosen");
        QTest::newRow("by name") << QStringLiteral("HDMI-1") << 1;
        QTest::newRow("blanks around") << QStringLiteral(" DP-2 ") << 2;
        QTest::newRow("by number") << QStringLiteral("1") << 0;
        QTest::newRow("last number") << QStringLiteral("3") << 2;
        QTest::newRow("number too high") << QStringLiteral("4") << -1;
        QTest::newRow("zero") << QStringLiteral("0") << -1;
        QTest::newRow("missing output") << QStringLiteral("HDMI-2") << -1;
        QTest::newRow("empty") << QString() << -1;
    }
    void ScreenChoice()
    {
        QFETCH(QString, wanted);
        QFETCH(int, chosen);
        const QStringList names = {QStringLiteral("eDP-1"), QStringLiteral("HDMI-1"),
                                   QStringLiteral("DP-2")};
        QCOMPARE(ChooseScreen(names, wanted), chosen);
    }

    void EffectChoice()
    {
        int asked = 0;
        auto random = [&](int n) {
            asked = n;
            return 28;
        };
        QCOMPARE(int(ChooseEffect(-1, random)), 29);
        QCOMPARE(asked, 29);
        // Cleared so that the check at the end proves that none of the fixed choices drew a random
        // number.
        asked = 0;
        QCOMPARE(int(ChooseEffect(6, random)), 6);
        QCOMPARE(int(ChooseEffect(0, random)), 0);
        // A fixed choice may lie above the 29 used as the random bound.
        QCOMPARE(int(ChooseEffect(30, random)), 30);
        // Other values keep their low eight bits: 263 becomes 7 and -2 becomes 254. For that
        // reason -1 has to be recognised before the cut, or it would become 255.
        QCOMPARE(int(ChooseEffect(256 + 7, random)), 7);
        QCOMPARE(int(ChooseEffect(-2, random)), 254);
        QCOMPARE(asked, 0);
    }

    void Texts()
    {
        QCOMPARE(InfoLineText(3, 12, QStringLiteral("Strand.jpg")),
                 QStringLiteral("Bild 3 von 12  Strand.jpg"));
        // A clip's length in whole seconds, rounded; unknown until it is open.
        QCOMPARE(ClipInfoLineText(2, 9, QStringLiteral("Hafen.mp4"), 6600),
                 QStringLiteral("Bild 2 von 9  Hafen.mp4  (Video 0:07)"));
        // 3723400 ms round to 3723 s, which is 1 h, 2 min and 3 s. Once there are hours, the
        // minutes are padded to two digits; without them, as in 0:07, they are not.
        QCOMPARE(ClipInfoLineText(2, 9, QStringLiteral("Hafen.mp4"), 3723400),
                 QStringLiteral("Bild 2 von 9  Hafen.mp4  (Video 1:02:03)"));
        // A length of -1 stands for unknown and leaves only the word, without a time.
        QCOMPARE(ClipInfoLineText(2, 9, QStringLiteral("Hafen.mp4"), -1),
                 QStringLiteral("Bild 2 von 9  Hafen.mp4  (Video)"));
        QCOMPARE(AutoAdvanceText(true, -1),
                 QStringLiteral("automatischer Bildwechsel eingeschaltet (-1)"));
        QCOMPARE(AutoAdvanceText(true, 6),
                 QStringLiteral("automatischer Bildwechsel eingeschaltet (6)"));
        // Switched off, the text drops the number even though one is passed.
        QCOMPARE(AutoAdvanceText(false, 6),
                 QStringLiteral("automatischer Bildwechsel ausgeschaltet"));
    }

    void Keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("command");
        QTest::newRow("enter") << int(Qt::Key_Return) << "\r" << int(TShowCommand::Next);
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << "\r" << int(TShowCommand::Next);
        QTest::newRow("space") << int(Qt::Key_Space) << " " << int(TShowCommand::Next);
        QTest::newRow("right") << int(Qt::Key_Right) << "" << int(TShowCommand::Next);
        QTest::newRow("left") << int(Qt::Key_Left) << "" << int(TShowCommand::Previous);
        QTest::newRow("esc") << int(Qt::Key_Escape) << "\x1b" << int(TShowCommand::Close);
        QTest::newRow("i") << int(Qt::Key_I) << "i" << int(TShowCommand::ToggleInfo);
        QTest::newRow("I with shift") << int(Qt::Key_I) << "I" << int(TShowCommand::ToggleInfo);
        QTest::newRow("v") << int(Qt::Key_V) << "v" << int(TShowCommand::ToggleThumbnails);
        QTest::newRow("S") << int(Qt::Key_S) << "S" << int(TShowCommand::ToggleSound);
        QTest::newRow("a") << int(Qt::Key_A) << "a" << int(TShowCommand::ToggleAutoAdvance);
        QTest::newRow("R") << int(Qt::Key_R) << "R" << int(TShowCommand::RotateClockwise);
        QTest::newRow("l") << int(Qt::Key_L) << "l" << int(TShowCommand::RotateCounterClockwise);
        QTest::newRow("F") << int(Qt::Key_F) << "F" << int(TShowCommand::ColourDialog);
        QTest::newRow("p") << int(Qt::Key_P) << "p" << int(TShowCommand::ToggleClipPause);
        QTest::newRow("other letter") << int(Qt::Key_X) << "x" << int(TShowCommand::None);
        QTest::newRow("up arrow") << int(Qt::Key_Up) << "" << int(TShowCommand::None);
        QTest::newRow("function key") << int(Qt::Key_F5) << "" << int(TShowCommand::None);
    }
    void Keys()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(int, command);
        QCOMPARE(int(CommandForKey(key, text)), command);
    }

    void MouseButtons()
    {
        QCOMPARE(CommandForMouse(Qt::LeftButton), TShowCommand::Previous);
        QCOMPARE(CommandForMouse(Qt::RightButton), TShowCommand::Next);
        QCOMPARE(CommandForMouse(Qt::MiddleButton), TShowCommand::None);
    }

    // Every weekday and every month in German; the clock time the picture
    // was taken at, in its own offset, whatever the viewer's zone.
    void GermanDates_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("text");
        // Builds a time in the zone of the machine running the test. The expected texts hold in
        // any zone because the clock time is printed unconverted.
        const auto local = [](int y, int m, int d, int h, int min) {
            return QDateTime(QDate(y, m, d), QTime(h, min));
        };
        QTest::newRow("Januar, Montag")
            << local(2024, 1, 1, 0, 0) << QStringLiteral("Montag, 1. Januar 2024, 00:00");
        // The hour and minute are padded to two digits, the day of the month is not.
        QTest::newRow("Februar, Donnerstag, Schalttag")
            << local(2024, 2, 29, 9, 5) << QStringLiteral("Donnerstag, 29. Februar 2024, 09:05");
        QTest::newRow("März, Sonntag")
            << local(2023, 3, 5, 9, 7) << QStringLiteral("Sonntag, 5. März 2023, 09:07");
        QTest::newRow("April, Dienstag")
            << local(2025, 4, 1, 12, 0) << QStringLiteral("Dienstag, 1. April 2025, 12:00");
        QTest::newRow("Mai, Mittwoch")
            << local(2024, 5, 1, 23, 59) << QStringLiteral("Mittwoch, 1. Mai 2024, 23:59");
        QTest::newRow("Juni, Freitag")
            << local(2018, 6, 15, 7, 30) << QStringLiteral("Freitag, 15. Juni 2018, 07:30");
        QTest::newRow("August, Samstag")
            << local(2026, 8, 8, 18, 45) << QStringLiteral("Samstag, 8. August 2026, 18:45");
        QTest::newRow("September")
            << local(2024, 9, 30, 10, 10) << QStringLiteral("Montag, 30. September 2024, 10:10");
        QTest::newRow("Oktober") << local(1999, 10, 31, 1, 2)
                                 << QStringLiteral("Sonntag, 31. Oktober 1999, 01:02");
        QTest::newRow("November") << local(2024, 11, 11, 11, 11)
                                  << QStringLiteral("Montag, 11. November 2024, 11:11");
        QTest::newRow("Dezember") << local(2026, 12, 18, 8, 0)
                                  << QStringLiteral("Freitag, 18. Dezember 2026, 08:00");
        // Converted to UTC this would read 13:32; the text must keep 15:32.
        QTest::newRow("Juli, with its offset")
            << QDateTime(QDate(2024, 7, 14), QTime(15, 32), Qt::OffsetFromUTC, 2 * 3600)
            << QStringLiteral("Sonntag, 14. Juli 2024, 15:32");
        // West of Greenwich, late in the evening: still that day there.
        QTest::newRow("offset behind UTC")
            << QDateTime(QDate(2024, 7, 14), QTime(23, 10), Qt::OffsetFromUTC, -7 * 3600)
            << QStringLiteral("Sonntag, 14. Juli 2024, 23:10");
        QTest::newRow("UTC") << QDateTime(QDate(2024, 7, 14), QTime(6, 0), Qt::UTC)
                             << QStringLiteral("Sonntag, 14. Juli 2024, 06:00");
        // An invalid time gives an empty text, not a date with gaps in it.
        QTest::newRow("invalid") << QDateTime() << QString();
    }
    void GermanDates()
    {
        QFETCH(QDateTime, when);
        // QTEST compares with the current row's "text" column, so the expected value needs no
        // QFETCH.
        QTEST(GermanDateText(when), "text");
    }

    void CaptionModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("title");
        QTest::addColumn<bool>("date");
        QTest::addColumn<QString>("text");
        const QString title = QStringLiteral("Am Strand");
        const QString date = QStringLiteral("Sonntag, 14. Juli 2024, 15:32");
        QTest::newRow("off") << 0 << true << true << QString();
        QTest::newRow("title") << 1 << true << true << title;
        QTest::newRow("date") << 2 << true << true << date;
        QTest::newRow("both") << 3 << true << true << title + QLatin1Char('\n') + date;
        // When one of the two parts is missing, the line break goes with it, so the caption has no
        // empty line.
        QTest::newRow("both, no title") << 3 << false << true << date;
        QTest::newRow("both, no date") << 3 << true << false << title;
        QTest::newRow("title missing") << 1 << false << true << QString();
        // The mode is not a set of bits: 7 contains the bits of 3 and still gives no caption.
        QTest::newRow("unknown mode") << 7 << true << true << QString();
        QTest::newRow("negative mode") << -1 << true << true << QString();
    }
    void CaptionModes()
    {
        QFETCH(int, mode);
        QFETCH(bool, title);
        QFETCH(bool, date);
        TPictureFacts facts;
        // The line break inside the title and the blank at its end must both go, giving "Am
        // Strand"; otherwise the title would spread over two caption lines.
        if (title)
            facts.Title = QStringLiteral("Am\nStrand ");
        if (date)
            facts.Taken = QDateTime(QDate(2024, 7, 14), QTime(15, 32), Qt::OffsetFromUTC, 7200);
        QTEST(CaptionText(facts, mode), "text");
    }

    void CameraMoveLasts()
    {
        // The picture's time after its transition; at least a second.
        QCOMPARE(CameraMoveDuration(true, 10, 1500), 8500);
        // One second less the 1500 ms transition would be -500 ms, so the lower limit of 1000
        // applies.
        QCOMPARE(CameraMoveDuration(true, 1, 1500), 1000);
        // Without the advance: the seconds per picture, 10 without them.
        QCOMPARE(CameraMoveDuration(false, 8, 1500), 8000);
        QCOMPARE(CameraMoveDuration(false, 0, 1500), 10000);
    }

    // Starts() counts how often a countdown began, which tells a restart from a countdown that
    // simply went on. No events are processed between the steps, so no tick can interfere.
    void TimerRules()
    {
        TShowTimer timer;
        timer.SetInterval(5000);
        // An interval alone starts nothing; the timer must also be switched on.
        QVERIFY(!timer.Counting());
        timer.SetEnabled(true);
        QVERIFY(timer.Counting());
        QCOMPARE(timer.Starts(), 1);
        // Switching on again or the same interval leave the countdown alone.
        timer.SetEnabled(true);
        timer.SetInterval(5000);
        QCOMPARE(timer.Starts(), 1);
        // A different interval restarts it.
        timer.SetInterval(3000);
        QCOMPARE(timer.Starts(), 2);
        // An interval of 0 never ticks, even while on.
        timer.SetInterval(0);
        QVERIFY(timer.Enabled());
        QVERIFY(!timer.Counting());
        timer.SetEnabled(false);
        // Setting an interval while switched off begins no countdown, so the count stays at 2: one
        // start from switching on, one from the change to 3000.
        timer.SetInterval(2000);
        QVERIFY(!timer.Counting());
        QCOMPARE(timer.Starts(), 2);
    }
};

VURIDEV_TEST(TestShowRules)
#include "TestShowRules.moc"
