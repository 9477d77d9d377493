// Fills, the over composite and the box blur on one 1920 x 1080 frame, beside
// memcpy / memset of the frame and, on Linux, libyuv's ARGBBlur and pixman's
// OVER. Compare medians of one run (--benchmark_repetitions). The Restored
// over benchmarks include one memcpy of the frame per pass.
//
// Through the component, at 256 x 256 (cache-resident), 1024 x 1024 (L3) and
// 3840 x 2160 (memory): DuplicateImage beside a copy made into a cleared new
// image (CreateImage, then CopyImageRect: what a duplicate costs when its
// image is cleared first), the bevel effect, and the bevel's frame alone with
// scalar and with vector kernels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <imageutility/imageutility.h>

#include "base/cpu.h"
#include "effects/blur.h"
#include "effects/fill.h"
#include "effects/image_effects.h"
#include "effects/over.h"

#if !defined(_WIN32)
#include <libyuv.h>
#include <pixman.h>
#endif

namespace {

constexpr LONG kWidth = 1920, kHeight = 1080;
constexpr std::size_t kBytes = std::size_t{kWidth} * kHeight * 4;

struct Frame {
  BITMAPINFOHEADER header{};
  std::vector<std::uint8_t> pixels;
  explicit Frame(std::uint32_t seed) : pixels(kBytes) {
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = kWidth;
    header.biHeight = kHeight;
    header.biPlanes = 1;
    header.biBitCount = 32;
    std::mt19937 rng(seed);
    for (auto& b : pixels) b = static_cast<std::uint8_t>(rng());
  }
};

Frame& Source() {
  static Frame f(1);
  return f;
}
Frame& Destination() {
  static Frame f(2);
  return f;
}

void BM_Memcpy(benchmark::State& state) {
  Frame &s = Source(), &d = Destination();
  for (auto _ : state) {
    std::memcpy(d.pixels.data(), s.pixels.data(), kBytes);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

void BM_Memset(benchmark::State& state) {
  Frame& d = Destination();
  for (auto _ : state) {
    std::memset(d.pixels.data(), 0x5A, kBytes);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Memset)->Unit(benchmark::kMicrosecond);

void BM_FillRect32(benchmark::State& state) {
  Frame& d = Destination();
  for (auto _ : state) {
    benchmark::DoNotOptimize(iu::FillRect32(d.pixels.data(), &d.header, 0, 0, kWidth, kHeight, 0x00123456, 200));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FillRect32)->Unit(benchmark::kMicrosecond);

// Composited in place again and again, the destination's alpha only grows:
// after some tens of passes nearly every destination pixel is opaque, so this
// measures random sources over an opaque destination. The Restored
// benchmarks below keep their data as stated.
void BM_CompositeOverRect32(benchmark::State& state) {
  Frame &s = Source(), &d = Destination();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        iu::CompositeOverRect32(d.pixels.data(), &d.header, 0, 0, kWidth, kHeight, s.pixels.data(), &s.header, 0, 0));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CompositeOverRect32)->Unit(benchmark::kMicrosecond);

// A drawing layer: discs of random colours, opaque inside with a two-pixel
// soft rim, and translucent panels (alpha 96), on a transparent background;
// about half the frame is covered.
void Draw(Frame& f, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::fill(f.pixels.begin(), f.pixels.end(), std::uint8_t{0});
  const auto pixel = [&](int x, int y) { return &f.pixels[(std::size_t{kWidth} * y + x) * 4]; };
  const auto paint = [&](int x, int y, std::uint32_t colour, int alpha) {
    std::uint8_t* p = pixel(x, y);
    if (alpha <= p[3]) return;
    p[0] = static_cast<std::uint8_t>(colour), p[1] = static_cast<std::uint8_t>(colour >> 8);
    p[2] = static_cast<std::uint8_t>(colour >> 16), p[3] = static_cast<std::uint8_t>(alpha);
  };
  for (int panel = 0; panel < 6; ++panel) {
    const int x0 = static_cast<int>(rng() % (kWidth - 400)), y0 = static_cast<int>(rng() % (kHeight - 300));
    const std::uint32_t colour = rng();
    for (int y = y0; y < y0 + 300; ++y)
      for (int x = x0; x < x0 + 400; ++x) paint(x, y, colour, 96);
  }
  for (int disc = 0; disc < 110; ++disc) {
    const int cx = static_cast<int>(rng() % kWidth), cy = static_cast<int>(rng() % kHeight);
    const int r = 20 + static_cast<int>(rng() % 100);
    const std::uint32_t colour = rng();
    for (int y = std::max(cy - r - 2, 0); y <= std::min(cy + r + 2, int{kHeight} - 1); ++y)
      for (int x = std::max(cx - r - 2, 0); x <= std::min(cx + r + 2, int{kWidth} - 1); ++x) {
        const double edge = r + 1 - std::sqrt(double(x - cx) * (x - cx) + double(y - cy) * (y - cy));
        if (edge > 0) paint(x, y, colour, static_cast<int>(std::min(255.0, edge * 128)));
      }
  }
}

enum class OverData { kRandom, kDrawingOverOpaque, kDrawingOverDrawing };

// Each pass first restores the destination (a memcpy of the frame, as
// BM_Memcpy measures) so that every pass sees the same data.
void CompositeOverRestored(benchmark::State& state, OverData data) {
  static Frame randomDst(2), opaque(3), drawing(4), layer(5);
  static const bool drawn = [] {
    for (std::size_t i = 3; i < kBytes; i += 4) opaque.pixels[i] = 255;
    Draw(drawing, 6);
    Draw(layer, 7);
    return true;
  }();
  (void)drawn;
  const Frame& s = data == OverData::kRandom ? Source() : drawing;
  const Frame& pristine =
      data == OverData::kRandom ? randomDst : (data == OverData::kDrawingOverOpaque ? opaque : layer);
  Frame& d = Destination();
  for (auto _ : state) {
    std::memcpy(d.pixels.data(), pristine.pixels.data(), kBytes);
    benchmark::DoNotOptimize(
        iu::CompositeOverRect32(d.pixels.data(), &d.header, 0, 0, kWidth, kHeight, s.pixels.data(), &s.header, 0, 0));
    benchmark::ClobberMemory();
  }
}

void BM_CompositeOverRect32Restored_Random(benchmark::State& state) {
  CompositeOverRestored(state, OverData::kRandom);
}
BENCHMARK(BM_CompositeOverRect32Restored_Random)->Unit(benchmark::kMicrosecond);
void BM_CompositeOverRect32Restored_DrawingOverOpaque(benchmark::State& state) {
  CompositeOverRestored(state, OverData::kDrawingOverOpaque);
}
BENCHMARK(BM_CompositeOverRect32Restored_DrawingOverOpaque)->Unit(benchmark::kMicrosecond);
void BM_CompositeOverRect32Restored_DrawingOverDrawing(benchmark::State& state) {
  CompositeOverRestored(state, OverData::kDrawingOverDrawing);
}
BENCHMARK(BM_CompositeOverRect32Restored_DrawingOverDrawing)->Unit(benchmark::kMicrosecond);

void BM_BoxBlurRect32(benchmark::State& state) {
  Frame &s = Source(), &d = Destination();
  const LONG radius = static_cast<LONG>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        iu::BoxBlurRect32(d.pixels.data(), &d.header, 0, 0, kWidth, kHeight, s.pixels.data(), &s.header, 0, 0, radius));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BoxBlurRect32)->Arg(1)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

// The window mean summed pixel by pixel, clipped to the image.
void NaiveBlur(const std::uint8_t* src, std::uint8_t* dst, int w, int h, int r) {
  for (int y = 0; y < h; ++y) {
    const int y0 = std::max(y - r, 0), y1 = std::min(y + r, h - 1);
    for (int x = 0; x < w; ++x) {
      const int x0 = std::max(x - r, 0), x1 = std::min(x + r, w - 1);
      std::uint32_t sum[4] = {0, 0, 0, 0};
      for (int j = y0; j <= y1; ++j) {
        const std::uint8_t* p = src + (static_cast<std::size_t>(j) * w + x0) * 4;
        for (int i = x0; i <= x1; ++i, p += 4)
          for (int c = 0; c < 4; ++c) sum[c] += p[c];
      }
      const std::uint32_t n = static_cast<std::uint32_t>((x1 - x0 + 1) * (y1 - y0 + 1));
      std::uint8_t* d = dst + (static_cast<std::size_t>(y) * w + x) * 4;
      for (int c = 0; c < 4; ++c) d[c] = static_cast<std::uint8_t>(sum[c] / n);
    }
  }
}

void BM_NaiveWindowMean(benchmark::State& state) {
  Frame &s = Source(), &d = Destination();
  for (auto _ : state) {
    NaiveBlur(s.pixels.data(), d.pixels.data(), kWidth, kHeight, static_cast<int>(state.range(0)));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_NaiveWindowMean)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

// ---- through the component --------------------------------------------------

IImageUtility* Utility() {
  static IImageUtility* utility = [] {
    IClassFactory* factory = nullptr;
    IImageUtility* u = nullptr;
    if (DllGetClassObject(CLSID_ImageUtilityObject, IID_IClassFactory, reinterpret_cast<void**>(&factory)) == S_OK) {
      factory->CreateInstance(nullptr, IID_IImageUtility, reinterpret_cast<void**>(&u));
      factory->Release();
    }
    return u;
  }();
  return utility;
}

// A random 32-bit image of the benchmark's size (its argument: 256, 1024 or
// 3840 for 3840 x 2160), made once per size.
DibImage* Picture(const benchmark::State& state) {
  static DibImage* made[3] = {};
  const int side = static_cast<int>(state.range(0)), k = side == 256 ? 0 : side == 1024 ? 1 : 2;
  if (!made[k] && Utility()) {
    const LONG height = side == 3840 ? 2160 : side;
    made[k] = Utility()->CreateImage(side, height, 32);
    std::mt19937 rng(static_cast<std::uint32_t>(side));
    auto* p = static_cast<std::uint8_t*>(made[k]->bits);
    for (DWORD i = 0; i < made[k]->info.bmiHeader.biSizeImage; ++i) p[i] = static_cast<std::uint8_t>(rng());
  }
  return made[k];
}

void BM_DuplicateImage(benchmark::State& state) {
  DibImage* src = Picture(state);
  if (!src) return state.SkipWithError("no component");
  for (auto _ : state) Utility()->DestroyImage(Utility()->DuplicateImage(src));
}
BENCHMARK(BM_DuplicateImage)->Arg(256)->Arg(1024)->Arg(3840)->Unit(benchmark::kMicrosecond);

void BM_CopyIntoClearedImage(benchmark::State& state) {
  DibImage* src = Picture(state);
  if (!src) return state.SkipWithError("no component");
  const LONG w = src->info.bmiHeader.biWidth, h = src->info.bmiHeader.biHeight;
  for (auto _ : state) {
    DibImage* copy = Utility()->CreateImage(w, h, 32);
    benchmark::DoNotOptimize(Utility()->CopyImageRect(copy, 0, 0, w, h, src, 0, 0));
    Utility()->DestroyImage(copy);
  }
}
BENCHMARK(BM_CopyIntoClearedImage)->Arg(256)->Arg(1024)->Arg(3840)->Unit(benchmark::kMicrosecond);

void BM_Bevel(benchmark::State& state) {
  DibImage* src = Picture(state);
  if (!src) return state.SkipWithError("no component");
  for (auto _ : state)
    Utility()->DestroyImage(Utility()->ApplyImageEffect(src, IU_EFFECT_BEVEL, 6, 80, IU_BEVEL_RAISED, 0, 0));
}
BENCHMARK(BM_Bevel)->Arg(256)->Arg(1024)->Arg(3840)->Unit(benchmark::kMicrosecond);

// The frame laid over and over on one image (the deltas saturate after a few
// passes, which the kernels do not branch on).
void BevelFrameAt(benchmark::State& state, iu::cpu::Level level) {
  DibImage* src = Picture(state);
  if (!src) return state.SkipWithError("no component");
  const iu::cpu::Level previous = iu::cpu::SetCapForTesting(level);
  for (auto _ : state) benchmark::DoNotOptimize(iu::BevelFrame(src->bits, &src->info.bmiHeader, 6, 1, 0));
  iu::cpu::SetCapForTesting(previous);
}
void BM_BevelFrame_Scalar(benchmark::State& state) {
  BevelFrameAt(state, iu::cpu::Level::kScalar);
}
void BM_BevelFrame_Vector(benchmark::State& state) {
  BevelFrameAt(state, iu::cpu::Level::kAVX2);
}
BENCHMARK(BM_BevelFrame_Scalar)->Arg(256)->Arg(1024)->Arg(3840)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BevelFrame_Vector)->Arg(256)->Arg(1024)->Arg(3840)->Unit(benchmark::kMicrosecond);

#if !defined(_WIN32)

// libyuv's blur with the cumulative-sum table its header asks for, made and
// released in every iteration as our scratch is.
void BM_LibyuvARGBBlur(benchmark::State& state) {
  Frame &s = Source(), &d = Destination();
  const int radius = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::unique_ptr<std::int32_t[]> cumsum(new std::int32_t[std::size_t{kWidth} * (kHeight + 1) * 4]);
    benchmark::DoNotOptimize(libyuv::ARGBBlur(s.pixels.data(), kWidth * 4, d.pixels.data(), kWidth * 4, cumsum.get(),
                                              kWidth * 4, kWidth, kHeight, radius));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LibyuvARGBBlur)->Arg(1)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_PixmanOver(benchmark::State& state) {
  Frame &s = Source(), &d = Destination();
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight,
                                                 reinterpret_cast<std::uint32_t*>(s.pixels.data()), kWidth * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight,
                                                 reinterpret_cast<std::uint32_t*>(d.pixels.data()), kWidth * 4);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
}
BENCHMARK(BM_PixmanOver)->Unit(benchmark::kMicrosecond);

#endif

}  // namespace
