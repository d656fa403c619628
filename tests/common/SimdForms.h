#pragma once

#include "picture/resample/SimdLevel.h"

#include <QString>
#include <QTest>

// Tests that compare the forms of a kernel: one data row per instruction-set
// level, column "level" (an int of TSimdLevel), and a scope that lowers the
// kernels' level for one comparison. A level this processor (or the
// VURIDEV_SIMD setting) does not allow is skipped with its reason.

inline void AddSimdLevelRows()
{
    QTest::addColumn<int>("level");
    for (const TSimdLevel level :
         {TSimdLevel::Plain, TSimdLevel::Ssse3, TSimdLevel::Avx2, TSimdLevel::Avx512})
        QTest::newRow(SimdLevelName(level)) << int(level);
}

// Empty when the level can run here, else why not.
inline QString SimdLevelMissing(TSimdLevel level)
{
    if (ProcessorSimdLevel() < level)
        return QStringLiteral("this processor has no %1 form").arg(SimdLevelName(level));
    LimitSimdLevel(TSimdLevel::Avx512);
    if (SimdLevel() < level)
        return QStringLiteral("VURIDEV_SIMD keeps the kernels below %1").arg(SimdLevelName(level));
    return {};
}

#define VURIDEV_SKIP_MISSING_SIMD(level)                                                           \
    do {                                                                                           \
        const QString missing = SimdLevelMissing(level);                                           \
        if (!missing.isEmpty())                                                                    \
            QSKIP(qPrintable(missing));                                                            \
    } while (false)

// Lowers the kernels to `level` for its lifetime.
class TSimdLevelScope
{
public:
    explicit TSimdLevelScope(TSimdLevel level) { LimitSimdLevel(level); }
    ~TSimdLevelScope() { LimitSimdLevel(TSimdLevel::Avx512); }
    TSimdLevelScope(const TSimdLevelScope &) = delete;
    TSimdLevelScope &operator=(const TSimdLevelScope &) = delete;
};
