/*
 * Runs the registered benchmarks under an offscreen Qt application and ends with a table of chosen
 * cases divided by their baselines. While the runs come in, the reporter keeps one time in
 * nanoseconds per run name. After the last one it looks up both names of each pair and prints the
 * quotient. The names must match the benchmark's full run name, arguments included, or the pair
 * gets no row.
 */
#pragma once

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orvalis::bench {

// Console output as usual, then each measured case against its baseline from the same
// run: medians when repetitions are asked for, the single run otherwise.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // (case, baseline): names without the aggregate suffix, e.g. "BM_Strip/1000".
    explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs)
        : pairs_(std::move(pairs))
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Mean, standard deviation and the other aggregates share the run name with the median
            // and would overwrite it.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            const double ns = run.GetAdjustedRealTime(); // in the run's time unit
            // Brings the units together, so a case in milliseconds can be divided by one in
            // microseconds: 2.5 ms becomes 2.5 * 1e6 = 2,500,000 ns.
            const double scale = run.time_unit == benchmark::kMillisecond   ? 1e6
                                 : run.time_unit == benchmark::kMicrosecond ? 1e3
                                 : run.time_unit == benchmark::kSecond      ? 1e9
                                                                            : 1.0;
            const bool median = run.run_type == Run::RT_Aggregate;
            auto& slot = times_[run.run_name.str()];
            // A new slot starts as {0, false}. Single runs replace one another until a median
            // arrives, and after that only another median can.
            if (median || !slot.second)
                slot = {ns * scale, median};
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-40s %14s %14s %8s\n", "case vs baseline", "case ns", "baseline ns",
                    "ratio");
        for (const auto& [name, base] : pairs_) {
            const auto c = times_.find(name);
            const auto b = times_.find(base);
            // A case left out by a benchmark filter has no time, so its row is dropped.
            if (c == times_.end() || b == times_.end())
                continue;
            std::printf("%-40s %14.0f %14.0f %8.2f  (%s)\n", name.c_str(), c->second.first,
                        b->second.first, c->second.first / b->second.first, base.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::string>> pairs_;
    std::map<std::string, std::pair<double, bool>> times_;
};

inline int RunWithRatios(int argc, char** argv,
                         std::vector<std::pair<std::string, std::string>> pairs)
{
    // Has to be set before the application object, which picks its platform plugin when
    // constructed. With "offscreen" no display is needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace orvalis::bench
