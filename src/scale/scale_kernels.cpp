// Scalar reference rows, the pass-level helpers the SIMD rows share, the
// two-pass plan and the kernel table.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "dib/pixel.h"
#include "scale/scale_kernels_p.h"
#include "scale/step_table.h"
#include "scale/transparent_bilinear.h"

namespace iu::scale {
namespace {

// Extra pixels after each first-pass array: the SIMD horizontal passes load
// whole vectors from any item.
constexpr std::size_t kSlack = 16;

// The four samples at columns x0 and x1 of two rows, with their
// transparency (alpha 0, or a key colour when c.keyed).
QuadSamples QuadAt(const std::uint8_t* top, const std::uint8_t* bottom, std::ptrdiff_t x0, std::ptrdiff_t x1,
                   const BilinearColumns& c) {
  QuadSamples q{Load32(top + 4 * x0),
                Load32(top + 4 * x1),
                Load32(bottom + 4 * x0),
                Load32(bottom + 4 * x1),
                false,
                false,
                false,
                false};
  auto transparent = [&c](std::uint32_t p) {
    return c.keyed ? IsTransparentKeyed(p, c.key1, c.key2) : IsTransparent(p);
  };
  q.t00 = transparent(q.p00), q.t01 = transparent(q.p01), q.t10 = transparent(q.p10), q.t11 = transparent(q.p11);
  return q;
}

void MarkDoubled(BilinearColumns* c);

}  // namespace

void PointRow32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count, const std::int32_t* xpos) {
  for (int j = 0; j < count; ++j) std::memcpy(dst + 4 * j, src + 4 * static_cast<std::ptrdiff_t>(xpos[j]), 4);
}

void PointCompositeRow32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count, const std::int32_t* xpos) {
  for (int j = 0; j < count; ++j) {
    const std::uint8_t* s = src + 4 * static_cast<std::ptrdiff_t>(xpos[j]);
    std::uint8_t* d = dst + 4 * j;
    const int a = AlphaWeight(s[3]);
    d[0] = BlendChannel(d[0], s[0], a);
    d[1] = BlendChannel(d[1], s[1], a);
    d[2] = BlendChannel(d[2], s[2], a);
    d[3] = 255;
  }
}

void BilinearCompositeRow32_Scalar(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                                   int fy, const BilinearColumns& c) {
  for (int j = 0; j < count; ++j) {
    const std::ptrdiff_t x0 = c.x0[j], x1 = std::min(c.x0[j] + 1, c.lastX);
    const std::uint8_t *p00 = top + 4 * x0, *p01 = top + 4 * x1, *p10 = bottom + 4 * x0, *p11 = bottom + 4 * x1;
    int s[4];
    for (int ch = 0; ch < 4; ++ch) s[ch] = Bilinear(p00[ch], p01[ch], p10[ch], p11[ch], c.fx[j], fy);
    std::uint8_t* d = dst + 4 * j;
    const int a = AlphaWeight(s[3]);
    for (int ch = 0; ch < 3; ++ch) d[ch] = BlendChannel(d[ch], s[ch], a);
    d[3] = 255;
  }
}

void HalvingRow32_Scalar(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count, int fy,
                         const BilinearColumns& c) {
  for (int j = 0; j < count; ++j) {
    const std::ptrdiff_t x = 2 * static_cast<std::ptrdiff_t>(j);
    Store32(dst + 4 * static_cast<std::ptrdiff_t>(j), TransparentBilinear(QuadAt(top, bottom, x, x + 1, c), 64, fy));
  }
}

bool HalvingCompositeRow32_Scalar(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                                  int fy) {
  bool opaque = true;
  for (int j = 0; j < count; ++j) {
    const std::uint8_t *p0 = top + 8 * static_cast<std::ptrdiff_t>(j),
                       *p1 = bottom + 8 * static_cast<std::ptrdiff_t>(j);
    int s[4];
    for (int ch = 0; ch < 4; ++ch) s[ch] = Bilinear(p0[ch], p0[4 + ch], p1[ch], p1[4 + ch], 64, fy);
    std::uint8_t* d = dst + 4 * static_cast<std::ptrdiff_t>(j);
    const int a = AlphaWeight(s[3]);
    for (int ch = 0; ch < 3; ++ch) d[ch] = BlendChannel(d[ch], s[ch], a);
    d[3] = 255;
    opaque = opaque && s[3] == 255;
  }
  return opaque;
}

void TransparentBilinearRow32_Scalar(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                                     int fy, const BilinearColumns& c) {
  for (int j = 0; j < count; ++j) {
    const std::ptrdiff_t x0 = c.x0[j], x1 = std::min(c.x0[j] + 1, c.lastX);
    Store32(dst + 4 * j, TransparentBilinear(QuadAt(top, bottom, x0, x1, c), c.fx[j], fy));
  }
}

void VerticalPass32_Scalar(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* out, int count, int fy) {
  for (std::ptrdiff_t i = 0; i < 4 * static_cast<std::ptrdiff_t>(count); ++i)
    out[i] = static_cast<std::uint8_t>(BilinearStep(top[i], bottom[i], fy));
}

void TransparentPass32_Scalar(const std::uint8_t* top, const std::uint8_t* bottom, int from, int to, int fy,
                              const BilinearColumns& c) {
  const PassForm& q = c.quads;
  for (int i = from; i < to; ++i) {
    const std::ptrdiff_t x0 = q.sparse ? c.x0[i] : q.firstX + i, x1 = std::min<std::ptrdiff_t>(x0 + 1, c.lastX);
    const QuadSamples s = QuadAt(top, bottom, x0, x1, c);
    const FilteredColumns f = TransparentBilinearColumns(s, fy);
    Store32(q.left + 4 * i, f.left);
    Store32(q.right + 4 * i, f.right);
  }
}

namespace {
// The filtered source pixel of destination pixel j of the horizontal pass.
inline void Horizontal(int j, const BilinearColumns& c, const PassForm& form, int s[4]) {
  const std::ptrdiff_t item = form.index ? form.index[j] : j;
  const std::uint8_t *l = form.left + 4 * item, *r = form.right + 4 * item;
  for (int ch = 0; ch < 4; ++ch) s[ch] = BilinearStep(l[ch], r[ch], c.fx[j]);
}
}  // namespace

void HorizontalCopy32_Scalar(std::uint8_t* dst, int from, int to, const BilinearColumns& c, const PassForm& form) {
  for (int j = from; j < to; ++j) {
    int s[4];
    Horizontal(j, c, form, s);
    for (int ch = 0; ch < 4; ++ch) dst[4 * j + ch] = static_cast<std::uint8_t>(s[ch]);
  }
}

void HorizontalComposite32_Scalar(std::uint8_t* dst, int from, int to, const BilinearColumns& c, const PassForm& form) {
  for (int j = from; j < to; ++j) {
    int s[4];
    Horizontal(j, c, form, s);
    std::uint8_t* d = dst + 4 * j;
    const int a = AlphaWeight(s[3]);
    for (int ch = 0; ch < 3; ++ch) d[ch] = BlendChannel(d[ch], s[ch], a);
    d[3] = 255;
  }
}

void GatherPlain32(const std::uint8_t* top, const std::uint8_t* bottom, const BilinearColumns& c) {
  const std::ptrdiff_t n = c.count;
  std::uint8_t* g = c.plain.gather;
  for (std::ptrdiff_t j = 0; j < n; ++j) {
    const std::ptrdiff_t x0 = c.x0[j], x1 = std::min(c.x0[j] + 1, c.lastX);
    std::memcpy(g + 4 * j, top + 4 * x0, 4);
    std::memcpy(g + 4 * (n + j), top + 4 * x1, 4);
    std::memcpy(g + 4 * (2 * n + j), bottom + 4 * x0, 4);
    std::memcpy(g + 4 * (3 * n + j), bottom + 4 * x1, 4);
  }
}

void MergeFlags32_Scalar(const std::uint8_t* p, int count, const BilinearColumns& c, RowFlags* flags) {
  for (int i = 0; i < count; ++i) {
    const std::uint32_t v = Load32(p + 4 * static_cast<std::ptrdiff_t>(i));
    flags->transparent = flags->transparent || (c.keyed ? IsTransparentKeyed(v, c.key1, c.key2) : IsTransparent(v));
    flags->opaque = flags->opaque && (v >> 24) == 255;
  }
}

bool RepeatRowOnSameTop(const std::uint8_t* top, const std::uint8_t* bottom, int fy, std::uint8_t* dst, int count,
                        bool alphaAware, RowCache* cache) {
  bool same = bottom == cache->lastRowBottom && (fy == cache->lastRowFy || top == bottom);
  if (!same && !alphaAware) {
    // The plain filter of a row that samples its top row alone.
    const bool alone = fy == 0 || top == bottom;
    const bool lastAlone = cache->lastRowFy == 0 || cache->lastRowTop == cache->lastRowBottom;
    same = alone && lastAlone;
  }
  if (!same) return false;
  std::memcpy(dst, cache->lastRow, 4 * static_cast<std::size_t>(count));
  cache->lastRow = dst;
  return true;
}

BilinearPlan::~BilinearPlan() {
  std::free(memory_);
}

namespace {

// Hands out 64-byte aligned pieces of one block of memory (itself 64-byte
// aligned); a first round with no block only adds up the size.
class Carver {
 public:
  explicit Carver(std::uint8_t* base) : base_(base) {}
  template <class T>
  T* Take(std::size_t count) {
    const std::size_t at = used_;
    used_ += (count * sizeof(T) + 63) & ~std::size_t{63};
    return base_ ? reinterpret_cast<T*>(base_ + at) : nullptr;
  }
  std::size_t used() const { return used_; }

 private:
  std::uint8_t* base_;
  std::size_t used_ = 0;
};

// The start of a window of `width` items (4 or 8) for a block whose items
// run from first to first + span (span < width): the latest start at or
// before `first` (and not below 0) whose window lies inside one 64-byte line,
// preferring a window-aligned one; `first` when there is none.
std::int32_t WindowBase(std::int32_t first, std::int32_t span, std::int32_t width) {
  const std::int32_t lowest = std::max(first + span - width + 1, 0);
  std::int32_t chosen = first;
  bool found = false;
  for (std::int32_t b = first; b >= lowest; --b) {
    if ((b & (width - 1)) == 0) return b;
    if (!found && (b & 15) <= 16 - width) chosen = b, found = true;
  }
  return chosen;
}

// The largest item span of the full 8-column blocks of the destination
// columns.
std::int32_t WidestBlock(const BilinearColumns& c) {
  std::int32_t widest = 0;
  for (std::int32_t b = 0; b < c.count / 8; ++b) widest = std::max(widest, c.x0[8 * b + 7] - c.x0[8 * b]);
  return widest;
}

// Fills the dense index, the 8-column blocks and their offsets (shuffles:
// byte shuffles of four-item windows, for blocks that all span fewer than
// four items) for destination columns whose item is x0 - first. Returns the
// largest span.
std::int32_t FillDense(const BilinearColumns& c, std::int32_t first, bool shuffles, std::int32_t* index, Block8* blocks,
                       std::int32_t* offsets) {
  const std::size_t n = static_cast<std::size_t>(c.count);
  for (std::size_t j = 0; j < n; ++j) index[j] = c.x0[j] - first;
  const std::int32_t width = shuffles ? 4 : 8;
  std::int32_t maxSpan = 0;
  for (std::size_t b = 0; b < n / 8; ++b) {
    const std::int32_t* at = index + 8 * b;
    const std::int32_t span = at[7] - at[0];
    const std::int32_t base = span < width ? WindowBase(at[0], span, width) : at[0];
    blocks[b].base = base;
    blocks[b].span = at[7] - base;
    maxSpan = std::max(maxSpan, blocks[b].span);
    // A shuffle selects bytes 4o .. 4o+3 of the window for item offset o.
    for (int k = 0; k < 8; ++k)
      offsets[8 * b + k] =
          shuffles ? static_cast<std::int32_t>(0x03020100u + 0x04040404u * static_cast<std::uint32_t>(at[k] - base))
                   : at[k] - base;
  }
  return maxSpan;
}

}  // namespace

namespace {

// The forms the two passes take for one call.
struct PlanShape {
  std::size_t n = 0;  // destination columns
  std::int32_t first = 0;
  // Plain pass. Dense: one vertical pass over the source columns the row
  // reads. Sparse (shrinking a lot): the samples of each destination pixel
  // are gathered first, so the work follows the destination width.
  bool plainSparse = false;
  std::size_t plainItems = 0, plainPairs = 0;
  // Alpha-aware pass: one per source column when enlarging or shrinking up
  // to twice (contiguous loads), one per destination column otherwise.
  bool transparent = false, quadSparse = false;
  std::size_t quadItems = 0;
  bool dense = false;
  // Dense forms whose blocks fit one window of eight items filter from
  // deltas; blocks of up to four items by byte shuffles.
  bool shuffles = false, plainDeltas = false, quadDeltas = false;
};

PlanShape ShapeOf(BilinearPlan::Kind kind, const BilinearColumns& c) {
  PlanShape s;
  s.n = static_cast<std::size_t>(c.count);
  s.first = c.x0[0];
  const std::int32_t last = c.x0[s.n - 1];
  const std::int64_t plainSpan = static_cast<std::int64_t>(std::min(last + 1, c.lastX)) - s.first + 1;
  s.plainSparse = plainSpan > 3 * static_cast<std::int64_t>(s.n) + 16;
  s.plainItems = s.plainSparse ? 2 * s.n : static_cast<std::size_t>(plainSpan);
  s.plainPairs = s.plainSparse ? s.n : s.plainItems;
  s.transparent = kind == BilinearPlan::Kind::kTransparent;
  const std::int64_t quadSpan = static_cast<std::int64_t>(last) - s.first + 1;
  s.quadSparse = quadSpan > 2 * static_cast<std::int64_t>(s.n);
  s.quadItems = s.transparent ? (s.quadSparse ? s.n : static_cast<std::size_t>(quadSpan)) : 0;
  s.dense = !s.plainSparse || (s.transparent && !s.quadSparse);
  const std::int32_t widest = s.dense ? WidestBlock(c) : 0;
  s.shuffles = widest < 4;
  s.plainDeltas = !s.plainSparse && widest < 8;
  s.quadDeltas = s.transparent && !s.quadSparse && widest < 8;
  return s;
}

// The arrays of a plan, carved out of one block in this order (null in the
// sizing round, and where the shape needs no such array).
struct PlanArrays {
  std::int32_t* index;
  Block8* blocks;
  std::int32_t* offsets;
  std::int32_t* fx7;
  std::uint8_t *plain, *gather, *quadLeft, *quadRight, *verticalEven, *verticalOdd, *groupMask, *pairMask;
  std::uint8_t *plainEven, *plainOdd, *quadEven, *quadOdd;
};

PlanArrays Carve(Carver& carve, const PlanShape& s) {
  const std::size_t n = s.n;
  PlanArrays a;
  a.index = s.dense ? carve.Take<std::int32_t>(n) : nullptr;
  a.blocks = s.dense ? carve.Take<Block8>(n / 8) : nullptr;
  a.offsets = s.dense ? carve.Take<std::int32_t>(n / 8 * 8) : nullptr;
  a.fx7 = carve.Take<std::int32_t>(n);
  // The plain pass writes one pixel past its items (the clamped neighbour).
  a.plain = carve.Take<std::uint8_t>(4 * (s.plainItems + 1 + kSlack));
  a.gather = s.plainSparse ? carve.Take<std::uint8_t>(16 * n) : nullptr;
  // Dense rows filter their alpha-aware items in place of the plain ones.
  a.quadLeft = s.transparent && s.quadSparse ? carve.Take<std::uint8_t>(4 * (s.quadItems + kSlack)) : nullptr;
  // 64 bytes before the right samples: a dense plain pass stores each item
  // one place down there.
  a.quadRight = s.transparent ? carve.Take<std::uint8_t>(64 + 4 * (s.quadItems + kSlack)) : nullptr;
  const bool groups = s.transparent && !s.quadSparse;
  a.groupMask = groups ? carve.Take<std::uint8_t>(s.plainItems / 4 + 1 + 32) : nullptr;
  a.pairMask = groups ? carve.Take<std::uint8_t>(s.plainItems / 4 + 1 + 32) : nullptr;
  a.verticalEven = s.plainSparse ? nullptr : carve.Take<std::uint8_t>(4 * (s.plainItems + kSlack));
  a.verticalOdd = s.plainSparse ? nullptr : carve.Take<std::uint8_t>(4 * (s.plainItems + kSlack));
  a.plainEven = s.plainDeltas ? carve.Take<std::uint8_t>(4 * (s.plainPairs + kSlack)) : nullptr;
  a.plainOdd = s.plainDeltas ? carve.Take<std::uint8_t>(4 * (s.plainPairs + kSlack)) : nullptr;
  a.quadEven = s.quadDeltas ? carve.Take<std::uint8_t>(4 * (s.quadItems + kSlack)) : nullptr;
  a.quadOdd = s.quadDeltas ? carve.Take<std::uint8_t>(4 * (s.quadItems + kSlack)) : nullptr;
  return a;
}

// The dense index, blocks and offsets (or shuffles) in a pass form.
void SetDense(const PlanShape& s, const PlanArrays& a, std::int32_t maxSpan, PassForm* form) {
  form->index = a.index, form->blocks = a.blocks, form->maxSpan = maxSpan;
  if (s.shuffles)
    form->shuffles = reinterpret_cast<const std::uint8_t*>(a.offsets);
  else
    form->offsets = a.offsets;
}

PassForm PlainForm(const PlanShape& s, const PlanArrays& a, std::int32_t maxSpan) {
  PassForm f;
  f.sparse = s.plainSparse;
  f.firstX = s.first;
  f.items = static_cast<std::int32_t>(s.plainItems);
  f.left = a.plain;
  f.right = a.plain + (s.plainSparse ? 4 * s.n : 4);
  f.gather = a.gather;
  f.verticalEven = a.verticalEven;
  f.verticalOdd = a.verticalOdd;
  f.deltas = s.plainDeltas;
  f.pairs = static_cast<std::int32_t>(s.plainPairs);
  f.deltaEven = a.plainEven;
  f.deltaOdd = a.plainOdd;
  if (!s.plainSparse) SetDense(s, a, maxSpan, &f);
  return f;
}

// The alpha-aware form; its SIMD blocks stop before the first item whose
// neighbour is clamped (not the next column).
PassForm QuadForm(const PlanShape& s, const PlanArrays& a, std::int32_t maxSpan, const BilinearColumns& c) {
  PassForm f;
  f.sparse = s.quadSparse;
  f.firstX = s.first;
  f.items = static_cast<std::int32_t>(s.quadItems);
  if (s.quadSparse) {
    std::size_t leading = s.n;
    while (leading > 0 && c.x0[leading - 1] >= c.lastX) --leading;
    f.simdItems = static_cast<std::int32_t>(leading);
  } else {
    f.simdItems = std::min<std::int32_t>(f.items, c.lastX - s.first);
    SetDense(s, a, maxSpan, &f);
  }
  f.left = s.quadSparse ? a.quadLeft : a.plain;
  f.right = a.quadRight + 64;
  f.deltas = s.quadDeltas;
  f.pairs = static_cast<std::int32_t>(s.quadItems);
  f.deltaEven = a.quadEven;
  f.deltaOdd = a.quadOdd;
  return f;
}

}  // namespace

bool BilinearPlan::Build(Kind kind, BilinearColumns* c) {
  std::free(memory_);
  memory_ = nullptr;
  cache_ = RowCache{};
  c->cache = &cache_;
  // Exact 2:1 columns: every row is a halving row, which reads the source
  // rows alone and needs none of the arrays.
  c->halving = c->count > 0 && c->x0[c->count - 1] < c->lastX;
  for (std::int32_t j = 0; c->halving && j < c->count; ++j)
    c->halving = c->x0[j] == c->x0[0] + 2 * std::int64_t{j} && c->fx[j] == 64;
  c->halvingFirst = c->x0[0];
  if (c->halving) return true;
  const PlanShape shape = ShapeOf(kind, *c);
  Carver sizing(nullptr);
  Carve(sizing, shape);
  memory_ = AllocateScratch(sizing.used() + 63);
  if (!memory_) return false;
  auto* aligned =
      reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(memory_) + 63) & ~std::uintptr_t{63});
  // Slack is read (never used) by whole-vector loads.
  std::memset(aligned, 0, sizing.used());
  Carver carve(aligned);
  const PlanArrays arrays = Carve(carve, shape);

  const std::int32_t maxSpan =
      shape.dense ? FillDense(*c, shape.first, shape.shuffles, arrays.index, arrays.blocks, arrays.offsets) : 0;
  for (std::size_t j = 0; j < shape.n; ++j) arrays.fx7[j] = (c->fx[j] << 7) * 0x10001;
  c->fx7 = arrays.fx7;
  c->plain = PlainForm(shape, arrays, maxSpan);
  if (arrays.groupMask) {
    c->plain.shifted = arrays.quadRight + 64;
    c->plain.groupMask = arrays.groupMask, c->plain.pairMask = arrays.pairMask;
  }
  c->quads = shape.transparent ? QuadForm(shape, arrays, maxSpan, *c) : PassForm{};
  MarkDoubled(c);
  return true;
}

const ScaleKernels& ScaleKernelsFor(cpu::Level level) {
  static const ScaleKernels kScalar{PointRow32_Scalar, PointCompositeRow32_Scalar, BilinearCompositeRow32_Scalar,
                                    TransparentBilinearRow32_Scalar};
#if defined(IU_SIMD_SSE2)
  static const ScaleKernels kSSE2{PointRow32_SSE2, PointCompositeRow32_SSE2, BilinearCompositeRow32_SSE2,
                                  TransparentBilinearRow32_SSE2};
#endif
#if defined(IU_SIMD_AVX2)
  static const ScaleKernels kAVX2{PointRow32_AVX2, PointCompositeRow32_AVX2, BilinearCompositeRow32_AVX2,
                                  TransparentBilinearRow32_AVX2};
#endif
  return cpu::Pick(level, kScalar, IU_IF_SSE2(&kSSE2), IU_IF_AVX2(&kAVX2));
}

namespace {

// Marks c->plain, and a dense c->quads (same columns), as doubled
// (PassForm::doubled) where the columns follow that pattern.
void MarkDoubled(BilinearColumns* c) {
  PassForm& p = c->plain;
  p.doubled = false;
  c->quads.doubled = false;
  if (p.sparse || c->count < 2 || !p.index) return;
  const std::int32_t from = c->fx[0] == 0 ? 0 : 1;
  const std::int64_t first = c->x0[from];
  for (std::int32_t j = from; j < c->count; ++j) {
    const std::int32_t k = j - from;
    if (c->x0[j] != first + k / 2 || c->fx[j] != (k % 2 == 0 ? 0 : 128)) return;
  }
  p.doubled = true;
  p.doubledFrom = from;
  if (c->quads.index) {
    c->quads.doubled = true;
    c->quads.doubledFrom = from;
  }
}

}  // namespace

void PointDoubledRow32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count) {
  for (int j = 0; j < count; ++j) std::memcpy(dst + 4 * j, src + 4 * (j >> 1), 4);
}

void PointDoubledRows32_Scalar(const std::uint8_t* src, std::uint8_t* dst, std::uint8_t* dst2, int count) {
  PointDoubledRow32_Scalar(src, dst, count);
  if (dst2) PointDoubledRow32_Scalar(src, dst2, count);
}

void PointHalvedRow32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count) {
  for (int j = 0; j < count; ++j) std::memcpy(dst + 4 * j, src + 8 * static_cast<std::ptrdiff_t>(j), 4);
}

const PointSpanKernels& PointSpanKernelsFor(cpu::Level level) {
  static const PointSpanKernels kScalar{PointDoubledRow32_Scalar, PointHalvedRow32_Scalar, PointDoubledRows32_Scalar,
                                        PointHalvedRow32_Scalar};
#if defined(IU_SIMD_SSE2)
  static const PointSpanKernels kSSE2{PointDoubledRow32_SSE2, PointHalvedRow32_SSE2, PointDoubledStreamRows32_SSE2,
                                      PointHalvedStreamRow32_SSE2};
#endif
#if defined(IU_SIMD_AVX2)
  static const PointSpanKernels kAVX2{PointDoubledRow32_AVX2, PointHalvedRow32_AVX2, PointDoubledStreamRows32_AVX2,
                                      PointHalvedStreamRow32_AVX2};
#endif
  return cpu::Pick(level, kScalar, IU_IF_SSE2(&kSSE2), IU_IF_AVX2(&kAVX2));
}

}  // namespace iu::scale
