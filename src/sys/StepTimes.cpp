/*
 * Keeps one process-wide record, created on first use, that the functions here share. BeginSteps
 * and MarkStep change nothing while it is off; switching off drops the marks but leaves the start
 * time.
 */
#include "sys/StepTimes.h"

namespace {

struct TStepRecord
{
    bool On = false;
    TStepClock::time_point Begun;
    std::vector<TStepTime> Marks;
};

TStepRecord &Record()
{
    static TStepRecord record;
    return record;
}

} // namespace

void SetStepTimesOn(bool on)
{
    Record().On = on;
    if (!on)
        Record().Marks.clear();
}

bool StepTimesOn()
{
    return Record().On;
}

void BeginSteps()
{
    TStepRecord &record = Record();
    if (!record.On)
        return;
    record.Marks.clear();
    record.Begun = TStepClock::now();
}

void MarkStep(const char *name)
{
    TStepRecord &record = Record();
    if (record.On)
        record.Marks.push_back({name, TStepClock::now()});
}

TStepClock::time_point StepsBegun()
{
    return Record().Begun;
}

// The reference shows the live list, so a later BeginSteps empties it for the holder too.
const std::vector<TStepTime> &StepTimes()
{
    return Record().Marks;
}
