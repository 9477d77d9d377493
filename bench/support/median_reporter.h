// A console reporter that also keeps each benchmark's median (or its only
// run), so that a benchmark program can print its ratios after the run.
#ifndef IU_BENCH_SUPPORT_MEDIAN_REPORTER_H
#define IU_BENCH_SUPPORT_MEDIAN_REPORTER_H

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace iu::bench {

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (median || (run.run_type == Run::RT_Iteration && run.repetitions <= 1))
        medians[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
  }
  std::map<std::string, double> medians;
};

}  // namespace iu::bench

#endif  // IU_BENCH_SUPPORT_MEDIAN_REPORTER_H
