/*
 * Parses opening hours into spans of day, start and end, then answers queries by placing a local
 * time on a circular week of minutes. Parse gives nothing as soon as one part is unreadable, so no
 * half-read schedule results. An empty span list means always open, which both IsOpen and
 * NextChange test before looking at spans.
 */
#include "model/OpeningHours.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

constexpr int MinutesPerDay = 24 * 60;
constexpr int MinutesPerWeek = 7 * MinutesPerDay;

// 0 for Monday to 6 for Sunday, -1 for anything else.
int DayFromText(const QString &text)
{
    static const QStringList days = {
        QStringLiteral("mo"), QStringLiteral("di"), QStringLiteral("mi"), QStringLiteral("do"),
        QStringLiteral("fr"), QStringLiteral("sa"), QStringLiteral("so")};
    // indexOf gives -1 for an unknown name, which the callers take as unreadable.
    return static_cast<int>(days.indexOf(text.trimmed().toLower()));
}

// Minutes after midnight of "HH:MM" (00:00 to 24:00), or -1.
int MinuteFromText(const QString &text)
{
    static const QRegularExpression time(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    const QRegularExpressionMatch match = time.match(text.trimmed());
    if (!match.hasMatch())
        return -1;
    const int hour = match.captured(1).toInt();
    const int minute = match.captured(2).toInt();
    // Hour 24 passes only as 24:00, which gives 1440.
    if (minute > 59 || hour > 24 || (hour == 24 && minute != 0))
        return -1;
    return hour * 60 + minute;
}

// The days a text such as "Mo-Fr", "Sa", "Mo,Mi,Fr" or "Fr-Mo" names; empty
// when it cannot be read.
std::vector<int> DaysFromText(const QString &text)
{
    std::vector<int> days;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QStringList range = part.split(QLatin1Char('-'));
        if (range.size() == 1) {
            const int day = DayFromText(range.front());
            if (day < 0)
                return {};
            days.push_back(day);
        } else if (range.size() == 2) {
            const int first = DayFromText(range.front());
            const int last = DayFromText(range.back());
            if (first < 0 || last < 0)
                return {};
            // The test comes after the push, so "Mo-Mo" yields one day, and the modulo carries
            // "Fr-Mo" through 4, 5, 6, 0.
            for (int day = first;; day = (day + 1) % 7) {
                days.push_back(day);
                if (day == last)
                    break;
            }
        } else {
            return {};
        }
    }
    return days;
}

// Minute of the week of a local time (0 = Monday 00:00).
int WeekMinute(const QDateTime &local)
{
    const QTime time = local.time();
    // Qt counts Monday as 1, hence the subtraction: Wednesday 10:30 is 2 * 1440 + 630 = 3510.
    // Seconds are dropped.
    return (local.date().dayOfWeek() - 1) * MinutesPerDay + time.hour() * 60 + time.minute();
}

} // namespace

std::optional<TOpeningHours> TOpeningHours::Parse(const QString &text)
{
    TOpeningHours hours;
    static const QRegularExpression span(
        QStringLiteral("^(?:([A-Za-z,\\- ]+?)\\s+)?(\\d{1,2}:\\d{2})\\s*-\\s*(\\d{1,2}:\\d{2})$"));
    for (const QString &part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (part.trimmed().isEmpty())
            continue;
        const QRegularExpressionMatch match = span.match(part.trimmed());
        if (!match.hasMatch())
            return std::nullopt;
        std::vector<int> days = {0, 1, 2, 3, 4, 5, 6};
        if (!match.captured(1).isEmpty()) {
            // Without the blanks "Mo - Fr" reads as "Mo-Fr".
            days = DaysFromText(match.captured(1).remove(QLatin1Char(' ')));
            if (days.empty())
                return std::nullopt;
        }
        const int start = MinuteFromText(match.captured(2));
        int end = MinuteFromText(match.captured(3));
        // 24:00 may end a span but not start one.
        if (start < 0 || end < 0 || start == MinutesPerDay)
            return std::nullopt;
        // "22:00-02:00" becomes 1320 to 1560; equal times such as "08:00-08:00" make a full 24
        // hours.
        if (end <= start)
            end += MinutesPerDay; // past midnight
        for (int day : days)
            hours.FSpans.push_back(TSpan{day, start, end});
    }
    return hours;
}

bool TOpeningHours::OpenAtMinute(int minute) const
{
    for (const TSpan &span : FSpans) {
        // With "So 22:00-02:00" the start is 9960. Monday 01:00 is minute 60, the difference -9900
        // wraps to 180, and 180 is below the length of 240, so it is open. The second modulo is
        // needed because % keeps a negative sign in C++.
        const int start = span.Day * MinutesPerDay + span.Start;
        // Minutes since the span's start, around the week's end.
        const int since = ((minute - start) % MinutesPerWeek + MinutesPerWeek) % MinutesPerWeek;
        if (since < span.End - span.Start)
            return true;
    }
    return false;
}

bool TOpeningHours::IsOpen(const QDateTime &local) const
{
    return Always() || OpenAtMinute(WeekMinute(local));
}

QDateTime TOpeningHours::NextChange(const QDateTime &local) const
{
    if (Always())
        return {};
    const bool open = IsOpen(local);
    // The state changes on whole minutes; a week ahead covers every span.
    QDateTime minute = local;
    // Seconds are cut so that the steps land on full minutes: from 17:59:30 the first one tested
    // is 18:00.
    minute.setTime(QTime(local.time().hour(), local.time().minute()));
    for (int step = 1; step <= MinutesPerWeek + 1; ++step) {
        QDateTime next = minute.addSecs(60LL * step);
        if (IsOpen(next) != open)
            return next;
    }
    // Reached when the spans leave no gap, as with "00:00-24:00".
    return {};
}
