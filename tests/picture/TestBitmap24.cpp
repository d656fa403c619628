/*
 * Checks the 24-bit bitmap's row padding, its refusal of bad sizes, and that a copy owns its
 * pixels.
 */
#include "TestRegistry.h"
#include "picture/bitmap/Bitmap24.h"

#include <QTest>

class TestBitmap24 : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void StrideIsFourByteAligned_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("stride");
        QTest::newRow("1") << 1 << 4;
        QTest::newRow("4") << 4 << 12;
        QTest::newRow("5") << 5 << 16;
        // 1001 pixels take 3003 bytes, padded to 3004.
        QTest::newRow("1001") << 1001 << 3004;
    }
    void StrideIsFourByteAligned()
    {
        QFETCH(int, width);
        QFETCH(int, stride);
        TBitmap24 b(width, 2);
        QCOMPARE(b.Stride(), stride);
        QCOMPARE(b.Width(), width);
    }
    void RefusesSizesBeyondTheBudget()
    {
        TBitmap24 b;
        QVERIFY(!b.Resize(40000, 10001));
        QVERIFY(b.IsEmpty());
        QVERIFY(!b.Resize(-1, 5));
        // Unlike a negative width, zero is accepted and leaves the bitmap empty.
        QVERIFY(b.Resize(0, 5));
        QVERIFY(b.IsEmpty());
    }
    void CopyKeepsPixels()
    {
        TBitmap24 a(7, 3);
        a.Fill(0x102030);
        // Seven pixels fill bytes 0 to 20, so this is the last pixel byte before the padding.
        a.Row(2)[20] = 99;
        TBitmap24 b = a;
        QVERIFY(b.SamePixels(a));
        // Bytes lie blue first: 0x102030 is stored as 30, 20, 10.
        QCOMPARE(b.Row(1)[0], std::uint8_t(0x30));
        QCOMPARE(b.Row(1)[2], std::uint8_t(0x10));
        b.Row(0)[0] = 1;
        QVERIFY(!b.SamePixels(a));
    }
};

VURIDEV_TEST(TestBitmap24)
#include "TestBitmap24.moc"
