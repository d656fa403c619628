/*
 * Checks the order of file names: numbers by value, letters by the rules of a locale, and a fixed
 * decision where names are otherwise equal. Pairs are compared both ways round and then sorted, so
 * that Compare and Sort cannot drift apart. Most tests build an order for a given locale; the last
 * one changes the process-wide default and has to put it back.
 */
#include "TestRegistry.h"
#include "model/NameOrder.h"

#include <QTest>

class TestNameOrder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void Pairs_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // Each row: first sorts strictly before second.
        const QString german = QStringLiteral("de_DE");
        const QString plain = QStringLiteral("C");
        // These rows must hold with and without German rules; the umlaut rows further down are for
        // German alone.
        for (const QString &locale : {german, plain}) {
            // Puts the locale into the row's name, so that the two rounds do not produce the same
            // names.
            const QByteArray tag = locale.toLatin1() + ": ";
            QTest::newRow(tag + "numbers by value")
                << locale << QStringLiteral("Bild 2.jpg") << QStringLiteral("Bild 10.jpg");
            QTest::newRow(tag + "case ignored between numbers")
                << locale << QStringLiteral("bild 3.jpg") << QStringLiteral("Bild 10.jpg");
            QTest::newRow(tag + "case ignored before numbers")
                << locale << QStringLiteral("Bild 2.jpg") << QStringLiteral("bild 3.jpg");
            // Both numbers are larger than 64 bits can hold, so turning the digits into an integer
            // would not do.
            QTest::newRow(tag + "long numbers")
                << locale << QStringLiteral("IMG 99999999999999999999")
                << QStringLiteral("IMG 100000000000000000000");
            QTest::newRow(tag + "leading zeros by value")
                << locale << QStringLiteral("007 Alpen") << QStringLiteral("10 Alpen");
            // Both are worth 2, so the values cannot decide; the name with more zeros comes first.
            QTest::newRow(tag + "equal values: zeros decide")
                << locale << QStringLiteral("Bild 02") << QStringLiteral("Bild 2");
            QTest::newRow(tag + "shorter first")
                << locale << QStringLiteral("Bild") << QStringLiteral("Bild 1");
            // 9 before 10 decides before the letters after the numbers are looked at, though b
            // alone would come after a.
            QTest::newRow(tag + "number within letters")
                << locale << QStringLiteral("a9b") << QStringLiteral("a10a");
        }
        QTest::newRow("de_DE: umlaut beside its letter")
            << german << QString::fromUtf8("Ärger") << QStringLiteral("Berge");
        QTest::newRow("de_DE: umlaut after plain letter")
            << german << QStringLiteral("Arm") << QString::fromUtf8("Ärmel");
        // With the sharp s read as ss, the first name is the beginning of the second, and the
        // shorter one comes first.
        QTest::newRow("de_DE: sharp s as ss")
            << german << QString::fromUtf8("Straße") << QStringLiteral("Strasse2");
    }
    void Pairs()
    {
        QFETCH(QString, locale);
        QFETCH(QString, first);
        QFETCH(QString, second);
        // The braces matter: with round brackets this line would declare a function.
        const TNameOrder order{QLocale(locale)};
        QVERIFY(order.Compare(first, second) < 0);
        QVERIFY(order.Compare(second, first) > 0);
        QCOMPARE(order.Compare(first, first), 0);

        // Sorting agrees with the comparison, whichever way round the names come.
        QStringList names({second, first});
        // The names start in the wrong order, so a Sort that did nothing would fail.
        order.Sort(names);
        QCOMPARE(names, QStringList({first, second}));
    }

    void CaseAloneStillDecides_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("de_DE") << QStringLiteral("de_DE");
        QTest::newRow("C") << QStringLiteral("C");
    }
    void CaseAloneStillDecides()
    {
        // Names that differ only in case get one order, whichever comes first.
        QFETCH(QString, locale);
        const TNameOrder order{QLocale(locale)};
        const QString upper = QStringLiteral("Bild 1.jpg"), lower = QStringLiteral("bild 1.jpg");
        const int forward = order.Compare(upper, lower);
        QVERIFY(forward != 0);
        // Not only the sign but the value must turn round.
        QCOMPARE(order.Compare(lower, upper), -forward);
        QStringList one({upper, lower}), other({lower, upper});
        order.Sort(one);
        order.Sort(other);
        // Which of the two comes first is left open; it must just not depend on the order they
        // arrived in.
        QCOMPARE(one, other);
    }

    void SortsAFolderOfNames()
    {
        const TNameOrder order{QLocale(QLocale::German, QLocale::Germany)};
        QStringList names({"Bild 10.jpg", "bild 3.jpg", "Alpen 07.jpg", "Bild 2.jpg",
                           QString::fromUtf8("Ärger 1.png"), "Bild 1.jpg", "Zoo.tif"});
        order.Sort(names);
        QCOMPARE(names, QStringList({"Alpen 07.jpg", QString::fromUtf8("Ärger 1.png"), "Bild 1.jpg",
                                     "Bild 2.jpg", "bild 3.jpg", "Bild 10.jpg", "Zoo.tif"}));
        // Neighbours must be strictly apart, with no two names counting as equal.
        for (qsizetype i = 1; i < names.size(); ++i)
            QVERIFY(order.Compare(names[i - 1], names[i]) < 0);
    }

    void DefaultFollowsTheUsersLocale()
    {
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const int order = CompareNames(QString::fromUtf8("Übersee"), QStringLiteral("Vulkan"));
        // Put back before the check, because a failing QVERIFY leaves the function at once and
        // later tests would run with the German default.
        QLocale::setDefault(previous);
        QVERIFY(order < 0);
    }
};

VURIDEV_TEST(TestNameOrder)
#include "TestNameOrder.moc"
