#include "model/NameOrder.h"

#include <algorithm>
#include <vector>

namespace {

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Natural order without a collation: digit runs as numbers (leading zeros
// left out), everything else character by character, case folded when
// withoutCase. A tie on a number's value leaves the zeros to the later levels.
int ComparePlain(const QString &a, const QString &b, bool withoutCase)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            qsizetype endA = i, endB = j;
            while (endA < a.size() && IsDigit(a[endA]))
                ++endA;
            while (endB < b.size() && IsDigit(b[endB]))
                ++endB;
            qsizetype startA = i, startB = j;
            while (startA + 1 < endA && a[startA] == QLatin1Char('0'))
                ++startA;
            while (startB + 1 < endB && b[startB] == QLatin1Char('0'))
                ++startB;
            // More significant digits make the larger number; of equal length
            // the first differing digit decides.
            if (endA - startA != endB - startB)
                return endA - startA < endB - startB ? -1 : 1;
            for (; startA < endA; ++startA, ++startB)
                if (a[startA] != b[startB])
                    return a[startA] < b[startB] ? -1 : 1;
            i = endA;
            j = endB;
            continue;
        }
        QChar x = a[i], y = b[j];
        if (withoutCase) {
            x = x.toCaseFolded();
            y = y.toCaseFolded();
        }
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

int Sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

TNameOrder::TNameOrder() : TNameOrder(QLocale()) {}

TNameOrder::TNameOrder(const QLocale &locale)
    : FPlain(locale.language() == QLocale::C), FWithoutCase(locale), FWithCase(locale)
{
    FWithoutCase.setNumericMode(true);
    FWithoutCase.setCaseSensitivity(Qt::CaseInsensitive);
    FWithCase.setNumericMode(true);
    FWithCase.setCaseSensitivity(Qt::CaseSensitive);
}

int TNameOrder::Compare(const QString &a, const QString &b) const
{
    int order = FPlain ? ComparePlain(a, b, true) : Sign(FWithoutCase.compare(a, b));
    if (order == 0)
        order = FPlain ? ComparePlain(a, b, false) : Sign(FWithCase.compare(a, b));
    if (order == 0)
        order = Sign(a.compare(b));
    return order;
}

void TNameOrder::Sort(QStringList &names) const
{
    if (FPlain) {
        std::stable_sort(names.begin(), names.end(),
                         [this](const QString &a, const QString &b) { return Compare(a, b) < 0; });
        return;
    }
    // The same three levels as Compare, the first two as sort keys: a key
    // turns each collation into a comparison of bytes, which matters for
    // folders of thousands of names.
    struct TKeyed
    {
        QCollatorSortKey WithoutCase;
        QCollatorSortKey WithCase;
        qsizetype Index;
    };
    std::vector<TKeyed> keys;
    keys.reserve(static_cast<std::size_t>(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i)
        keys.push_back({FWithoutCase.sortKey(names[i]), FWithCase.sortKey(names[i]), i});
    std::stable_sort(keys.begin(), keys.end(), [&names](const TKeyed &a, const TKeyed &b) {
        int order = a.WithoutCase.compare(b.WithoutCase);
        if (order == 0)
            order = a.WithCase.compare(b.WithCase);
        if (order == 0)
            order = names[a.Index].compare(names[b.Index]);
        return order < 0;
    });
    QStringList sorted;
    sorted.reserve(names.size());
    for (const TKeyed &key : keys)
        sorted.append(names[key.Index]);
    names = std::move(sorted);
}

int CompareNames(const QString &a, const QString &b)
{
    return TNameOrder().Compare(a, b);
}
