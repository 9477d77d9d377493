// Scaling speed: our point and bilinear primitives against libyuv's ARGBScale
// and pixman's scaled composite, on 1920x1080 -> 1280x720 and 640x360 ->
// 1920x1080 frames, small rows, and 3840x2160 <-> 1920x1080 frames larger
// than the last-level cache, with a memcpy of one 1920x1080 frame as the
// yardstick.
// Run all in one process (--benchmark_repetitions=N) and compare medians.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "base/cpu.h"
#include "frames.h"
#include "scale/bilinear_scale.h"
#include "scale/point_scale.h"
#include "support/levels.h"

#if !defined(_WIN32)
#include <libyuv.h>
#include <pixman.h>
#endif

namespace {

using iu_bench::Content;
using iu_bench::Frame;

// Source and destination sizes per case (Arg): 0 down, 1 up, 2 and 3 small
// rows, 4 down and 5 up with frames of 33 MB; the bilinear copies also 6 up
// 3x within the caches (256 x 256) and 7 up 2x from a 1024 x 1024 source to
// a destination of the last-level cache's size.
struct Sizes {
  // The source comes first and the destination second, and the table below fills the fields in
  // this order: {1920, 1080, 1280, 720} shrinks a 1920 x 1080 frame to 1280 x 720.
  int sw, sh, dw, dh;
};
// The position of an entry is its Arg, so new sizes belong at the end: moving an entry changes
// what the existing registrations measure. Args 0 and 3 shrink by 1.5, 1, 2 and 6 enlarge by 3, 4
// halves, and 5 and 7 double.
constexpr Sizes kSizes[] = {{1920, 1080, 1280, 720}, {640, 360, 1920, 1080},   {320, 18, 960, 54},
                            {480, 27, 320, 18},      {3840, 2160, 1920, 1080}, {1920, 1080, 3840, 2160},
                            {256, 256, 768, 768},    {1024, 1024, 2048, 2048}};

// Times scale(src, dst) on one pair of frames that every iteration reuses, so caches are warm as
// far as the frames fit in them. `content` sets the source alone; the destination starts as opaque
// noise, and a composite then blends over the result of its previous iteration.
template <class F>
void Run(benchmark::State& state, Content content, F scale) {
  // The Arg is used as an index without a range check, so a registration must stay within 0 ... 7.
  const Sizes s = kSizes[state.range(0)];
  // Filling both frames with noise happens before the loop, so neither the random generator nor
  // the first touch of the memory is timed.
  Frame src(s.sw, s.sh, content), dst(s.dw, s.dh, Content::kOpaque);
  for (auto _ : state) {
    scale(src, dst);
    // Lets the destination escape, so that the compiler has to keep the writes although nothing
    // reads the pixels.
    benchmark::DoNotOptimize(dst.pixels.data());
  }
  // The rate counts destination bytes, whatever the source size: 1280 * 720 * 4 = 3,686,400 per
  // iteration for Arg 0. The product is formed in 64 bits because at 33,177,600 bytes (Arg 5) 65
  // iterations already pass the 32-bit signed range.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * s.dw * s.dh * 4);
}

// Has its own loop because kSizes holds no 1:1 entry. It counts destination bytes as Run does, so
// its rate can be set directly beside the scaling rates.
void BM_Memcpy1080p(benchmark::State& state) {
  Frame src(1920, 1080, Content::kOpaque), dst(1920, 1080, Content::kOpaque);
  for (auto _ : state) {
    // pixels.size() counts 32-bit pixels, hence the factor 4: 8,294,400 bytes.
    std::memcpy(dst.bytes(), src.bytes(), src.pixels.size() * 4);
    benchmark::DoNotOptimize(dst.pixels.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1920 * 1080 * 4);
}
BENCHMARK(BM_Memcpy1080p);

void BM_PointScaleCopyRect32(benchmark::State& state) {
  Run(state, Content::kOpaque, [](Frame& s, Frame& d) {
    // Both rectangles cover their whole frames, so the frame sizes alone give the scale factor.
    // The destination arguments precede the source ones.
    iu::PointScaleCopyRect32(d.bytes(), &d.header, 0, 0, d.width(), d.height(), s.bytes(), &s.header, 0, 0, s.width(),
                             s.height());
  });
}
BENCHMARK(BM_PointScaleCopyRect32)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5);

// The source is opaque, so this row shows the composite where every source alpha is 255; partly
// transparent sources are not measured here.
void BM_PointScaleCompositeRect32(benchmark::State& state) {
  Run(state, Content::kOpaque, [](Frame& s, Frame& d) {
    iu::PointScaleCompositeRect(d.bytes(), &d.header, 0, 0, d.width(), d.height(), s.bytes(), &s.header, 0, 0,
                                s.width(), s.height());
  });
}
BENCHMARK(BM_PointScaleCompositeRect32)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5);

void BM_BilinearScaleCompositeRect32(benchmark::State& state) {
  Run(state, Content::kOpaque, [](Frame& s, Frame& d) {
    iu::BilinearScaleCompositeRect(d.bytes(), &d.header, 0, 0, d.width(), d.height(), s.bytes(), &s.header, 0, 0,
                                   s.width(), s.height());
  });
}
BENCHMARK(BM_BilinearScaleCompositeRect32)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5);

void BM_BilinearScaleCopyRect32(benchmark::State& state) {
  Run(state, Content::kOpaque, [](Frame& s, Frame& d) {
    iu::BilinearScaleCopyRect32(d.bytes(), &d.header, 0, 0, d.width(), d.height(), s.bytes(), &s.header, 0, 0,
                                s.width(), s.height());
  });
}
// Args 6 and 7 are registered for the bilinear copies and libyuv's bilinear filter, so those
// enlargements have no pixman or SSE2 row to compare with.
BENCHMARK(BM_BilinearScaleCopyRect32)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Arg(7);

void BM_BilinearKeyedScaleCopyRect32(benchmark::State& state) {
  Run(state, Content::kOpaque, [](Frame& s, Frame& d) {
    // The last two arguments are the keys. A random 24-bit colour equals a given one about once in
    // 16.7 million pixels, so the noise seldom contains a key.
    iu::BilinearKeyedScaleCopyRect32(d.bytes(), &d.header, 0, 0, d.width(), d.height(), s.bytes(), &s.header, 0, 0,
                                     s.width(), s.height(), 0x00FF00FF, 0x0000FF00);
  });
}
BENCHMARK(BM_BilinearKeyedScaleCopyRect32)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Arg(7);

// The same two copies on a sprite: every block of samples then has
// transparent ones to substitute.
void BM_BilinearScaleCopyRect32_Sprite(benchmark::State& state) {
  // In a sprite a quarter of the pixels have alpha 0 but keep their random colour bits. Among 16
  // samples at least one is transparent in about 99 % of cases (1 - 0.75^16).
  Run(state, Content::kSprite, [](Frame& s, Frame& d) {
    iu::BilinearScaleCopyRect32(d.bytes(), &d.header, 0, 0, d.width(), d.height(), s.bytes(), &s.header, 0, 0,
                                s.width(), s.height());
  });
}
BENCHMARK(BM_BilinearScaleCopyRect32_Sprite)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Arg(7);

void BM_BilinearKeyedScaleCopyRect32_Sprite(benchmark::State& state) {
  Run(state, Content::kSprite, [](Frame& s, Frame& d) {
    iu::BilinearKeyedScaleCopyRect32(d.bytes(), &d.header, 0, 0, d.width(), d.height(), s.bytes(), &s.header, 0, 0,
                                     s.width(), s.height(), 0x00FF00FF, 0x0000FF00);
  });
}
BENCHMARK(BM_BilinearKeyedScaleCopyRect32_Sprite)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Arg(7);

// Random alpha: most blocks of samples have no transparent one, a few do.
void BM_BilinearScaleCopyRect32_RandomAlpha(benchmark::State& state) {
  // With one transparent pixel in 256, a group of 16 samples holds one in about 6 % of cases.
  Run(state, Content::kRandomAlpha, [](Frame& s, Frame& d) {
    iu::BilinearScaleCopyRect32(d.bytes(), &d.header, 0, 0, d.width(), d.height(), s.bytes(), &s.header, 0, 0,
                                s.width(), s.height());
  });
}
BENCHMARK(BM_BilinearScaleCopyRect32_RandomAlpha)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Arg(7);

void BM_BilinearKeyedScaleCopyRect32_RandomAlpha(benchmark::State& state) {
  Run(state, Content::kRandomAlpha, [](Frame& s, Frame& d) {
    iu::BilinearKeyedScaleCopyRect32(d.bytes(), &d.header, 0, 0, d.width(), d.height(), s.bytes(), &s.header, 0, 0,
                                     s.width(), s.height(), 0x00FF00FF, 0x0000FF00);
  });
}
BENCHMARK(BM_BilinearKeyedScaleCopyRect32_RandomAlpha)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Arg(7);

#if defined(IU_SIMD_AVX2)
// The SSE2 rows (those of the 32-bit DLL) on this machine.
using iu::bench::AtSSE2;
// Passes the whole benchmark function, so the same sizes, frames and loop run under the lower
// level, and the row differs from its namesake in nothing else.
void BM_PointScaleCopyRect32_SSE2(benchmark::State& state) {
  AtSSE2(state, BM_PointScaleCopyRect32);
}
void BM_BilinearScaleCompositeRect32_SSE2(benchmark::State& state) {
  AtSSE2(state, BM_BilinearScaleCompositeRect32);
}
void BM_BilinearScaleCopyRect32_SSE2(benchmark::State& state) {
  AtSSE2(state, BM_BilinearScaleCopyRect32);
}
void BM_BilinearKeyedScaleCopyRect32_SSE2(benchmark::State& state) {
  AtSSE2(state, BM_BilinearKeyedScaleCopyRect32);
}
BENCHMARK(BM_PointScaleCopyRect32_SSE2)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5);
BENCHMARK(BM_BilinearScaleCompositeRect32_SSE2)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5);
BENCHMARK(BM_BilinearScaleCopyRect32_SSE2)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5);
void BM_BilinearScaleCopyRect32_RandomAlpha_SSE2(benchmark::State& state) {
  AtSSE2(state, BM_BilinearScaleCopyRect32_RandomAlpha);
}
BENCHMARK(BM_BilinearKeyedScaleCopyRect32_SSE2)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5);
BENCHMARK(BM_BilinearScaleCopyRect32_RandomAlpha_SSE2)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5);
#endif

#if !defined(_WIN32)
void LibyuvScale(benchmark::State& state, libyuv::FilterMode filter) {
  Run(state, Content::kOpaque, [filter](Frame& s, Frame& d) {
    // Strides are in bytes. Both frames are bottom-up and both heights positive, so libyuv sees
    // two upside-down pictures and does no flipping.
    libyuv::ARGBScale(s.bytes(), s.width() * 4, s.width(), s.height(), d.bytes(), d.width() * 4, d.width(), d.height(),
                      filter);
  });
}
void BM_LibyuvARGBScale_None(benchmark::State& state) {
  LibyuvScale(state, libyuv::kFilterNone);
}
void BM_LibyuvARGBScale_Bilinear(benchmark::State& state) {
  LibyuvScale(state, libyuv::kFilterBilinear);
}
BENCHMARK(BM_LibyuvARGBScale_None)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5);
BENCHMARK(BM_LibyuvARGBScale_Bilinear)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Arg(7);

void PixmanScale(benchmark::State& state, pixman_filter_t filter) {
  Run(state, Content::kOpaque, [filter](Frame& s, Frame& d) {
    // The images wrap the frames' own pixels without copying them. They are created and released
    // within the timed call, so this set-up counts towards pixman's time.
    pixman_image_t* source =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, s.width(), s.height(), s.pixels.data(), s.width() * 4);
    pixman_image_t* target =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, d.width(), d.height(), d.pixels.data(), d.width() * 4);
    pixman_transform_t transform;
    // Pixman's transform leads from destination to source coordinates, so the factor is source /
    // destination in 16.16 fixed point: 1920 / 1280 gives 1.5, and 640 / 1920 gives 21845 / 65536.
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(static_cast<double>(s.width()) / d.width()),
                                pixman_double_to_fixed(static_cast<double>(s.height()) / d.height()));
    pixman_image_set_transform(source, &transform);
    pixman_image_set_filter(source, filter, nullptr, 0);
    // Samples beyond the border repeat the edge pixel. Without this they would be transparent
    // black, which the bilinear filter would mix into the edges.
    pixman_image_set_repeat(source, PIXMAN_REPEAT_PAD);
    // SRC without a mask replaces the destination, as the copies do, instead of blending over it.
    pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, 0, 0, 0, 0, 0, 0, d.width(), d.height());
    // Frees the image descriptors; the pixels remain with the frames.
    pixman_image_unref(source);
    pixman_image_unref(target);
  });
}
void BM_PixmanScale_Nearest(benchmark::State& state) {
  PixmanScale(state, PIXMAN_FILTER_NEAREST);
}
void BM_PixmanScale_Bilinear(benchmark::State& state) {
  PixmanScale(state, PIXMAN_FILTER_BILINEAR);
}
BENCHMARK(BM_PixmanScale_Nearest)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5);
BENCHMARK(BM_PixmanScale_Bilinear)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5);
#endif

}  // namespace
