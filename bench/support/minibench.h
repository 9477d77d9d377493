// A small stand-in for the part of the Google Benchmark API that the
// benchmarks use, for builds where Google Benchmark is not available (the
// Windows targets). Same names and behaviour where it matters:
//   BENCHMARK(fn)->Unit(...)->Arg(n); for (auto _ : state); state.range(0);
//   DoNotOptimize, ClobberMemory, SetBytesProcessed, SetItemsProcessed,
//   SetLabel, SkipWithError; ArgName;
//   Initialize, ReportUnrecognizedArguments, RunSpecifiedBenchmarks (with an
//   optional ConsoleReporter subclass), Shutdown;
//   flags --benchmark_filter=<regex>, --benchmark_repetitions=<n>,
//   --benchmark_min_time=<seconds>[s], --benchmark_report_aggregates_only=<bool>,
//   --benchmark_enable_random_interleaving=<bool>.
// Repetitions report mean, median and stddev aggregates.
#ifndef IU_BENCH_SUPPORT_MINIBENCH_H
#define IU_BENCH_SUPPORT_MINIBENCH_H

#include <cstdint>
#include <string>
#include <vector>

namespace benchmark {

class Runner;
using IterationCount = std::int64_t;

enum TimeUnit { kNanosecond, kMicrosecond, kMillisecond, kSecond };

// The empty asm takes the value as an input, so the compiler has to compute it although no
// instruction is emitted. The memory clobber makes it assume that memory is read and written here.
template <class T>
inline void DoNotOptimize(T const& value) {
  asm volatile("" : : "r,m"(value) : "memory");
}
// For a modifiable value the operand is also an output, so the compiler can't carry knowledge of
// the old value past this point.
template <class T>
inline void DoNotOptimize(T& value) {
  asm volatile("" : "+r,m"(value) : : "memory");
}
// Makes pending stores count as observed, so writes to reachable buffers are not dropped as dead.
inline void ClobberMemory() {
  asm volatile("" : : : "memory");
}

// What a benchmark function sees of one run. The range-for loop drives the timing: begin() starts
// the clock and the loop test that fails stops it, so setup before the loop and cleanup after it
// are not measured.
class State {
 public:
  // Marked unused so that `for (auto _ : state)` draws no warning.
  struct __attribute__((unused)) Value {};
  class Iterator {
   public:
    Iterator() = default;
    // Counts down in a local copy, so max_iterations_ still holds the full count after the loop.
    explicit Iterator(State* state) : state_(state), left_(state->max_iterations_) {}
    Value operator*() const { return {}; }
    Iterator& operator++() {
      --left_;
      return *this;
    }
    // Ignores its argument; the countdown and the error flag decide. For three iterations it is
    // called four times, and the last call stops the timer before returning false.
    bool operator!=(const Iterator&) {
      if (left_ > 0 && !state_->error_) return true;
      state_->StopTimer();
      return false;
    }

   private:
    State* state_ = nullptr;
    IterationCount left_ = 0;
  };

  Iterator begin() {
    StartTimer();
    return Iterator(this);
  }
  // Only a placeholder for the right side of the comparison: its state_ is null, so it must not be
  // the side being tested.
  Iterator end() { return Iterator(); }

  // The count asked for, not the count done; it stays the same when an error ends the loop early.
  IterationCount iterations() const { return max_iterations_; }
  // An index past the end gives 0 instead of failing.
  std::int64_t range(std::size_t index = 0) const { return index < args_.size() ? args_[index] : 0; }
  // Expects the total for all iterations, usually iterations() times the bytes of one; the runner
  // divides it by the whole measured time.
  void SetBytesProcessed(std::int64_t bytes) { bytes_processed_ = bytes; }
  void SetItemsProcessed(std::int64_t items) { items_processed_ = items; }
  void SetLabel(const std::string& label) { label_ = label; }
  // Ends the benchmark's loop at its next test; the run is reported as failed.
  void SkipWithError(const std::string& message) {
    // The loop body itself goes on after this call, so a caller that can't continue has to break
    // or return.
    error_ = true;
    error_message_ = message;
  }

 private:
  // The constructor is private, so only the runner creates a State.
  friend class Runner;
  State(IterationCount iterations, std::vector<std::int64_t> args)
      : max_iterations_(iterations), args_(std::move(args)) {}
  void StartTimer();
  void StopTimer();

  IterationCount max_iterations_;
  std::vector<std::int64_t> args_;
  std::int64_t bytes_processed_ = 0;
  std::int64_t items_processed_ = 0;
  std::string label_;
  bool error_ = false;
  std::string error_message_;
  double start_ = 0, seconds_ = 0;
};

namespace internal {

// One registered function and its settings. The setters return this so that they can be chained
// after BENCHMARK.
class Benchmark {
 public:
  Benchmark(const char* name, void (*fn)(State&)) : name_(name), fn_(fn) {}
  Benchmark* Unit(TimeUnit unit) {
    unit_ = unit;
    return this;
  }
  // Each call adds a separate set of one value: Arg(0)->Arg(1) makes two instances, not one with
  // two arguments.
  Benchmark* Arg(std::int64_t value) {
    args_.push_back({value});
    return this;
  }
  Benchmark* ArgName(const std::string& name) {
    arg_name_ = name;
    return this;
  }
  // Changes nothing, because wall time is the only time measured.
  Benchmark* UseRealTime() { return this; }

 private:
  friend class ::benchmark::Runner;
  friend Benchmark* RegisterBenchmarkInternal(Benchmark* benchmark);
  std::string name_;
  void (*fn_)(State&);
  TimeUnit unit_ = kNanosecond;
  std::vector<std::vector<std::int64_t>> args_;
  std::string arg_name_;
};

// Stores the raw pointer, so the object must live until the benchmarks have run.
Benchmark* RegisterBenchmarkInternal(Benchmark* benchmark);

}  // namespace internal

struct BenchmarkName {
  std::string function_name;
  std::string args;
  std::string str() const { return args.empty() ? function_name : function_name + "/" + args; }
};

class BenchmarkReporter {
 public:
  struct Run {
    enum RunType { RT_Iteration, RT_Aggregate };
    BenchmarkName run_name;
    RunType run_type = RT_Iteration;
    std::string aggregate_name;
    std::string report_label;
    IterationCount iterations = 1;
    std::int64_t repetitions = 1;
    TimeUnit time_unit = kNanosecond;
    double real_accumulated_time = 0;  // seconds
    double bytes_per_second = 0;
    double items_per_second = 0;
    bool error_occurred = false;
    std::string error_message;
    std::string benchmark_name() const {
      // For example "BM_X/8" for a run and "BM_X/8_median" for its aggregate.
      return run_type == RT_Aggregate ? run_name.str() + "_" + aggregate_name : run_name.str();
    }
    // Per-iteration time in time_unit.
    double GetAdjustedRealTime() const;
    // No CPU clock is read; this is the wall time again.
    double GetAdjustedCPUTime() const { return GetAdjustedRealTime(); }
  };
  virtual ~BenchmarkReporter() = default;
  // The runner calls this once per instance, with its runs in order and then any aggregates.
  virtual void ReportRuns(const std::vector<Run>& runs) = 0;
};

class ConsoleReporter : public BenchmarkReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;
};

void Initialize(int* argc, char** argv);
bool ReportUnrecognizedArguments(int argc, char** argv);
std::size_t RunSpecifiedBenchmarks();
std::size_t RunSpecifiedBenchmarks(BenchmarkReporter* reporter);
void Shutdown();

}  // namespace benchmark

// The second level is needed so that __LINE__ is expanded before ## joins it; pasted directly, it
// would give the literal text minibench___LINE__.
#define IU_MINIBENCH_CONCAT2(a, b) a##b
#define IU_MINIBENCH_CONCAT(a, b) IU_MINIBENCH_CONCAT2(a, b)
// Ends in an expression of type Benchmark*, so ->Arg(...) can follow it. The line number makes the
// variable unique, which allows one use per source line.
#define BENCHMARK(fn)                                                                  \
  static ::benchmark::internal::Benchmark* IU_MINIBENCH_CONCAT(minibench_, __LINE__) = \
      ::benchmark::internal::RegisterBenchmarkInternal(new ::benchmark::internal::Benchmark(#fn, fn))
#define BENCHMARK_MAIN()                                                \
  int main(int argc, char** argv) {                                     \
    ::benchmark::Initialize(&argc, argv);                               \
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
    ::benchmark::RunSpecifiedBenchmarks();                              \
    ::benchmark::Shutdown();                                            \
    return 0;                                                           \
  }

#endif  // IU_BENCH_SUPPORT_MINIBENCH_H
