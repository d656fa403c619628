/*
 * Runs ParseCommandLine over a table of argument lists and searches the text of CommandLineHelp
 * for the option names. Options_data fills the table, and Qt Test then calls Options once per row.
 * Each row gives all four result fields, so a row for a wrong option also demands that series and
 * screen stay empty and help stays false.
 */
#include "TestRegistry.h"
#include "app/CommandLine.h"

#include <QTest>

// The options of the command line, and what is said of the wrong ones.
class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void Options_data()
    {
        // QFETCH and QTEST look the columns up by these names and types, so a change here must be
        // made in Options too.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("help");
        QTest::addColumn<QString>("error");
        QTest::newRow("none") << QStringList() << QString() << QString() << false << QString();
        QTest::newRow("series and screen")
            << QStringList{QStringLiteral("--serie"), QStringLiteral("Am Meer"),
                           QStringLiteral("--bildschirm=HDMI-1")}
            << QStringLiteral("Am Meer") << QStringLiteral("HDMI-1") << false << QString();
        QTest::newRow("series with =")
            << QStringList{QStringLiteral("--serie=/srv/Bilder/Urlaub")}
            << QStringLiteral("/srv/Bilder/Urlaub") << QString() << false << QString();
        QTest::newRow("help") << QStringList{QStringLiteral("-h")} << QString() << QString() << true
                              << QString();
        QTest::newRow("series without a value")
            << QStringList{QStringLiteral("--serie")} << QString() << QString() << false
            << QStringLiteral("Die Option --serie erwartet einen Wert.");
        // An equals sign with nothing after it counts as a missing value, not as an empty screen
        // name.
        QTest::newRow("empty screen")
            << QStringList{QStringLiteral("--bildschirm=")} << QString() << QString() << false
            << QStringLiteral("Die Option --bildschirm erwartet einen Wert.");
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("--vollbild")} << QString() << QString() << false
            << QStringLiteral("Unbekannte Option: --vollbild");
        // There are no positional arguments: a bare file name gets the same message as an unknown
        // option.
        QTest::newRow("a file given")
            << QStringList{QStringLiteral("Bild.jpg")} << QString() << QString() << false
            << QStringLiteral("Unbekannte Option: Bild.jpg");
    }
    void Options()
    {
        QFETCH(QStringList, arguments);
        const TCommandLine line = ParseCommandLine(arguments);
        QTEST(line.Series, "series");
        QTEST(line.Screen, "screen");
        QTEST(line.Help, "help");
        QTEST(line.Error, "error");
    }

    void HelpNamesEveryOption()
    {
        const QString help = CommandLineHelp();
        // The texts include the value's placeholder, and a failure prints the one that is missing.
        for (const char *option : {"--serie NAME", "--bildschirm NAME", "--help"})
            QVERIFY2(help.contains(QLatin1String(option)), option);
    }
};

VURIDEV_TEST(TestCommandLine)
#include "TestCommandLine.moc"
