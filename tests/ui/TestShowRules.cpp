#include "TestRegistry.h"
#include "ui/ShowRules.h"
#include "ui/ShowTimer.h"

#include <QTest>

class TestShowRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void WrapAround_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("next");
        QTest::addColumn<int>("previous");
        QTest::newRow("before the first") << 0 << 5 << 1 << 5;
        QTest::newRow("first") << 1 << 5 << 2 << 5;
        QTest::newRow("middle") << 3 << 5 << 4 << 2;
        QTest::newRow("last") << 5 << 5 << 1 << 4;
        QTest::newRow("single picture") << 1 << 1 << 1 << 1;
    }
    void WrapAround()
    {
        QFETCH(int, current);
        QFETCH(int, count);
        QFETCH(int, next);
        QFETCH(int, previous);
        QCOMPARE(NextIndex(current, count), next);
        QCOMPARE(PreviousIndex(current, count), previous);
    }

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
        asked = 0;
        QCOMPARE(int(ChooseEffect(6, random)), 6);
        QCOMPARE(int(ChooseEffect(0, random)), 0);
        QCOMPARE(int(ChooseEffect(30, random)), 30);
        QCOMPARE(int(ChooseEffect(256 + 7, random)), 7);
        QCOMPARE(int(ChooseEffect(-2, random)), 254);
        QCOMPARE(asked, 0);
    }

    void Texts()
    {
        QCOMPARE(InfoLineText(3, 12, QStringLiteral("Strand.jpg")),
                 QStringLiteral("Bild 3 von 12  Strand.jpg"));
        QCOMPARE(AutoAdvanceText(true, -1),
                 QStringLiteral("automatischer Bildwechsel eingeschaltet (-1)"));
        QCOMPARE(AutoAdvanceText(true, 6),
                 QStringLiteral("automatischer Bildwechsel eingeschaltet (6)"));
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

    void TimerRules()
    {
        TShowTimer timer;
        timer.SetInterval(5000);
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
        timer.SetInterval(2000);
        QVERIFY(!timer.Counting());
        QCOMPARE(timer.Starts(), 2);
    }
};

VURIDEV_TEST(TestShowRules)
#include "TestShowRules.moc"
