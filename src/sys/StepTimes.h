#pragma once

#include <chrono>
#include <vector>

// Where the time of one user action goes, step by step, for a benchmark or a
// look from outside: whoever wants to know switches the record on, the action
// calls BeginSteps when it starts and MarkStep as each of its steps ends.
// Off by default; a mark while off costs one test. User-interface thread only.

using TStepClock = std::chrono::steady_clock;

struct TStepTime
{
    const char *Name; // a string literal naming the step that has just ended
    TStepClock::time_point At;
};

void SetStepTimesOn(bool on);
bool StepTimesOn();
// Forgets the marks so far; the action starts now.
void BeginSteps();
// The step name (a string literal) has ended now.
void MarkStep(const char *name);
// The start of the action and the marks since, in their order.
TStepClock::time_point StepsBegun();
const std::vector<TStepTime> &StepTimes();
