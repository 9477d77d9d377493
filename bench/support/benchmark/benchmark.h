// Lets the benchmark sources include <benchmark/benchmark.h> on every target.
#include "../minibench.h"
