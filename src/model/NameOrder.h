#pragma once

#include <QCollator>
#include <QString>
#include <QStringList>

// The order in which names of pictures and series are shown: natural order,
// where runs of digits compare as numbers ("Bild 2" before "Bild 10"),
// letters without regard to case in the collation of a locale ("bild 3"
// between those two, "Ärger" beside "Arm"). Names that are still equal are
// ordered by case and then by their characters, so the order is total and
// the same on every scan.
class TNameOrder
{
public:
    // The user's locale (QLocale's default).
    TNameOrder();
    explicit TNameOrder(const QLocale &locale);

    // Negative, zero or positive as a sorts before, with or after b; zero only
    // for identical names.
    int Compare(const QString &a, const QString &b) const;
    // Sorts names in this order (stable; sort keys where the locale has a
    // collation, so long lists cost one key per name).
    void Sort(QStringList &names) const;

private:
    bool FPlain; // the C locale: characters compared by hand, no collation
    QCollator FWithoutCase;
    QCollator FWithCase;
};

// Compares a and b in the order of TNameOrder for the user's locale.
int CompareNames(const QString &a, const QString &b);
