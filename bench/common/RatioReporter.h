#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

// The console report, keeping each benchmark's real time per iteration (in
// the benchmark's unit) by name, for the ratios a program prints after it.
class TRatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> Milliseconds;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                Milliseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
};
