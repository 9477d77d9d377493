// Compositing, alpha and bounds primitives on one 1920 x 1080 BGRA frame,
// single thread, side by side with memcpy of the frame and, on Linux, with
// pixman's OVER and libyuv's ARGBBlend. After the runs a table gives every
// median as a ratio to memcpy and to the peers.
//
//   composite_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true [--kernels=SSE2]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "alpha/alpha_channel.h"
#include "alpha/bounds.h"
#include "base/cpu.h"
#include "composite/alpha_composite.h"
#include "composite/keyed.h"
#include "composite/masked.h"
#include "support/levels.h"
#include "support/median_reporter.h"

#if defined(IU_BENCH_PEERS)
#include <libyuv.h>
#include <pixman.h>
#endif

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
// The braces make the first factor a std::size_t, so the whole product is computed in that type:
// 1920 * 1080 * 4 = 8,294,400 bytes.
constexpr std::size_t kFrameBytes = std::size_t{kWidth} * kHeight * 4;
// A COLORREF keeps red in its low byte, a pixel word keeps blue there. The two constants agree
// only because red and blue are both FF here; a key with different red and blue needs those bytes
// swapped in kKeyWord.
constexpr COLORREF kKey = 0x00FF00FF;           // magenta
constexpr std::uint32_t kKeyWord = 0x00FF00FF;  // the same as a pixel word

// A frame of pixels on its own 64-byte aligned block.
struct Frame {
  // The 64 spare bytes leave room for the shift of up to 63 bytes that aligns `pixels`.
  std::vector<std::uint8_t> block = std::vector<std::uint8_t>(kFrameBytes + 64);
  // A block at an address of 16 modulo 64 is shifted by 48; the outer modulo turns a shift of 64
  // into 0 when the block is already aligned. `block` must stay declared first, as this
  // initialiser reads it. Moving a Frame keeps the pointer right because the vector hands over its
  // buffer, but a copy would still point into the block of the original.
  std::uint8_t* pixels = block.data() + (64 - reinterpret_cast<std::uintptr_t>(block.data()) % 64) % 64;
  // The negative height marks a top-down image, so row 0 in memory is the top row, as the pixel
  // loops and the peers' calls below take it.
  BITMAPINFOHEADER header{40, kWidth, -kHeight, 1, 32, 0, static_cast<DWORD>(kFrameBytes), 100, 100, 0, 0};
  std::uint32_t* words() { return reinterpret_cast<std::uint32_t*>(pixels); }
};

// Random straight-alpha pixels; `keyPercent` of them the key colour.
void FillRandom(Frame& f, std::uint32_t seed, int keyPercent) {
  // The fixed seed gives the same pixels in every run, which keeps medians of different runs
  // comparable.
  std::mt19937 rng(seed);
  for (std::size_t i = 0; i < kFrameBytes / 4; ++i) {
    std::uint32_t p = rng();
    // The second draw is made for every pixel, even when `keyPercent` is 0. A keyed pixel keeps
    // its random alpha and only its colour is replaced.
    if (static_cast<int>(rng() % 100) < keyPercent) p = (p & 0xFF000000) | kKeyWord;
    f.words()[i] = p;
  }
}

// `src` and `mask` are only read after this. `dst` is blended and altered in place and not
// refilled, so a benchmark starts from what the one before it left there. `scratch` takes the
// output of the plain copies and of libyuv's premultiply step.
struct Frames {
  Frame src, dst, mask, scratch;
  Frames() {
    FillRandom(src, 1, 10);
    FillRandom(dst, 2, 0);
    FillRandom(mask, 3, 25);
  }
};

// The frames are built on the first call, which the benchmarks make before their timed loop, so
// filling them is not measured.
Frames& F() {
  static Frames frames;
  return frames;
}

// Each iteration handles one whole frame, so the throughput is iterations times kFrameBytes,
// whatever the pass reads besides.
void Finish(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kFrameBytes));
}

void BM_Memcpy(benchmark::State& state) {
  Frames& f = F();
  for (auto _ : state) {
    std::memcpy(f.scratch.pixels, f.src.pixels, kFrameBytes);
    // Makes the compiler treat the written pixels as observed; otherwise it could drop or merge
    // the repeated copies.
    benchmark::ClobberMemory();
  }
  Finish(state);
}

void BM_AlphaComposite(benchmark::State& state) {
  Frames& f = F();
  for (auto _ : state) {
    iu::AlphaCompositeRect(f.dst.pixels, &f.dst.header, 0, 0, kWidth, kHeight, f.src.pixels, &f.src.header, 0, 0);
    benchmark::ClobberMemory();
  }
  Finish(state);
}

// A source as images usually are: discs on a clear ground, opaque inside,
// with a two-pixel antialiased edge, so most blocks are clear or opaque.
Frame& ShapesFrame() {
  static Frame frame = [] {
    Frame f;
    FillRandom(f, 4, 0);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const int dx = x % 160 - 80, dy = y % 160 - 80;
        // Along the row through a centre, dx = 57, 58, 59 and 60 give 11, 7, 3 and 0, hence alpha
        // 255, 224, 96 and 0. At the centre itself the value is 120.
        const int edge = 2 * (60 * 60 - dx * dx - dy * dy) / 60;  // about 2 per pixel inward
        // The largest value that is multiplied is 7, giving 224; 8 would give 256 and overflow the
        // alpha byte, so from there on it is 255.
        const int alpha = edge <= 0 ? 0 : edge >= 8 ? 255 : edge * 32;
        std::uint32_t& p = f.words()[std::size_t{static_cast<unsigned>(y)} * kWidth + x];
        // Only alpha is replaced: clear pixels keep a random colour and are not zero words.
        p = (p & 0x00FFFFFF) | (static_cast<std::uint32_t>(alpha) << 24);
      }
    }
    return f;
  }();
  return frame;
}

void BM_AlphaCompositeShapes(benchmark::State& state) {
  Frames& f = F();
  Frame& src = ShapesFrame();
  for (auto _ : state) {
    iu::AlphaCompositeRect(f.dst.pixels, &f.dst.header, 0, 0, kWidth, kHeight, src.pixels, &src.header, 0, 0);
    benchmark::ClobberMemory();
  }
  Finish(state);
}

void BM_KeyedComposite(benchmark::State& state) {
  Frames& f = F();
  for (auto _ : state) {
    iu::KeyedCompositeRect(f.dst.pixels, &f.dst.header, 0, 0, kWidth, kHeight, f.src.pixels, &f.src.header, 0, 0, kKey);
    benchmark::ClobberMemory();
  }
  Finish(state);
}

void BM_MaskedComposite(benchmark::State& state) {
  Frames& f = F();
  for (auto _ : state) {
    iu::MaskedCompositeRect(f.dst.pixels, &f.dst.header, 0, 0, kWidth, kHeight, f.src.pixels, &f.src.header,
                            f.mask.pixels, &f.mask.header, 0, 0, kKey);
    benchmark::ClobberMemory();
  }
  Finish(state);
}

void BM_CopyRect(benchmark::State& state) {
  Frames& f = F();
  for (auto _ : state) {
    iu::CopyRect32(f.scratch.pixels, &f.scratch.header, 0, 0, kWidth, kHeight, f.src.pixels, &f.src.header, 0, 0);
    benchmark::ClobberMemory();
  }
  Finish(state);
}

void BM_KeyedCopy(benchmark::State& state) {
  Frames& f = F();
  for (auto _ : state) {
    iu::KeyedCopyRect32(f.scratch.pixels, &f.scratch.header, 0, 0, kWidth, kHeight, f.src.pixels, &f.src.header, 0, 0,
                        kKey);
    benchmark::ClobberMemory();
  }
  Finish(state);
}

void BM_SetAlpha(benchmark::State& state) {
  Frames& f = F();
  int alpha = 0;
  for (auto _ : state) {
    // The value runs 1, 2, up to 255, then 0, so each pass writes an alpha different from the one
    // already there.
    iu::SetAlphaRect32(f.dst.pixels, &f.dst.header, 0, 0, kWidth, kHeight, ++alpha & 255);
    benchmark::ClobberMemory();
  }
  Finish(state);
}

void BM_InvertAlpha(benchmark::State& state) {
  Frames& f = F();
  for (auto _ : state) {
    iu::InvertAlphaRect32(f.dst.pixels, &f.dst.header, 0, 0, kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  Finish(state);
}

// The scans over a frame where nothing matches: every pixel is looked at.
Frame& EmptyFrame() {
  static Frame frame = [] {
    Frame f;
    // Alpha 0 lies outside the range 1 to 255 passed to the alpha and content scans, and the
    // colour equals the key passed to the key and content scans, so one frame serves all three.
    for (std::size_t i = 0; i < kFrameBytes / 4; ++i) f.words()[i] = kKeyWord;  // key colour, alpha 0
    return f;
  }();
  return frame;
}

void BM_AlphaBounds(benchmark::State& state) {
  Frame& f = EmptyFrame();
  RECT r;
  for (auto _ : state)
    benchmark::DoNotOptimize(iu::AlphaBounds32(f.pixels, &f.header, 0, 0, kWidth, kHeight, 1, 255, &r));
  Finish(state);
}

void BM_KeyBounds(benchmark::State& state) {
  Frame& f = EmptyFrame();
  RECT r;
  for (auto _ : state) benchmark::DoNotOptimize(iu::KeyBounds32(f.pixels, &f.header, 0, 0, kWidth, kHeight, kKey, &r));
  Finish(state);
}

void BM_ContentBounds(benchmark::State& state) {
  Frame& f = EmptyFrame();
  RECT r;
  for (auto _ : state)
    benchmark::DoNotOptimize(iu::ContentBounds32(f.pixels, &f.header, 0, 0, kWidth, kHeight, kKey, 1, 255, &r));
  Finish(state);
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AlphaComposite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AlphaCompositeShapes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyedComposite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MaskedComposite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyRect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyedCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetAlpha)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InvertAlpha)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AlphaBounds)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyBounds)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContentBounds)->Unit(benchmark::kMicrosecond);

#if defined(IU_BENCH_PEERS)
// pixman works on premultiplied pixels: the source is made valid for that.
struct PixmanImages {
  // The pixman images refer to these pixels and to F().dst without copying them, so both frames
  // must outlive them. The constructor calls F(), which therefore is complete before P() and
  // destroyed after it.
  Frame premultiplied;
  pixman_image_t* src = nullptr;
  pixman_image_t* dst = nullptr;
  PixmanImages() {
    std::mt19937 rng(1);
    for (std::size_t i = 0; i < kFrameBytes / 4; ++i) {
      // One draw per pixel, where FillRandom takes two, so the same seed yields a different
      // picture from F().src, with no share of key pixels.
      const std::uint32_t p = rng(), a = p >> 24;
      // Rounds down, so no channel exceeds alpha, as premultiplied data requires. For 0x80FF4000
      // alpha is 128, red becomes 255 * 128 / 255 = 128 and green 64 * 128 / 255 = 32, giving
      // 0x80802000.
      const auto scale = [&](int shift) { return ((((p >> shift) & 0xFF) * a) / 255) << shift; };
      premultiplied.words()[i] = (a << 24) | scale(16) | scale(8) | scale(0);
    }
    src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, premultiplied.words(), kWidth * 4);
    dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, F().dst.words(), kWidth * 4);
  }
};

PixmanImages& P() {
  static PixmanImages images;
  return images;
}

void BM_PixmanOver(benchmark::State& state) {
  PixmanImages& p = P();
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, p.src, nullptr, p.dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  Finish(state);
}

// libyuv's blend takes a premultiplied source, composited in place here.
void BM_LibyuvARGBBlend(benchmark::State& state) {
  Frames& f = F();
  // The same premultiplied pixels that pixman reads, so both peers blend one source.
  const std::uint8_t* src = P().premultiplied.pixels;
  for (auto _ : state) {
    libyuv::ARGBBlend(src, kWidth * 4, f.dst.pixels, kWidth * 4, f.dst.pixels, kWidth * 4, kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  Finish(state);
}

// libyuv's whole path for a straight-alpha source: premultiply, then blend.
void BM_LibyuvAttenuateBlend(benchmark::State& state) {
  Frames& f = F();
  for (auto _ : state) {
    // The premultiplied result goes to `scratch` because `src` has to stay straight for the next
    // pass and the other benchmarks.
    libyuv::ARGBAttenuate(f.src.pixels, kWidth * 4, f.scratch.pixels, kWidth * 4, kWidth, kHeight);
    libyuv::ARGBBlend(f.scratch.pixels, kWidth * 4, f.dst.pixels, kWidth * 4, f.dst.pixels, kWidth * 4, kWidth,
                      kHeight);
    benchmark::ClobberMemory();
  }
  Finish(state);
}

BENCHMARK(BM_PixmanOver)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibyuvARGBBlend)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibyuvAttenuateBlend)->Unit(benchmark::kMicrosecond);
#endif

void PrintTable(const std::map<std::string, double>& medians) {
  // A benchmark that was filtered out or not built has no median and yields 0, which the loop
  // below takes as a missing baseline.
  const auto find = [&](const char* name) {
    const auto it = medians.find(name);
    return it == medians.end() ? 0.0 : it->second;
  };
  const double memcpyTime = find("BM_Memcpy");
  const double blend = find("BM_LibyuvARGBBlend"), over = find("BM_PixmanOver");
  // Indexed by the current level's numeric value, so the order here must follow that enumeration.
  const char* levels[] = {"scalar", "SSE2", "AVX2"};
  std::printf("\nkernels: %s; times are medians in microseconds for one 1920 x 1080 frame\n",
              levels[static_cast<int>(iu::cpu::Current())]);
  std::printf("%-26s %10s %10s %14s %14s\n", "benchmark", "time", "x memcpy", "x ARGBBlend", "x pixman OVER");
  // The map is sorted by name, so rows come out alphabetically and not in the order of the runs.
  for (const auto& [name, time] : medians) {
    std::printf("%-26s %10.1f", name.c_str(), time);
    // The test avoids a division by zero and leaves the ratio out when its baseline did not run. A
    // pass of 1500 against a memcpy of 500 prints 3.00.
    if (memcpyTime > 0) std::printf(" %10.2f", time / memcpyTime);
    if (blend > 0) std::printf(" %14.2f", time / blend);
    if (over > 0) std::printf(" %14.2f", time / over);
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before the check for unrecognised arguments, which would otherwise meet --kernels
  // and end the program with 1.
  iu::bench::TakeKernelsFlag(&argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  iu::bench::MedianReporter reporter;
  // Fills the reporter's medians, so the table can only be printed after it returns.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintTable(reporter.medians);
  benchmark::Shutdown();
  return 0;
}
