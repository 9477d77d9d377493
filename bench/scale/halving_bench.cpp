// Exact 2:1 bilinear shrinking, where every row is a halving row: the
// alpha-aware copy on opaque, random-alpha and sprite sources, the keyed copy
// (two keys) and the composite, beside libyuv's ARGBScale (box and bilinear
// filters) of the same opaque source. Sources of 256 x 256 (cache-resident),
// 1024 x 1024 (fits the last-level cache) and 3840 x 2160 (read from memory);
// the opaque and random-alpha copies also at the SSE2 level.
// Run all in one process (--benchmark_repetitions=N) and compare medians.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "base/cpu.h"
#include "frames.h"
#include "scale/bilinear_scale.h"

#if !defined(_WIN32)
#include <libyuv.h>
#endif

namespace {

using iu_bench::Content;
using iu_bench::Frame;

// Source sizes per case (Arg); the destination is half of each.
struct Size {
  int w, h;
};
constexpr Size kSizes[] = {{256, 256}, {1024, 1024}, {3840, 2160}};

template <class F>
void Run(benchmark::State& state, Content content, F scale) {
  const Size s = kSizes[state.range(0)];
  Frame src(s.w, s.h, content), dst(s.w / 2, s.h / 2, Content::kOpaque);
  for (auto _ : state) {
    scale(src, dst);
    benchmark::DoNotOptimize(dst.pixels.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * dst.width() * dst.height() * 4);
}

void Copy(Frame& s, Frame& d) {
  iu::BilinearScaleCopyRect32(d.bytes(), &d.header, 0, 0, d.width(), d.height(), s.bytes(), &s.header, 0, 0, s.width(),
                              s.height());
}
void Keyed(Frame& s, Frame& d) {
  iu::BilinearKeyedScaleCopyRect32(d.bytes(), &d.header, 0, 0, d.width(), d.height(), s.bytes(), &s.header, 0, 0,
                                   s.width(), s.height(), 0x00FF00FF, 0x0000FF00);
}
void Composite(Frame& s, Frame& d) {
  iu::BilinearScaleCompositeRect(d.bytes(), &d.header, 0, 0, d.width(), d.height(), s.bytes(), &s.header, 0, 0,
                                 s.width(), s.height());
}

void BM_HalvingCopy_Opaque(benchmark::State& state) {
  Run(state, Content::kOpaque, Copy);
}
void BM_HalvingCopy_RandomAlpha(benchmark::State& state) {
  Run(state, Content::kRandomAlpha, Copy);
}
void BM_HalvingCopy_Sprite(benchmark::State& state) {
  Run(state, Content::kSprite, Copy);
}
void BM_HalvingKeyed_Opaque(benchmark::State& state) {
  Run(state, Content::kOpaque, Keyed);
}
void BM_HalvingKeyed_RandomAlpha(benchmark::State& state) {
  Run(state, Content::kRandomAlpha, Keyed);
}
void BM_HalvingComposite_Opaque(benchmark::State& state) {
  Run(state, Content::kOpaque, Composite);
}
void BM_HalvingComposite_RandomAlpha(benchmark::State& state) {
  Run(state, Content::kRandomAlpha, Composite);
}
BENCHMARK(BM_HalvingCopy_Opaque)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_HalvingCopy_RandomAlpha)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_HalvingCopy_Sprite)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_HalvingKeyed_Opaque)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_HalvingKeyed_RandomAlpha)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_HalvingComposite_Opaque)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_HalvingComposite_RandomAlpha)->Arg(0)->Arg(1)->Arg(2);

#if defined(IU_SIMD_AVX2)
// The SSE2 rows (those of the 32-bit DLL) on this machine.
template <class F>
void AtSSE2(benchmark::State& state, F benchmark) {
  const iu::cpu::Level cap = iu::cpu::SetCapForTesting(iu::cpu::Level::kSSE2);
  benchmark(state);
  iu::cpu::SetCapForTesting(cap);
}
void BM_HalvingCopy_Opaque_SSE2(benchmark::State& state) {
  AtSSE2(state, BM_HalvingCopy_Opaque);
}
void BM_HalvingCopy_RandomAlpha_SSE2(benchmark::State& state) {
  AtSSE2(state, BM_HalvingCopy_RandomAlpha);
}
BENCHMARK(BM_HalvingCopy_Opaque_SSE2)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_HalvingCopy_RandomAlpha_SSE2)->Arg(0)->Arg(1)->Arg(2);
#endif

#if !defined(_WIN32)
void LibyuvHalve(benchmark::State& state, libyuv::FilterMode filter) {
  Run(state, Content::kOpaque, [filter](Frame& s, Frame& d) {
    libyuv::ARGBScale(s.bytes(), s.width() * 4, s.width(), s.height(), d.bytes(), d.width() * 4, d.width(), d.height(),
                      filter);
  });
}
void BM_LibyuvARGBScale_Box(benchmark::State& state) {
  LibyuvHalve(state, libyuv::kFilterBox);
}
void BM_LibyuvARGBScale_Bilinear(benchmark::State& state) {
  LibyuvHalve(state, libyuv::kFilterBilinear);
}
BENCHMARK(BM_LibyuvARGBScale_Box)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_LibyuvARGBScale_Bilinear)->Arg(0)->Arg(1)->Arg(2);
#endif

}  // namespace
