#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

// The console report, keeping each benchmark's real time per iteration (in
// the benchmark's unit) and its counters by name, for the ratios a program
// prints after it. With repetitions, the median of the repetitions is kept
// under the benchmark's plain name. Counters are kept under the name given to
// the benchmark alone, without the options that follow it.
class TRatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> Milliseconds;
    std::map<std::string, std::map<std::string, double>> Counters;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const bool single =
                run.run_type == Run::RT_Iteration && run.iterations > 0 && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!single && !median)
                continue;
            Milliseconds[run.run_name.str()] = run.GetAdjustedRealTime();
            for (const auto &[counter, value] : run.counters)
                Counters[run.run_name.function_name][counter] = value;
        }
    }
};
