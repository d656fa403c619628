/*
 * Checks how one value is looked up in the bytes of an INI-like profile and how a value's text
 * becomes an integer. Lookup finds the section, then the key, and returns an optional, so a
 * missing key and an empty value stay apart. The integer parser takes decimal and two hexadecimal
 * spellings and refuses anything else as a whole. Both work on memory alone, without files.
 */
#include "TestRegistry.h"
#include "model/ProfileFile.h"

#include <QTest>

class TestProfileFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void Lookup_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected"); // "<none>" when missing
        const QByteArray basic = "[Vuridev]\nBilddauer=5\n";
        QTest::newRow("plain") << basic << "Bilddauer"
                               << "5";
        QTest::newRow("key case") << basic << "BILDDAUER"
                                  << "5";
        QTest::newRow("section case") << QByteArray("[vURIDEV]\nBilddauer=5\n") << "Bilddauer"
                                      << "5";
        // Blanks are dropped round the section name, the key and the value, and so is the carriage
        // return of a Windows line end.
        QTest::newRow("blanks trimmed")
            << QByteArray("  [ Vuridev ]  \r\n  Bilddauer  =  7  \r\n") << "Bilddauer"
            << "7";
        // Quotes are the way to keep outer blanks: trimming happens outside them, and then the one
        // pair is taken off.
        QTest::newRow("double quotes")
            << QByteArray("[Vuridev]\nSounddatei=\" a b \"\n") << "Sounddatei"
            << " a b ";
        QTest::newRow("single quotes") << QByteArray("[Vuridev]\nSounddatei='x'\n") << "Sounddatei"
                                       << "x";
        QTest::newRow("one pair only")
            << QByteArray("[Vuridev]\nSounddatei=\"\"x\"\"\n") << "Sounddatei"
            << "\"x\"";
        QTest::newRow("unmatched quote kept")
            << QByteArray("[Vuridev]\nSounddatei=\"x\n") << "Sounddatei"
            << "\"x";
        QTest::newRow("comment ignored")
            << QByteArray("[Vuridev]\n;Bilddauer=3\nBilddauer=4\n") << "Bilddauer"
            << "4";
        QTest::newRow("first key wins")
            << QByteArray("[Vuridev]\nBilddauer=1\nBilddauer=2\n") << "Bilddauer"
            << "1";
        // The search ends with the first section of that name. Later sections of the same name are
        // not merged in, so the key counts as missing.
        QTest::newRow("first section wins")
            << QByteArray("[Vuridev]\nA=1\n[Vuridev]\nBilddauer=2\n") << "Bilddauer"
            << "<none>";
        QTest::newRow("other section") << QByteArray("[Andere]\nBilddauer=2\n") << "Bilddauer"
                                       << "<none>";
        QTest::newRow("before any section") << QByteArray("Bilddauer=2\n[Vuridev]\n") << "Bilddauer"
                                            << "<none>";
        QTest::newRow("empty value") << QByteArray("[Vuridev]\nBilddauer=\n") << "Bilddauer"
                                     << "";
        // The line is split at its first equals sign; further ones belong to the value.
        QTest::newRow("equals in value")
            << QByteArray("[Vuridev]\nBilderordner=a=b\n") << "Bilderordner"
            << "a=b";
        // The byte order mark has to be skipped, or the first line would not begin with the
        // bracket and the section would go unfound.
        QTest::newRow("utf8 bom") << QByteArray("\xEF\xBB\xBF[Vuridev]\nSounddatei=Müll.mid\n")
                                  << "Sounddatei"
                                  << "Müll.mid";
        // A lone FC byte is not valid UTF-8, so the content is read as Latin-1, where it is "ü".
        QTest::newRow("latin1 text")
            << QByteArray("[Vuridev]\nSounddatei=M\xFCll.mid\n") << "Sounddatei"
            << "Müll.mid";
        QTest::newRow("empty file") << QByteArray() << "Bilddauer"
                                    << "<none>";
    }
    void Lookup()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const auto value = TProfileFile::Lookup(content, QStringLiteral("Vuridev"), key);
        QCOMPARE(value.value_or(QStringLiteral("<none>")), expected);
    }

    void LongValueIsCut()
    {
        const QByteArray content = "[Vuridev]\nBilderordner=" + QByteArray(5000, 'x') + "\n";
        const auto value = TProfileFile::Lookup(content, QStringLiteral("Vuridev"),
                                                QStringLiteral("Bilderordner"));
        QVERIFY(value);
        // 5000 characters go in and the first 2047 come back; an overlong value is shortened, not
        // refused.
        QCOMPARE(value->size(), 2047);
    }

    void Integer_data()
    {
        QTest::addColumn<QString>("text");
        // The marker cannot be -1, because -1 is a valid result in two of the rows.
        QTest::addColumn<int>("expected"); // -999 stands for "no number"
        QTest::newRow("decimal") << "30" << 30;
        QTest::newRow("plus") << "+30" << 30;
        QTest::newRow("minus") << "-1" << -1;
        QTest::newRow("0x") << "0x1E" << 30;
        QTest::newRow("0X") << "0X1e" << 30;
        QTest::newRow("dollar") << "$1E" << 30;
        // Eight hexadecimal digits fill 32 bits and are taken as a signed pattern, hence -1. A
        // ninth digit, as in the next row, no longer fits and is refused.
        QTest::newRow("hex wraps") << "$FFFFFFFF" << -1;
        QTest::newRow("hex too long") << "$1FFFFFFFF" << -999;
        QTest::newRow("0x alone") << "0x" << -999;
        QTest::newRow("0x0") << "0x0" << 0;
        QTest::newRow("dollar alone") << "$" << -999;
        QTest::newRow("letters") << "abc" << -999;
        QTest::newRow("empty") << "" << -999;
        QTest::newRow("sign only") << "-" << -999;
        QTest::newRow("trailing text") << "10s" << -999;
        QTest::newRow("inner blank") << "1 0" << -999;
        // A sign goes with decimal numbers; before the dollar form it makes the text unreadable.
        QTest::newRow("sign before dollar") << "-$1E" << -999;
        QTest::newRow("max") << "2147483647" << 2147483647;
        // The LL suffix keeps the literal in range before the cast, since 2147483648 by itself
        // does not fit an int.
        QTest::newRow("min") << "-2147483648" << int(-2147483648LL);
        QTest::newRow("overflow") << "2147483648" << -999;
        QTest::newRow("leading zeros") << "007" << 7;
        // The bytes are the Arabic-Indic digit three, which Unicode counts as a digit; the parser
        // takes ASCII digits.
        QTest::newRow("arabic digits") << QString::fromUtf8("\xD9\xA3") << -999;
    }
    void Integer()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        QCOMPARE(ParseProfileInteger(text).value_or(-999), expected);
    }
};

VURIDEV_TEST(TestProfileFile)
#include "TestProfileFile.moc"
