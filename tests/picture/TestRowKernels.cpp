#include "TestRegistry.h"
#include "common/SimdForms.h"
#include "picture/resample/RowKernels.h"

#include <QTest>
#include <cstring>
#include <random>
#include <vector>

// The fast blend forms must give exactly the bytes of the plain formula, for
// every weight, every pair of bytes and every row length (tails included).
class TestRowKernels : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // One row per level: the form of that level, called directly, and
    // BlendRow with the kernels lowered to it.
    void BlendFormsMatchTheFormula_data() { AddSimdLevelRows(); }
    void BlendFormsMatchTheFormula()
    {
        QFETCH(int, level);
        const TSimdLevel form = TSimdLevel(level);
        VURIDEV_SKIP_MISSING_SIMD(form);
        const auto direct = form >= TSimdLevel::Avx2    ? BlendRowAvx2
                            : form >= TSimdLevel::Ssse3 ? BlendRowSse2
                                                        : BlendRowPlain;
        const TSimdLevelScope scope(form);
        // All 65536 byte pairs, laid out so that each weight sees every pair.
        std::vector<std::uint8_t> start(65536 + 37), target(65536 + 37);
        for (int i = 0; i < 65536; ++i) {
            start[i] = static_cast<std::uint8_t>(i >> 8);
            target[i] = static_cast<std::uint8_t>(i);
        }
        std::mt19937 random(3);
        for (std::size_t i = 65536; i < start.size(); ++i) {
            start[i] = static_cast<std::uint8_t>(random());
            target[i] = static_cast<std::uint8_t>(random());
        }
        std::vector<std::uint8_t> expected(start.size()), actual(start.size());
        for (int weight = 0; weight <= 1024; ++weight) {
            const std::size_t bytes = start.size() - std::size_t(weight % 37);
            BlendRowReference(start.data(), target.data(), expected.data(), bytes, weight);
            for (const auto blend : {direct, BlendRow}) {
                std::fill(actual.begin(), actual.end(), std::uint8_t(0x5A));
                blend(start.data(), target.data(), actual.data(), bytes, weight);
                if (std::memcmp(expected.data(), actual.data(), bytes) != 0)
                    QFAIL(qPrintable(QStringLiteral("differs at weight %1").arg(weight)));
            }
        }
    }

    void ShortRowsUseTheTail()
    {
        const std::uint8_t start[5] = {200, 0, 255, 1, 128};
        const std::uint8_t target[5] = {100, 255, 0, 2, 128};
        std::uint8_t frame[5] = {};
        BlendRow(start, target, frame, 5, 512);
        const std::uint8_t expected[5] = {150, 127, 127, 1, 128};
        QVERIFY(std::memcmp(frame, expected, 5) == 0);
    }

    // Every form of the 24-to-32-bit row expansion gives the plain formula's
    // pixels, for random rows of every length from 0 to 70 pixels (the fast
    // forms' steps and tails), each read from the very end of its buffer so
    // that a read past the row would show under the sanitizer.
    void RowExpansionFormsMatchTheFormula_data() { AddSimdLevelRows(); }
    void RowExpansionFormsMatchTheFormula()
    {
        QFETCH(int, level);
        const TSimdLevel form = TSimdLevel(level);
        VURIDEV_SKIP_MISSING_SIMD(form);
        const auto direct = form >= TSimdLevel::Avx2 ? ExpandRowToRgb32Avx2 : ExpandRowToRgb32Plain;
        const TSimdLevelScope scope(form);
        std::mt19937 random(11);
        for (std::size_t pixels = 0; pixels <= 70; ++pixels) {
            std::vector<std::uint8_t> row(3 * pixels);
            for (std::uint8_t &byte : row)
                byte = static_cast<std::uint8_t>(random());
            std::vector<std::uint32_t> expected(pixels);
            ExpandRowToRgb32Reference(row.data(), expected.data(), pixels);
            for (const auto expand : {direct, ExpandRowToRgb32}) {
                std::vector<std::uint32_t> actual(pixels, 0x12345678u);
                expand(row.data(), actual.data(), pixels);
                QCOMPARE(actual, expected);
            }
        }
        const std::uint8_t pixel[3] = {0x01, 0x02, 0x03};
        std::uint32_t out = 0;
        ExpandRowToRgb32(pixel, &out, 1);
        QCOMPARE(out, 0xFF030201u);
    }
};

VURIDEV_TEST(TestRowKernels)

#include "TestRowKernels.moc"
