// Every kernel family's table, entry by entry: at each runnable level every
// entry gives the bytes of the scalar table's entry, on random inputs rich in
// the values the kernels branch on, for widths 1 ... 67 (every leftover count)
// and starts misaligned by bytes or by a pixel. Buffers end right after the
// data, so an over-read shows under AddressSanitizer; the padding before a
// misaligned start is compared too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "alpha/alpha_channel_p.h"
#include "alpha/bounds_p.h"
#include "composite/alpha_composite_p.h"
#include "composite/copy_rect_p.h"
#include "composite/keyed_p.h"
#include "cpu_levels.h"
#include "dib/pixel.h"
#include "effects/blur_p.h"
#include "effects/fill_p.h"
#include "effects/image_effects_p.h"
#include "effects/over_p.h"
#include "kernel_inputs.h"
#include "scale/scale_kernels_p.h"
#include "scale/step_table.h"
#include "warp/warp_projective_span_p.h"
#include "warp/warp_span_p.h"

namespace iu {
namespace {

constexpr std::uint32_t kKeyWord = 0x00996633;

using scale::BilinearColumns;
using scale::BilinearPlan;
using scale::PointSpanKernels;
using scale::PointSpanKernelsFor;
using scale::ScaleKernelsFor;

using Bytes = std::vector<std::uint8_t>;

// One run of an entry: the seed of its inputs, the pixel count, and how far
// (in bytes, 0 ... 4) its first buffer starts past an aligned address.
struct Case {
  std::uint32_t seed;
  int width;
  int offset;
};

// Runs the entry of the table for `level` on the inputs of `c` and returns
// every byte it may have written (and, for the searches, what it returned).
using Run = Bytes (*)(cpu::Level level, const Case& c);

struct Entry {
  const char* name;
  Run run;
};

// `pixels` random pixels of `bytes` bytes after `offset` zero bytes; alphas
// come in runs of clear and opaque pixels for odd seeds.
Bytes Pixels(std::mt19937& rng, int pixels, int bytes, int offset, bool alphaRuns = false) {
  Bytes v = test::RandomPixels(rng, static_cast<std::size_t>(pixels), bytes, kKeyWord);
  if (alphaRuns && bytes == 4) test::AlphaRuns(rng, v);
  v.insert(v.begin(), static_cast<std::size_t>(offset), 0);
  return v;
}

Bytes Join(std::initializer_list<const Bytes*> parts) {
  Bytes out;
  for (const Bytes* p : parts) out.insert(out.end(), p->begin(), p->end());
  return out;
}

// ---- compositing ----------------------------------------------------------

template <auto kEntry, int kSrcBytes, int kDstBytes>
Bytes AlphaComposite(cpu::Level level, const Case& c) {
  std::mt19937 rng(c.seed);
  const int dstOffset = (c.offset & 1) * kDstBytes;
  const Bytes src = Pixels(rng, c.width, kSrcBytes, c.offset, c.seed & 1);
  Bytes dst = Pixels(rng, c.width, kDstBytes, dstOffset);
  (AlphaCompositeKernelsFor(level).*kEntry)(src.data() + c.offset, dst.data() + dstOffset, c.width);
  return dst;
}

template <CopyRowFn CopyKernels::*kCopy>
Bytes Copy(cpu::Level level, const Case& c) {
  std::mt19937 rng(c.seed);
  const int dstOffset = (c.offset + 1) % 5;
  const Bytes src = Pixels(rng, c.width, 4, c.offset);
  Bytes dst = Pixels(rng, c.width, 4, dstOffset);
  (CopyKernelsFor(level).*kCopy)(src.data() + c.offset, dst.data() + dstOffset, c.width);
  return dst;
}

// Keyed entries run as masked ones with the source as the mask.
template <auto kEntry, bool kMasked, bool kBlend>
Bytes Keyed(cpu::Level level, const Case& c) {
  std::mt19937 rng(c.seed);
  const int dstOffset = (c.offset & 1) * 4;
  const Bytes src = Pixels(rng, c.width, 4, c.offset, c.seed & 1);
  const Bytes mask = Pixels(rng, c.width, 4, c.offset);
  Bytes dst = Pixels(rng, c.width, 4, dstOffset);
  const std::uint8_t alpha = test::kEdgeAlphas[c.seed % 8];
  const std::uint8_t *s = src.data() + c.offset, *m = mask.data() + c.offset;
  std::uint8_t* d = dst.data() + dstOffset;
  const auto fn = KeyedKernelsFor(level).*kEntry;
  if constexpr (kMasked && kBlend)
    fn(s, d, c.width, m, kKeyWord, alpha);
  else if constexpr (kMasked)
    fn(s, d, c.width, m, kKeyWord);
  else if constexpr (kBlend)
    fn(s, d, c.width, kKeyWord, alpha);
  else
    fn(s, d, c.width, kKeyWord);
  return dst;
}

// ---- alpha ------------------------------------------------------------------

Bytes SetAlpha(cpu::Level level, const Case& c) {
  std::mt19937 rng(c.seed);
  Bytes row = Pixels(rng, c.width, 4, c.offset);
  AlphaChannelKernelsFor(level).setAlpha(row.data() + c.offset, c.width, test::kEdgeAlphas[c.seed % 8]);
  return row;
}

Bytes InvertAlpha(cpu::Level level, const Case& c) {
  std::mt19937 rng(c.seed);
  Bytes row = Pixels(rng, c.width, 4, c.offset);
  AlphaChannelKernelsFor(level).invertAlpha(row.data() + c.offset, c.width);
  return row;
}

// Rows that mostly fail every test (key colour, alpha 0), with 0, 1, 2, 5 or
// `width` random pixels that may pass, under five alpha ranges.
template <auto kTest, auto kEnd>
Bytes Find(cpu::Level level, const Case& c) {
  std::mt19937 rng(c.seed);
  Bytes row(static_cast<std::size_t>(c.offset + c.width * 4));
  for (int i = 0; i < c.width; ++i) std::memcpy(&row[static_cast<std::size_t>(c.offset + i * 4)], &kKeyWord, 4);
  const int counts[] = {0, 1, 2, 5, c.width};
  std::uniform_int_distribution<int> at(0, c.width - 1), byte(0, 255);
  for (int n = counts[c.seed % 5]; n > 0; --n) {
    std::uint8_t* p = &row[static_cast<std::size_t>(c.offset + at(rng) * 4)];
    p[byte(rng) % 3] = static_cast<std::uint8_t>(byte(rng));
    p[3] = test::kEdgeAlphas[byte(rng) % 8];
  }
  const PixelTest tests[] = {
      {kKeyWord, 1, 255}, {kKeyWord, 0, 0}, {kKeyWord, 128, 200}, {kKeyWord, 255, 255}, {kKeyWord, 0, 127}};
  Bytes found;
  for (const PixelTest& t : tests) {
    const int index = (BoundsKernelsFor(level).*kTest.*kEnd)(row.data() + c.offset, c.width, t);
    found.insert(found.end(), reinterpret_cast<const std::uint8_t*>(&index),
                 reinterpret_cast<const std::uint8_t*>(&index) + sizeof index);
  }
  return found;
}

// ---- effects ------------------------------------------------------------------

template <FillRow32Fn FillKernels::*kFill>
Bytes Fill(cpu::Level level, const Case& c) {
  std::mt19937 rng(c.seed);
  Bytes dst = Pixels(rng, c.width, 4, c.offset);
  (FillKernelsFor(level).*kFill)(dst.data() + c.offset, c.width, static_cast<std::uint32_t>(rng()));
  return dst;
}

Bytes FillShape(cpu::Level level, const Case& c) {
  std::mt19937 rng(c.seed);
  const Bytes src = Pixels(rng, c.width, 4, c.offset);
  Bytes dst = Pixels(rng, c.width, 4, c.offset);
  const int low = static_cast<int>(rng() % 256), high = low + static_cast<int>(rng() % (256 - low));
  FillKernelsFor(level).fillShape32(src.data() + c.offset, dst.data() + c.offset, c.width,
                                    static_cast<std::uint32_t>(rng()), kKeyWord, low, high);
  return dst;
}

// Both alphas in runs of clear and opaque pixels for odd seeds, so that the
// shortcuts for uniform blocks start and end at every position.
Bytes Over(cpu::Level level, const Case& c) {
  std::mt19937 rng(c.seed);
  const int dstOffset = (c.offset & 1) * 4;
  const Bytes src = Pixels(rng, c.width, 4, c.offset, c.seed & 1);
  Bytes dst = Pixels(rng, c.width, 4, dstOffset, c.seed & 1);
  OverKernelsFor(level).over32(src.data() + c.offset, dst.data() + dstOffset, c.width);
  return dst;
}

// The blur kernels read 32-bit prefixes: those start a pixel late for odd
// offsets, the byte rows `offset` bytes late.
struct BlurInputs {
  std::vector<std::uint32_t> prefix;  // of a three-row window, (width + 2) pixels
  std::vector<std::int32_t> lo, hi;
  std::vector<std::uint32_t> colCount;
  std::vector<double> colWeight;
};

BlurInputs MakeBlurInputs(std::mt19937& rng, int width) {
  BlurInputs in;
  in.prefix.assign(static_cast<std::size_t>(width + 2) * 4, 0);
  Bytes rows(static_cast<std::size_t>(width) * 4), none(rows.size(), 0);
  for (int k = 0; k < 3; ++k) {
    for (auto& b : rows) b = static_cast<std::uint8_t>(rng());
    SlidePrefix32_Scalar(rows.data(), none.data(), in.prefix.data(), width);
  }
  for (int i = 0; i < width; ++i) {
    const auto lo = static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(width));
    const auto hi = lo + 1 + static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(width - lo));
    in.lo.push_back(lo), in.hi.push_back(hi);
    in.colCount.push_back(static_cast<std::uint32_t>(hi - lo));
    in.colWeight.push_back(1.0 / (hi - lo));
  }
  return in;
}

Bytes SlidePrefix(cpu::Level level, const Case& c) {
  std::mt19937 rng(c.seed);
  const Bytes add = Pixels(rng, c.width, 4, c.offset), sub = Pixels(rng, c.width, 4, c.offset);
  // Prefixes of earlier rows (any values: the arithmetic wraps); the slot
  // past the row shows a write beyond it.
  std::vector<std::uint32_t> prefix(static_cast<std::size_t>(c.width + 2) * 4);
  for (auto& p : prefix) p = static_cast<std::uint32_t>(rng());
  std::fill_n(prefix.begin(), 4, 0u);
  BlurKernelsFor(level).slidePrefix(add.data() + c.offset, sub.data() + c.offset, prefix.data(), c.width);
  Bytes out(prefix.size() * 4);
  std::memcpy(out.data(), prefix.data(), out.size());
  return out;
}

Bytes BoxMeanRow(cpu::Level level, const Case& c) {
  std::mt19937 rng(c.seed);
  const BlurInputs in = MakeBlurInputs(rng, c.width);
  const BoxWindows w{in.lo.data(), in.hi.data(), in.colCount.data(), in.colWeight.data(), 3, 1.0 / 3};
  const int dstOffset = (c.offset & 1) * 4;
  Bytes dst(static_cast<std::size_t>(dstOffset + c.width * 4), 9);
  BlurKernelsFor(level).mean(in.prefix.data(), dst.data() + dstOffset, c.width, w);
  return dst;
}

Bytes BoxMeanRun(cpu::Level level, const Case& c) {
  std::mt19937 rng(c.seed);
  const BlurInputs in = MakeBlurInputs(rng, c.width);
  const int window = 1 + static_cast<int>(rng() % static_cast<std::uint32_t>(c.width)), runs = c.width + 1 - window;
  const std::uint32_t n = static_cast<std::uint32_t>(window) * 3;
  const int dstOffset = (c.offset & 1) * 4;
  Bytes dst(static_cast<std::size_t>(dstOffset + runs * 4), 9);
  BlurKernelsFor(level).run(in.prefix.data(), dst.data() + dstOffset, runs, window, n, RunWeight(n));
  return dst;
}

// ---- image effects ------------------------------------------------------------------

// Deltas that saturate most bytes, a few, or none, past +-255 included.
constexpr int kBevelDeltas[] = {-256, -255, -130, -1, 0, 1, 77, 256};

template <int kBytes>
Bytes AddDeltaRow(cpu::Level level, const Case& c) {
  std::mt19937 rng(c.seed);
  Bytes row = Pixels(rng, c.width, kBytes, c.offset);
  const EffectKernels& k = EffectKernelsFor(level);
  (kBytes == 4 ? k.addDeltaRow32 : k.addDeltaRow24)(row.data() + c.offset, c.width, kBevelDeltas[c.seed % 8]);
  return row;
}

// Pixels a few bytes apart, the gaps between them compared too; odd seeds
// walk the column upwards from the buffer's last pixel.
template <int kBytes>
Bytes AddDeltaColumn(cpu::Level level, const Case& c) {
  std::mt19937 rng(c.seed);
  const int stride = kBytes + 1 + c.offset;
  Bytes column = Pixels(rng, c.width * stride / kBytes + 1, kBytes, 0);
  column.resize(static_cast<std::size_t>(c.width - 1) * stride + kBytes);
  const bool up = c.seed & 1;
  std::uint8_t* first = column.data() + (up ? static_cast<std::ptrdiff_t>(c.width - 1) * stride : 0);
  const EffectKernels& k = EffectKernelsFor(level);
  (kBytes == 4 ? k.addDeltaColumn32 : k.addDeltaColumn24)(first, c.width, up ? -stride : stride,
                                                          kBevelDeltas[c.seed % 8]);
  return column;
}

// The source holds the key colour at several alphas; the canvas starts
// with random bytes, all of which must be overwritten.
Bytes ShapeCanvas(cpu::Level level, const Case& c) {
  std::mt19937 rng(c.seed);
  const Bytes src = Pixels(rng, c.width, 4, c.offset);
  const int dstOffset = (c.offset & 1) * 4;
  Bytes dst = Pixels(rng, c.width, 4, dstOffset);
  EffectKernelsFor(level).shapeCanvas32(src.data() + c.offset, dst.data() + dstOffset, c.width,
                                        static_cast<std::uint32_t>(rng()), kKeyWord);
  return dst;
}

// ---- scaling ------------------------------------------------------------------

// `width` destination columns of a random source width (enlarging and
// shrinking alike).
struct Columns {
  explicit Columns(std::mt19937& rng, int width)
      : sw(std::uniform_int_distribution<int>(1, 300)(rng)), table(BuildScaleStepTableRange(sw, width, 0, width)) {}
  ~Columns() { FreeScaleStepTable(table); }
  Columns(const Columns&) = delete;
  Columns& operator=(const Columns&) = delete;
  int sw;
  ScaleStepTable* table;
};

template <auto kEntry>
Bytes PointRow(cpu::Level level, const Case& c) {
  std::mt19937 rng(c.seed);
  const Columns cols(rng, c.width);
  const int srcOffset = (c.offset & 1) * 4;
  const Bytes src = Pixels(rng, cols.sw, 4, srcOffset, c.seed & 1);
  Bytes dst = Pixels(rng, c.width, 4, c.offset);
  (ScaleKernelsFor(level).*kEntry)(src.data() + srcOffset, dst.data() + c.offset, c.width, cols.table->positions);
  return dst;
}

// A source of exactly the pixels the span row may read (doubled: every
// other destination pixel's; halved: every second pixel up to the last
// destination pixel's).
template <auto kEntry>
Bytes PointSpan(cpu::Level level, const Case& c) {
  std::mt19937 rng(c.seed);
  const int reads = kEntry == &PointSpanKernels::doubled ? (c.width + 1) / 2 : 2 * c.width - 1;  // halved forms
  const int srcOffset = (c.offset + 1) % 5;
  const Bytes src = Pixels(rng, reads, 4, srcOffset);
  Bytes dst = Pixels(rng, c.width, 4, c.offset);
  (PointSpanKernelsFor(level).*kEntry)(src.data() + srcOffset, dst.data() + c.offset, c.width);
  return dst;
}

// The doubled row written into one destination row (seeds divisible by
// three) or two, the second on the first's 32-byte alignment or off it.
Bytes PointSpanRows(cpu::Level level, const Case& c) {
  std::mt19937 rng(c.seed);
  const int srcOffset = (c.offset + 1) % 5;
  const Bytes src = Pixels(rng, (c.width + 1) / 2, 4, srcOffset);
  const int rowBytes = 4 * c.width;
  const int gap = c.seed % 3 == 1 ? (32 - rowBytes % 32) % 32 : 4;
  Bytes dst = Pixels(rng, 2 * c.width + gap / 4, 4, c.offset);
  std::uint8_t* d = dst.data() + c.offset;
  PointSpanKernelsFor(level).doubledStream(src.data() + srcOffset, d, c.seed % 3 == 0 ? nullptr : d + rowBytes + gap,
                                           c.width);
  return dst;
}

// Two source rows (often the same, as at the clamped last row) through a
// plan of their own; keyed for seeds divisible by three.
template <auto kEntry, BilinearPlan::Kind kKind>
Bytes BilinearRow(cpu::Level level, const Case& c) {
  std::mt19937 rng(c.seed);
  const Columns cols(rng, c.width);
  const int srcOffset = (c.offset & 1) * 4;
  const Bytes top = Pixels(rng, cols.sw, 4, srcOffset, c.seed & 1), bottom = Pixels(rng, cols.sw, 4, srcOffset);
  Bytes dst = Pixels(rng, c.width, 4, c.offset);
  BilinearColumns columns;
  columns.count = c.width, columns.x0 = cols.table->positions, columns.fx = cols.table->fractions;
  columns.lastX = cols.sw - 1;
  columns.keyed = kKind == BilinearPlan::Kind::kTransparent && c.seed % 3 == 0;
  columns.key1 = kKeyWord, columns.key2 = 0x00FF00FF;
  BilinearPlan plan;
  EXPECT_TRUE(plan.Build(kKind, &columns));
  const std::uint8_t* t = top.data() + srcOffset;
  const std::uint8_t* b = c.seed % 5 == 0 ? t : bottom.data() + srcOffset;
  (ScaleKernelsFor(level).*kEntry)(t, b, dst.data() + c.offset, c.width, static_cast<int>(rng() & 255), columns);
  return dst;
}

// ---- warping --------------------------------------------------------------------

// A group of four spans of about `width` pixels (some fewer) inside a random
// source where a fifth of the pixels are transparent and a fifth the key.
template <auto kEntry>
Bytes WarpGroup(cpu::Level level, const Case& c) {
  std::mt19937 rng(c.seed);
  auto integer = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  const int w = integer(1, 40), h = integer(1, 40);
  Bytes src = Pixels(rng, w * h, 4, 0);
  for (int i = 0; i < w * h; ++i) {
    std::uint8_t* p = &src[static_cast<std::size_t>(i) * 4];
    if (i % 5 == 0) p[3] = 0;
    if (i % 5 == 1) Store32(p, (Load32(p) & 0xFF000000u) | 0x00FF00FFu);
  }
  const warp::SourceShape shape = warp::MakeSourceShape(w, h, 0x00FF00FF, 0);
  warp::SpanGroup g;
  g.size = warp::SpanGroup::kMax;
  g.du = real(-2, 2), g.dv = real(-2, 2);
  Bytes dst[warp::SpanGroup::kMax];
  for (int i = 0; i < g.size; ++i) {
    g.count[i] = std::max(0, c.width - integer(0, 1) * integer(0, 3));
    g.u[i] = real(-1, w), g.v[i] = real(-1, h);
    dst[i] = Bytes(static_cast<std::size_t>(c.offset + g.count[i] * 4), 7);
    g.dst[i] = dst[i].data() + c.offset;
  }
  (warp::WarpSpanKernelsFor(level).*kEntry)(src.data(), shape, g);
  return Join({&dst[0], &dst[1], &dst[2], &dst[3]});
}

// One perspective span of `width` pixels over the same kind of source: 1/w
// positive and changing along the span, positions starting inside or just
// beyond the source.
template <auto kEntry>
Bytes PerspectiveSpan(cpu::Level level, const Case& c) {
  std::mt19937 rng(c.seed);
  auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  const int w = std::uniform_int_distribution<int>(1, 40)(rng), h = std::uniform_int_distribution<int>(1, 40)(rng);
  Bytes src = Pixels(rng, w * h, 4, 0);
  for (int i = 0; i < w * h; ++i) {
    std::uint8_t* p = &src[static_cast<std::size_t>(i) * 4];
    if (i % 5 == 0) p[3] = 0;
    if (i % 5 == 1) Store32(p, (Load32(p) & 0xFF000000u) | 0x00FF00FFu);
  }
  const warp::SourceShape shape = warp::MakeSourceShape(w, h, 0x00FF00FF, 0);
  warp::PerspectiveSteps s;
  s.q = real(0.5, 2), s.dq = real(-0.005, 0.005);
  s.uq = real(-1, w) * s.q, s.vq = real(-1, h) * s.q;
  s.duq = real(-2, 2) * s.q, s.dvq = real(-2, 2) * s.q;
  Bytes dst(static_cast<std::size_t>(c.offset + c.width * 4), 7);
  (warp::PerspectiveSpanKernelsFor(level).*kEntry)(src.data(), dst.data() + c.offset, c.width, shape, s);
  return dst;
}

// ---- the tables ------------------------------------------------------------------

using scale::ScaleKernels;
using warp::WarpSpanKernels;

const Entry kEntries[] = {
    {"AlphaComposite.blend32to32", AlphaComposite<&AlphaCompositeKernels::blend32to32, 4, 4>},
    {"AlphaComposite.blend32to24", AlphaComposite<&AlphaCompositeKernels::blend32to24, 4, 3>},
    {"AlphaComposite.copy24to32", AlphaComposite<&AlphaCompositeKernels::copy24to32, 3, 4>},
    {"Copy.copy32", Copy<&CopyKernels::copy32>},
    {"Copy.copy32Large", Copy<&CopyKernels::copy32Large>},
    {"Copy.copy32Huge", Copy<&CopyKernels::copy32Huge>},
    {"Keyed.keyedBlend32to32", Keyed<&KeyedKernels::keyedBlend32to32, false, true>},
    {"Keyed.maskedBlend32to32", Keyed<&KeyedKernels::maskedBlend32to32, true, true>},
    {"Keyed.keyedCopy32", Keyed<&KeyedKernels::keyedCopy32, false, false>},
    {"Keyed.maskedCopy32", Keyed<&KeyedKernels::maskedCopy32, true, false>},
    {"AlphaChannel.setAlpha", SetAlpha},
    {"AlphaChannel.invertAlpha", InvertAlpha},
    {"Bounds.key32.first", Find<&BoundsKernels::key32, &FindKernels::first>},
    {"Bounds.key32.last", Find<&BoundsKernels::key32, &FindKernels::last>},
    {"Bounds.alpha32.first", Find<&BoundsKernels::alpha32, &FindKernels::first>},
    {"Bounds.alpha32.last", Find<&BoundsKernels::alpha32, &FindKernels::last>},
    {"Bounds.content32.first", Find<&BoundsKernels::content32, &FindKernels::first>},
    {"Bounds.content32.last", Find<&BoundsKernels::content32, &FindKernels::last>},
    {"Fill.fill32", Fill<&FillKernels::fill32>},
    {"Fill.fill32Large", Fill<&FillKernels::fill32Large>},
    {"Fill.fillShape32", FillShape},
    {"Over.over32", Over},
    {"Blur.slidePrefix", SlidePrefix},
    {"Blur.mean", BoxMeanRow},
    {"Blur.run", BoxMeanRun},
    {"Effect.addDeltaRow32", AddDeltaRow<4>},
    {"Effect.addDeltaRow24", AddDeltaRow<3>},
    {"Effect.addDeltaColumn32", AddDeltaColumn<4>},
    {"Effect.addDeltaColumn24", AddDeltaColumn<3>},
    {"Effect.shapeCanvas32", ShapeCanvas},
    {"Scale.pointCopy", PointRow<&ScaleKernels::pointCopy>},
    {"Scale.pointComposite", PointRow<&ScaleKernels::pointComposite>},
    {"PointSpan.doubled", PointSpan<&PointSpanKernels::doubled>},
    {"PointSpan.halved", PointSpan<&PointSpanKernels::halved>},
    {"PointSpan.halvedStream", PointSpan<&PointSpanKernels::halvedStream>},
    {"PointSpan.doubledStream", PointSpanRows},
    {"Scale.bilinearComposite", BilinearRow<&ScaleKernels::bilinearComposite, BilinearPlan::Kind::kComposite>},
    {"Scale.transparentBilinear", BilinearRow<&ScaleKernels::transparentBilinear, BilinearPlan::Kind::kTransparent>},
    {"WarpSpan.nearest", WarpGroup<&WarpSpanKernels::nearest>},
    {"WarpSpan.bilinear", WarpGroup<&WarpSpanKernels::bilinear>},
    {"WarpSpan.bilinearKeyed", WarpGroup<&WarpSpanKernels::bilinearKeyed>},
    {"PerspectiveSpan.nearest", PerspectiveSpan<&warp::PerspectiveSpanKernels::nearest>},
    {"PerspectiveSpan.bilinear", PerspectiveSpan<&warp::PerspectiveSpanKernels::bilinear>},
    {"PerspectiveSpan.bilinearKeyed", PerspectiveSpan<&warp::PerspectiveSpanKernels::bilinearKeyed>},
};

TEST(KernelTables, EveryEntryAtEveryLevelGivesTheScalarEntrysBytes) {
  const std::vector<cpu::Level> levels = test::SimdLevels();
  if (levels.empty()) GTEST_SKIP() << "no SIMD level in this build or on this CPU";
  for (const Entry& e : kEntries) {
    SCOPED_TRACE(e.name);
    for (int width = 1; width <= 67; ++width) {
      for (int offset = 0; offset < 5; ++offset) {
        for (std::uint32_t trial = 0; trial < 3; ++trial) {
          const Case c{static_cast<std::uint32_t>(width * 97 + offset * 7) + trial, width, offset};
          const Bytes reference = e.run(cpu::Level::kScalar, c);
          for (cpu::Level level : levels)
            ASSERT_EQ(e.run(level, c), reference)
                << test::LevelName(level) << ", width " << width << ", offset " << offset << ", seed " << c.seed;
        }
      }
    }
  }
}

}  // namespace
}  // namespace iu
