// Where the time of one small scaling call goes: the whole point copy of
// 320 x 18 -> 960 x 54 and the bilinear copy of 1920 x 1080 -> 1280 x 720,
// beside their parts measured alone: the two step tables, the column plan,
// the row kernels over prepared tables, the row copies of an enlarging
// point copy, and the C library's allocations and copies of the same sizes.
// Built for both products, so that the 32-bit DLL's figures can be read
// against the x86-64 ones part by part. Run all in one process
// (--benchmark_repetitions=N) and compare medians; --kernels=SSE2
// caps the kernels at SSE2.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/cpu.h"
#include "frames.h"
#include "scale/bilinear_scale.h"
#include "scale/point_scale.h"
#include "scale/scale_kernels_p.h"
#include "scale/step_table.h"

namespace {

using iu_bench::Content;
using iu_bench::Frame;

constexpr int kSw = 320, kSh = 18, kDw = 960, kDh = 54;

void BM_PointCall(benchmark::State& state) {
  Frame src(kSw, kSh, Content::kOpaque), dst(kDw, kDh, Content::kOpaque);
  for (auto _ : state) {
    iu::PointScaleCopyRect32(dst.bytes(), &dst.header, 0, 0, kDw, kDh, src.bytes(), &src.header, 0, 0, kSw, kSh);
    benchmark::DoNotOptimize(dst.pixels.data());
  }
}
BENCHMARK(BM_PointCall);

// The two tables the call builds and frees.
void BM_PointTables(benchmark::State& state) {
  for (auto _ : state) {
    iu::ScaleStepTable* columns = iu::BuildScaleStepTableRange(kSw, kDw, 0, kDw);
    iu::ScaleStepTable* rows = iu::BuildScaleStepTableRange(kSh, kDh, 0, kDh);
    benchmark::DoNotOptimize(columns);
    benchmark::DoNotOptimize(rows);
    iu::FreeScaleStepTable(columns);
    iu::FreeScaleStepTable(rows);
  }
}
BENCHMARK(BM_PointTables);

// The call's six allocations (table records, positions, fractions) alone.
void BM_PointAllocations(benchmark::State& state) {
  const std::size_t sizes[] = {sizeof(iu::ScaleStepTable), kDw * 4, kDw, sizeof(iu::ScaleStepTable), kDh * 4, kDh};
  void* blocks[6];
  for (auto _ : state) {
    for (int k = 0; k < 6; ++k) blocks[k] = std::malloc(sizes[k]);
    benchmark::DoNotOptimize(blocks);
    for (void* p : blocks) std::free(p);
  }
}
BENCHMARK(BM_PointAllocations);

// The rows the call writes, over a prepared table: one gather per source
// row, a copy of the row before for the two rows after it.
void BM_PointRows(benchmark::State& state) {
  Frame src(kSw, kSh, Content::kOpaque), dst(kDw, kDh, Content::kOpaque);
  iu::ScaleStepTable* columns = iu::BuildScaleStepTableRange(kSw, kDw, 0, kDw);
  const iu::scale::PointRowFn copy = iu::scale::ScaleKernelsFor(iu::cpu::Current()).pointCopy;
  for (auto _ : state) {
    for (int k = 0; k < kDh; ++k) {
      std::uint8_t* d = dst.bytes() + static_cast<std::ptrdiff_t>(k) * kDw * 4;
      if (k % 3 == 0)
        copy(src.bytes() + static_cast<std::ptrdiff_t>(k / 3) * kSw * 4, d, kDw, columns->positions);
      else
        std::memcpy(d, d - kDw * 4, kDw * 4);
    }
    benchmark::DoNotOptimize(dst.pixels.data());
  }
  iu::FreeScaleStepTable(columns);
}
BENCHMARK(BM_PointRows);

// The gathers alone, and the row copies alone.
void BM_PointGathers(benchmark::State& state) {
  Frame src(kSw, kSh, Content::kOpaque), dst(kDw, kDh, Content::kOpaque);
  iu::ScaleStepTable* columns = iu::BuildScaleStepTableRange(kSw, kDw, 0, kDw);
  const iu::scale::PointRowFn copy = iu::scale::ScaleKernelsFor(iu::cpu::Current()).pointCopy;
  for (auto _ : state) {
    for (int k = 0; k < kDh; k += 3)
      copy(src.bytes() + static_cast<std::ptrdiff_t>(k / 3) * kSw * 4,
           dst.bytes() + static_cast<std::ptrdiff_t>(k) * kDw * 4, kDw, columns->positions);
    benchmark::DoNotOptimize(dst.pixels.data());
  }
  iu::FreeScaleStepTable(columns);
}
BENCHMARK(BM_PointGathers);

void BM_PointRowCopies(benchmark::State& state) {
  Frame dst(kDw, kDh, Content::kOpaque);
  for (auto _ : state) {
    for (int k = 0; k < kDh; ++k) {
      if (k % 3 == 0) continue;
      std::uint8_t* d = dst.bytes() + static_cast<std::ptrdiff_t>(k) * kDw * 4;
      std::memcpy(d, d - kDw * 4, kDw * 4);
    }
    benchmark::DoNotOptimize(dst.pixels.data());
  }
}
BENCHMARK(BM_PointRowCopies);

constexpr int kBw = 1920, kBh = 1080, kBdw = 1280, kBdh = 720;

void BM_BilinearCall(benchmark::State& state) {
  Frame src(kBw, kBh, Content::kOpaque), dst(kBdw, kBdh, Content::kOpaque);
  for (auto _ : state) {
    iu::BilinearScaleCopyRect32(dst.bytes(), &dst.header, 0, 0, kBdw, kBdh, src.bytes(), &src.header, 0, 0, kBw, kBh);
    benchmark::DoNotOptimize(dst.pixels.data());
  }
}
BENCHMARK(BM_BilinearCall);

// The call's tables and column plan, built and freed.
void BM_BilinearSetUp(benchmark::State& state) {
  for (auto _ : state) {
    iu::ScaleStepTable* columns = iu::BuildScaleStepTableRange(kBw, kBdw, 0, kBdw);
    iu::ScaleStepTable* rows = iu::BuildScaleStepTableRange(kBh, kBdh, 0, kBdh);
    iu::scale::BilinearColumns c;
    c.count = kBdw, c.x0 = columns->positions, c.fx = columns->fractions, c.lastX = kBw - 1;
    iu::scale::BilinearPlan plan;
    benchmark::DoNotOptimize(plan.Build(iu::scale::BilinearPlan::Kind::kTransparent, &c));
    iu::FreeScaleStepTable(columns);
    iu::FreeScaleStepTable(rows);
  }
}
BENCHMARK(BM_BilinearSetUp);

// The C library's zero fill of 64 KB, the size of a plan's arrays for a
// destination row of about a thousand pixels.
void BM_ZeroFill64K(benchmark::State& state) {
  std::vector<std::uint8_t> block(64 * 1024);
  for (auto _ : state) {
    std::memset(block.data(), 0, block.size());
    benchmark::DoNotOptimize(block.data());
  }
}
BENCHMARK(BM_ZeroFill64K);

// --kernels=SSE2 caps our kernels at SSE2 (processors without AVX2); taken
// out before the benchmark library sees it.
void TakeKernelsFlag(int* argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    if (std::strcmp(argv[i], "--kernels=SSE2") == 0)
      iu::cpu::SetCapForTesting(iu::cpu::Level::kSSE2);
    else
      argv[kept++] = argv[i];
  }
  *argc = kept;
}

}  // namespace

int main(int argc, char** argv) {
  TakeKernelsFlag(&argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
