// main() for benchmark programs that do not define their own, as
// benchmark_main provides it with Google Benchmark. Kept in its own object so
// that the archive supplies it only when a program has no main.
#include "minibench.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
