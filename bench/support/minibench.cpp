/*
 * Times registered functions and passes the results to a reporter. Registration fills one list,
 * normally before main; Initialize then moves the flags it knows out of argv into a shared Flags
 * object, which the runner and the console reporter read. RunSpecifiedBenchmarks turns each
 * registered entry into one instance per argument set, finds an iteration count for it, repeats
 * it, adds aggregates and reports the list. Initialize has to come before the run, or the default
 * flags apply.
 */
#include "minibench.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <regex>

namespace benchmark {
namespace {

struct Flags {
  std::string filter = ".";
  int repetitions = 1;
  double minTime = 0.5;
  bool aggregatesOnly = false;
  bool interleave = false;
};

// Built on first use and handed out by reference, so Initialize changes the same object that the
// others read.
Flags& TheFlags() {
  static Flags flags;
  return flags;
}

// A function-local static, because registrations run in static initialisers of other source files,
// whose order is unspecified; a namespace-scope vector might not be built yet.
std::vector<internal::Benchmark*>& Registry() {
  static std::vector<internal::Benchmark*> registry;
  return registry;
}

// Seconds on a monotonic clock, so a change of system time can't distort a measurement. Only the
// difference of two calls has a meaning.
double Now() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Factor from seconds to the unit: 0.002 s times 1e3 is 2 ms.
double UnitMultiplier(TimeUnit unit) {
  switch (unit) {
    case kNanosecond:
      return 1e9;
    case kMicrosecond:
      return 1e6;
    case kMillisecond:
      return 1e3;
    case kSecond:
      return 1;
  }
  return 1e9;
}

const char* UnitName(TimeUnit unit) {
  switch (unit) {
    case kNanosecond:
      return "ns";
    case kMicrosecond:
      return "us";
    case kMillisecond:
      return "ms";
    case kSecond:
      return "s";
  }
  return "ns";
}

// Exact, case-sensitive matches; any other text, the empty string included, is false.
bool ParseBool(const char* v) {
  return std::strcmp(v, "true") == 0 || std::strcmp(v, "1") == 0 || std::strcmp(v, "yes") == 0;
}

// "--name=value": the value, or null when `arg` is not that flag.
const char* FlagValue(const char* arg, const char* name) {
  const std::size_t n = std::strlen(name);
  // The '=' test keeps a name from matching a longer flag that begins with it. It is reached only
  // after n characters matched, so the read stays within the string. For benchmark_min_time n is
  // 18 and the value starts at arg + 21.
  if (std::strncmp(arg, "--", 2) != 0 || std::strncmp(arg + 2, name, n) != 0 || arg[2 + n] != '=') return nullptr;
  return arg + 3 + n;
}

}  // namespace

void State::StartTimer() {
  start_ = Now();
}

void State::StopTimer() {
  seconds_ += Now() - start_;
}

double BenchmarkReporter::Run::GetAdjustedRealTime() const {
  // An aggregate carries iterations = 1, so its value, already per iteration, passes through
  // undivided.
  const double perIteration =
      iterations > 0 ? real_accumulated_time / static_cast<double>(iterations) : real_accumulated_time;
  return perIteration * UnitMultiplier(time_unit);
}

void ConsoleReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    // One repetition yields no aggregates, so its run is printed even when only aggregates were
    // asked for.
    if (TheFlags().aggregatesOnly && TheFlags().repetitions > 1 && run.run_type != Run::RT_Aggregate) continue;
    if (run.error_occurred) {
      std::printf("%-40s ERROR OCCURRED: '%s'\n", run.benchmark_name().c_str(), run.error_message.c_str());
      continue;
    }
    std::printf("%-40s %12.1f %-2s %12lld", run.benchmark_name().c_str(), run.GetAdjustedRealTime(),
                UnitName(run.time_unit), static_cast<long long>(run.iterations));
    // Aggregates have both rates set to 0, so these columns appear only on rows of single runs.
    if (run.bytes_per_second > 0) std::printf(" %10.3fG/s", run.bytes_per_second / (1024.0 * 1024.0 * 1024.0));
    if (run.items_per_second > 0) std::printf(" %10.3fk items/s", run.items_per_second / 1000.0);
    if (!run.report_label.empty()) std::printf(" %s", run.report_label.c_str());
    std::printf("\n");
  }
  std::fflush(stdout);
}

namespace internal {

Benchmark* RegisterBenchmarkInternal(Benchmark* benchmark) {
  Registry().push_back(benchmark);
  return benchmark;
}

}  // namespace internal

// One benchmark with one argument set: its runs and aggregates.
class Runner {
 public:
  struct Instance {
    internal::Benchmark* benchmark;
    std::vector<std::int64_t> args;
    std::string name;
    IterationCount iterations = 1;
    std::vector<BenchmarkReporter::Run> runs;
  };

  static BenchmarkReporter::Run RunOnce(Instance& instance, IterationCount iterations) {
    // A fresh State each time, so no time, counter or label carries over between runs.
    State state(iterations, instance.args);
    instance.benchmark->fn_(state);
    BenchmarkReporter::Run run;
    run.run_name.function_name = instance.benchmark->name_;
    for (std::size_t i = 0; i < instance.args.size(); ++i) {
      const std::string& argName = instance.benchmark->arg_name_;
      // Builds the same argument text as Instance::name in RunAll, so the reported name is the one
      // the filter matched. Arguments 8 and 16 named n give "n:8/n:16".
      run.run_name.args += (i ? "/" : "") + (argName.empty() ? "" : argName + ":") + std::to_string(instance.args[i]);
    }
    run.iterations = iterations;
    run.repetitions = TheFlags().repetitions;
    run.time_unit = instance.benchmark->unit_;
    run.real_accumulated_time = state.seconds_;
    run.report_label = state.label_;
    // The counters are totals for the whole run and so are divided by its total time. Without
    // measured time the rate stays 0.
    if (state.seconds_ > 0) run.bytes_per_second = static_cast<double>(state.bytes_processed_) / state.seconds_;
    if (state.seconds_ > 0) run.items_per_second = static_cast<double>(state.items_processed_) / state.seconds_;
    run.error_occurred = state.error_;
    run.error_message = state.error_message_;
    return run;
  }

  // Grows the iteration count until one run lasts the minimum time; that
  // run is the first repetition.
  static void Calibrate(Instance& instance) {
    IterationCount n = 1;
    for (;;) {
      BenchmarkReporter::Run run = RunOnce(instance, n);
      const double t = run.real_accumulated_time;
      // An error ends the growth at once; such a run may have no measured time and would otherwise
      // climb towards the limit of 1e9 iterations.
      if (t >= TheFlags().minTime || n >= 1000000000 || run.error_occurred) {
        instance.iterations = n;
        instance.runs.push_back(run);
        return;
      }
      // Aims 40% past the minimum so that the next run is likely long enough, but grows tenfold at
      // most. With a minimum of 0.5 s, n = 1 and t = 0.01 s, scale is 70, is capped at 10, and n
      // becomes 10.
      const double scale = t > 0 ? TheFlags().minTime * 1.4 / t : 10.0;
      // n + 1 ensures progress where truncation would stall: n = 1 at 0.4 s has scale 1.75, cut to
      // 1, so 2 is taken.
      n = std::max<IterationCount>(n + 1, static_cast<IterationCount>(static_cast<double>(n) * std::min(scale, 10.0)));
    }
  }

  static void Aggregate(Instance& instance, std::vector<BenchmarkReporter::Run>* out) {
    *out = instance.runs;
    // This also keeps the divisor n - 1 of the deviation above zero.
    if (instance.runs.size() < 2) return;
    std::vector<double> perIteration;
    for (const auto& r : instance.runs)
      perIteration.push_back(r.real_accumulated_time / static_cast<double>(r.iterations));
    std::vector<double> sorted = perIteration;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    // An even count takes the middle pair: 1, 2, 4, 9 give (2 + 4) / 2 = 3.
    const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    double mean = 0;
    for (double v : perIteration) mean += v;
    mean /= static_cast<double>(n);
    double var = 0;
    for (double v : perIteration) var += (v - mean) * (v - mean);
    const double stddev = std::sqrt(var / static_cast<double>(n - 1));
    for (const auto& [name, value] :
         {std::pair<const char*, double>{"mean", mean}, {"median", median}, {"stddev", stddev}}) {
      // The copy supplies name, unit and label; the fields that differ for an aggregate are
      // overwritten below.
      BenchmarkReporter::Run run = instance.runs.front();
      run.run_type = BenchmarkReporter::Run::RT_Aggregate;
      run.aggregate_name = name;
      run.iterations = 1;
      run.real_accumulated_time = value;
      run.bytes_per_second = 0;
      run.items_per_second = 0;
      out->push_back(run);
    }
  }

  // Returns the number of instances that passed the filter, not the number of runs.
  static std::size_t RunAll(BenchmarkReporter* reporter) {
    const std::regex filter(TheFlags().filter);
    std::vector<Instance> instances;
    for (internal::Benchmark* b : Registry()) {
      std::vector<std::vector<std::int64_t>> argSets = b->args_;
      // A benchmark without arguments still runs once, with an empty set.
      if (argSets.empty()) argSets.push_back({});
      for (const auto& args : argSets) {
        Instance instance{b, args, b->name_, 1, {}};
        for (std::int64_t a : args)
          instance.name += "/" + (b->arg_name_.empty() ? "" : b->arg_name_ + ":") + std::to_string(a);
        // Searches anywhere in the full name, arguments included, so "shadow:1" can select a
        // single argument set.
        if (std::regex_search(instance.name, filter)) instances.push_back(std::move(instance));
      }
    }
    const auto report = [&](Instance& instance) {
      std::vector<BenchmarkReporter::Run> runs;
      Aggregate(instance, &runs);
      reporter->ReportRuns(runs);
    };
    if (!TheFlags().interleave) {
      for (Instance& instance : instances) {
        Calibrate(instance);
        // Starts at 1 because Calibrate has already stored the first repetition.
        for (int r = 1; r < TheFlags().repetitions; ++r)
          instance.runs.push_back(RunOnce(instance, instance.iterations));
        report(instance);
      }
      return instances.size();
    }
    // Every repetition of every benchmark in a random order, so that a change
    // of machine load spreads over all of them.
    for (Instance& instance : instances) Calibrate(instance);
    // Holds an index once per remaining repetition: two instances at three repetitions give 0, 0,
    // 1, 1 before the shuffle.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < instances.size(); ++i)
      for (int r = 1; r < TheFlags().repetitions; ++r) order.push_back(i);
    // The fixed seed makes the order repeatable for the same instances and repetitions.
    std::shuffle(order.begin(), order.end(), std::mt19937(12345));
    for (std::size_t i : order) instances[i].runs.push_back(RunOnce(instances[i], instances[i].iterations));
    for (Instance& instance : instances) report(instance);
    return instances.size();
  }
};

void Initialize(int* argc, char** argv) {
  Flags& flags = TheFlags();
  // Slot 0, the program name, stays. Unknown arguments move down over the consumed ones, so "prog
  // --benchmark_filter=x --foo" leaves "prog --foo" and a count of 2. A repeated flag overwrites
  // the earlier value, so the last one wins.
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    const char* arg = argv[i];
    if (const char* v = FlagValue(arg, "benchmark_filter")) {
      flags.filter = v;
    } else if (const char* v = FlagValue(arg, "benchmark_repetitions")) {
      // Text that is not a number reads as 0 and is raised to 1.
      flags.repetitions = std::max(1, std::atoi(v));
    } else if (const char* v = FlagValue(arg, "benchmark_min_time")) {
      flags.minTime = std::atof(v);  // "0.5" and "0.5s" alike
    } else if (const char* v = FlagValue(arg, "benchmark_report_aggregates_only")) {
      flags.aggregatesOnly = ParseBool(v);
    } else if (const char* v = FlagValue(arg, "benchmark_enable_random_interleaving")) {
      flags.interleave = ParseBool(v);
    } else {
      argv[kept++] = argv[i];
    }
  }
  *argc = kept;
}

// Meant for the arguments Initialize left over; true tells the caller to stop.
bool ReportUnrecognizedArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) std::fprintf(stderr, "%s: unrecognized command-line flag: %s\n", argv[0], argv[i]);
  return argc > 1;
}

std::size_t RunSpecifiedBenchmarks(BenchmarkReporter* reporter) {
  ConsoleReporter console;
  return Runner::RunAll(reporter ? reporter : &console);
}

std::size_t RunSpecifiedBenchmarks() {
  return RunSpecifiedBenchmarks(nullptr);
}

void Shutdown() {}

}  // namespace benchmark
