#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// When an unattended show is open, from the settings' text such as
// "Mo-Fr 08:00-18:00; Sa 10:00-14:00": spans separated by ";", each of days
// (German abbreviations Mo Di Mi Do Fr Sa So, single, as a range such as
// "Fr-Mo" or listed with ",") and a time span; a span without days holds
// every day. A span's end is not included; one whose end is not after its
// start runs past midnight and belongs to the day it starts on ("Fr
// 22:00-02:00" is open on Saturday at 01:00). "24:00" ends at midnight.
class TOpeningHours
{
public:
    // Always open (the empty text).
    TOpeningHours() = default;

    // The hours the text names, or nothing when it cannot be read; an empty
    // or blank text is always open.
    static std::optional<TOpeningHours> Parse(const QString &text);

    bool Always() const { return FSpans.empty(); }
    // Open at the given local time.
    bool IsOpen(const QDateTime &local) const;
    // The next local time after `local` at which the state changes (opens
    // or closes); invalid when it never changes.
    QDateTime NextChange(const QDateTime &local) const;

private:
    struct TSpan
    {
        int Day;   // 0 Monday to 6 Sunday: the day the span starts on
        int Start; // minutes after midnight
        int End;   // minutes after the start day's midnight, beyond 1440 past midnight
    };
    // Open at minute `minute` of the week (0 = Monday 00:00).
    bool OpenAtMinute(int minute) const;

    std::vector<TSpan> FSpans;
};
