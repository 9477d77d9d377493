// Scalar reference rows, the pass-level helpers the SIMD rows share, the
// two-pass plan and the kernel table.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "composite/pixel.h"
#include "scale/scale_kernels_p.h"
#include "scale/step_table.h"
#include "scale/transparent_bilinear.h"

namespace iu::scale {
namespace {

// Extra pixels after each first-pass array: the SIMD horizontal passes load
// whole vectors from any item.
constexpr std::size_t kSlack = 16;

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

void TransparentBilinearRow32_Scalar(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                                     int fy, const BilinearColumns& c) {
  auto transparent = [&c](std::uint32_t p) {
    return c.keyed ? IsTransparentKeyed(p, c.key1, c.key2) : IsTransparent(p);
  };
  for (int j = 0; j < count; ++j) {
    const std::ptrdiff_t x0 = c.x0[j], x1 = std::min(c.x0[j] + 1, c.lastX);
    QuadSamples q{Load32(top + 4 * x0),
                  Load32(top + 4 * x1),
                  Load32(bottom + 4 * x0),
                  Load32(bottom + 4 * x1),
                  false,
                  false,
                  false,
                  false};
    q.t00 = transparent(q.p00), q.t01 = transparent(q.p01), q.t10 = transparent(q.p10), q.t11 = transparent(q.p11);
    Store32(dst + 4 * j, TransparentBilinear(q, c.fx[j], fy));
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
    QuadSamples s{Load32(top + 4 * x0),
                  Load32(top + 4 * x1),
                  Load32(bottom + 4 * x0),
                  Load32(bottom + 4 * x1),
                  false,
                  false,
                  false,
                  false};
    if (c.keyed) {
      s.t00 = IsTransparentKeyed(s.p00, c.key1, c.key2), s.t01 = IsTransparentKeyed(s.p01, c.key1, c.key2);
      s.t10 = IsTransparentKeyed(s.p10, c.key1, c.key2), s.t11 = IsTransparentKeyed(s.p11, c.key1, c.key2);
    } else {
      s.t00 = IsTransparent(s.p00), s.t01 = IsTransparent(s.p01);
      s.t10 = IsTransparent(s.p10), s.t11 = IsTransparent(s.p11);
    }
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

bool RepeatLastRow(const std::uint8_t* top, const std::uint8_t* bottom, int fy, std::uint8_t* dst, int count,
                   bool alphaAware, RowCache* cache) {
  if (!cache->lastRowPure || top != cache->lastRowTop) return false;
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

void NoteRow(const std::uint8_t* top, const std::uint8_t* bottom, int fy, std::uint8_t* dst, bool pure,
             RowCache* cache) {
  cache->lastRowTop = top, cache->lastRowBottom = bottom, cache->lastRowFy = fy;
  cache->lastRow = dst, cache->lastRowPure = pure;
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

bool BilinearPlan::Build(Kind kind, BilinearColumns* c) {
  std::free(memory_);
  memory_ = nullptr;
  const std::size_t n = static_cast<std::size_t>(c->count);
  const std::int32_t first = c->x0[0], last = c->x0[n - 1];
  // Plain pass. Dense: one vertical pass over the source columns the row
  // reads. Sparse (shrinking a lot): the samples of each destination pixel
  // are gathered first, so the work follows the destination width.
  const std::int64_t plainSpan = static_cast<std::int64_t>(std::min(last + 1, c->lastX)) - first + 1;
  const bool plainSparse = plainSpan > 3 * static_cast<std::int64_t>(n) + 16;
  const std::size_t plainItems = plainSparse ? 2 * n : static_cast<std::size_t>(plainSpan);
  const std::size_t plainPairs = plainSparse ? n : plainItems;
  // Alpha-aware pass: one per source column when enlarging or shrinking up
  // to twice (contiguous loads), one per destination column otherwise.
  const bool transparent = kind == Kind::kTransparent;
  const std::int64_t quadSpan = static_cast<std::int64_t>(last) - first + 1;
  const bool quadSparse = quadSpan > 2 * static_cast<std::int64_t>(n);
  const std::size_t quadItems = transparent ? (quadSparse ? n : static_cast<std::size_t>(quadSpan)) : 0;
  const bool dense = !plainSparse || (transparent && !quadSparse);
  // Dense forms whose blocks fit one window of eight items filter from
  // deltas; blocks of up to four items by byte shuffles.
  const std::int32_t widest = dense ? WidestBlock(*c) : 0;
  const bool shuffles = widest < 4;
  const bool plainDeltas = !plainSparse && widest < 8;
  const bool quadDeltas = transparent && !quadSparse && widest < 8;

  std::uint8_t* aligned = nullptr;
  for (int round = 0; round < 2; ++round) {
    Carver carve(aligned);
    std::int32_t* index = dense ? carve.Take<std::int32_t>(n) : nullptr;
    Block8* blocks = dense ? carve.Take<Block8>(n / 8) : nullptr;
    std::int32_t* offsets = dense ? carve.Take<std::int32_t>(n / 8 * 8) : nullptr;
    std::int32_t* fx7 = carve.Take<std::int32_t>(n);
    // The plain pass writes one pixel past its items (the clamped neighbour).
    std::uint8_t* plain = carve.Take<std::uint8_t>(4 * (plainItems + 1 + kSlack));
    std::uint8_t* gather = plainSparse ? carve.Take<std::uint8_t>(16 * n) : nullptr;
    std::uint8_t* quadLeft = transparent ? carve.Take<std::uint8_t>(4 * (quadItems + kSlack)) : nullptr;
    std::uint8_t* quadRight = transparent ? carve.Take<std::uint8_t>(4 * (quadItems + kSlack)) : nullptr;
    std::uint8_t* verticalEven = plainSparse ? nullptr : carve.Take<std::uint8_t>(4 * (plainItems + kSlack));
    std::uint8_t* verticalOdd = plainSparse ? nullptr : carve.Take<std::uint8_t>(4 * (plainItems + kSlack));
    std::uint8_t* plainEven = plainDeltas ? carve.Take<std::uint8_t>(4 * (plainPairs + kSlack)) : nullptr;
    std::uint8_t* plainOdd = plainDeltas ? carve.Take<std::uint8_t>(4 * (plainPairs + kSlack)) : nullptr;
    std::uint8_t* quadEven = quadDeltas ? carve.Take<std::uint8_t>(4 * (quadItems + kSlack)) : nullptr;
    std::uint8_t* quadOdd = quadDeltas ? carve.Take<std::uint8_t>(4 * (quadItems + kSlack)) : nullptr;
    if (round == 0) {
      memory_ = AllocateScratch(carve.used() + 63);
      if (!memory_) return false;
      aligned = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(memory_) + 63) & ~std::uintptr_t{63});
      // Slack is read (never used) by whole-vector loads.
      std::memset(aligned, 0, carve.used());
      continue;
    }
    const std::int32_t maxSpan = dense ? FillDense(*c, first, shuffles, index, blocks, offsets) : 0;
    auto setDense = [&](PassForm& form) {
      form.index = index, form.blocks = blocks, form.maxSpan = maxSpan;
      if (shuffles)
        form.shuffles = reinterpret_cast<const std::uint8_t*>(offsets);
      else
        form.offsets = offsets;
    };
    for (std::size_t j = 0; j < n; ++j) fx7[j] = (c->fx[j] << 7) * 0x10001;
    c->fx7 = fx7;
    c->plain = PassForm{};
    c->plain.sparse = plainSparse;
    c->plain.firstX = first;
    c->plain.items = static_cast<std::int32_t>(plainItems);
    c->plain.left = plain;
    c->plain.right = plain + (plainSparse ? 4 * n : 4);
    c->plain.gather = gather;
    c->plain.verticalEven = verticalEven;
    c->plain.verticalOdd = verticalOdd;
    c->plain.deltas = plainDeltas;
    c->plain.pairs = static_cast<std::int32_t>(plainPairs);
    c->plain.deltaEven = plainEven;
    c->plain.deltaOdd = plainOdd;
    if (!plainSparse) setDense(c->plain);
    c->quads = PassForm{};
    if (transparent) {
      c->quads.sparse = quadSparse;
      c->quads.firstX = first;
      c->quads.items = static_cast<std::int32_t>(quadItems);
      if (quadSparse) {
        std::size_t leading = n;
        while (leading > 0 && c->x0[leading - 1] >= c->lastX) --leading;
        c->quads.simdItems = static_cast<std::int32_t>(leading);
      } else {
        c->quads.simdItems = std::min<std::int32_t>(c->quads.items, c->lastX - first);
        setDense(c->quads);
      }
      c->quads.left = quadLeft;
      c->quads.right = quadRight;
      c->quads.deltas = quadDeltas;
      c->quads.pairs = static_cast<std::int32_t>(quadItems);
      c->quads.deltaEven = quadEven;
      c->quads.deltaOdd = quadOdd;
    }
    cache_ = RowCache{};
    c->cache = &cache_;
  }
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

}  // namespace iu::scale
