// Row kernels of the scaling primitives (32-bit pixels: blue, green, red,
// alpha; straight alpha). Each has a scalar reference and SSE2 / AVX2
// variants with the same signature that give identical bytes. Source and
// destination rows must not overlap.
//
// The bilinear rows filter vertically first, then horizontally (see
// scale/README.md). Their scalar references compute each destination pixel
// directly from its four samples; the SIMD variants split a row into two
// passes over a per-call plan (BilinearPlan): a first pass that filters the
// needed source columns vertically into a left and a right sample per item,
// and a horizontal pass over the destination pixels.
#ifndef IU_SCALE_SCALE_KERNELS_P_H
#define IU_SCALE_SCALE_KERNELS_P_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/cpu.h"

namespace iu::scale {

// The filter and blend step as the SIMD rows compute it in 16-bit lanes:
// ((a << 8) + (b - a) * f) >> 8, the sum wrapping at 2^16. The exact sum is
// a * (256 - f) + b * f, which for a, b in 0 ... 255 and f in 0 ... 256 never
// exceeds 255 * 256, so nothing is lost to the wrap and the result equals
// a + ((b - a) * f >> 8) with an arithmetic shift (BilinearStep for f <= 255,
// BlendChannel for f <= 256). The vertical passes use the two-multiply form
// (a * (256 - f) + b * f) >> 8 of the same sum.
constexpr int LerpU16(int a, int b, int f) {
  const auto sum =
      static_cast<std::uint16_t>(static_cast<std::uint16_t>(a << 8) + static_cast<std::uint16_t>((b - a) * f));
  return sum >> 8;
}

// The horizontal step as the SIMD rows compute it with a high multiply:
// a + ((2 * (b - a)) * (f << 7) >> 16), arithmetic shift; 2 * 128 = 256, so
// this is a + ((b - a) * f >> 8) (BilinearStep) for f in 0 ... 255, and both
// factors fit signed 16-bit lanes.
constexpr int StepMulHi(int a, int b, int f) {
  return a + ((2 * (b - a) * (f << 7)) >> 16);
}

// The step in the delta form of the SIMD rows, on one 16-bit lane that holds
// two bytes of a pixel, a (low) and c (high): StepMulHi's term mulhi(2 *
// (b - a), f << 7) is added to the lane and the high byte's term a byte up,
// the sum wrapping at 2^16. Each step's result lies in 0 ... 255, so no carry
// crosses from one byte into the other: the lane holds BilinearStep(a, b, f)
// and BilinearStep(c, d, f) for f in 0 ... 255.
constexpr int DeltaStepLane(int a, int b, int c, int d, int f) {
  const int low = (2 * (b - a) * (f << 7)) >> 16, high = (2 * (d - c) * (f << 7)) >> 16;
  return static_cast<std::uint16_t>(a + 256 * c + low + 256 * high);
}

// The rounded-down byte mean, as the SIMD rows compute it: the complement of
// the rounded-up mean (pavgb) of the complements, (255 - a) + (255 - b) + 1
// halved being 255 - floor((a + b) / 2).
constexpr int MeanDown(int a, int b) {
  return 255 - (((255 - a) + (255 - b) + 1) >> 1);
}
// The filter step at fraction 64, floor((3a + b) / 4), as two rounded-down
// means: floor((a + floor((a + b) / 2)) / 2) drops nothing, as a is whole.
// The halving rows take it vertically (fy 64, the exact 2:1 rows) and
// across; on complemented pixels both are pavgb(a, pavgb(a, b)).
constexpr int QuarterStep(int a, int b) {
  return MeanDown(a, MeanDown(a, b));
}

// Eight consecutive destination columns of a dense first pass, as the SIMD
// rows read them: column k takes item base + offset k of its block, the
// largest offset being span. The offsets are given per block either as eight
// 32-bit item offsets (PassForm::offsets, for windows of eight or sixteen
// items) or, when every block of the row spans at most four items, as a
// 32-byte shuffle of a four-item window (PassForm::shuffles: bytes 4k .. 4k+3
// select column k's item). base is chosen, where the columns allow it, so
// that a window stays inside one 64-byte line of the (64-byte aligned)
// first-pass arrays.
struct Block8 {
  std::int32_t base;
  std::int32_t span;
};

// A first pass and the horizontal pass that reads it.
struct PassForm {
  // Dense: the first pass covers source columns firstX .. firstX+items-1 and
  // destination column j reads item index[j]. Sparse: one item (or, for the
  // plain pass, one gathered pair) per destination column.
  bool sparse = false;
  std::int32_t firstX = 0;
  std::int32_t items = 0;
  std::int32_t simdItems = 0;              // quads: leading items whose neighbour is the next column
  const std::int32_t* index = nullptr;     // dense only
  const Block8* blocks = nullptr;          // dense only: one per full 8 destination columns
  const std::int32_t* offsets = nullptr;   // dense, unless shuffles: 8 per block, 32-byte aligned
  const std::uint8_t* shuffles = nullptr;  // dense, blocks of at most four items: 32 per block, aligned
  std::int32_t maxSpan = 0;                // the largest span of the blocks
  std::uint8_t* left = nullptr;            // output: left sample of each item (whole vectors may be read past the end)
  std::uint8_t* right = nullptr;           // output: right sample of each item
  // Dense forms whose blocks span fewer than eight items: the SIMD rows also
  // write the deltas 2 * (right - left) of each item as 16-bit lanes, of its
  // even bytes (blue, red) and of its odd bytes (green, alpha), for items
  // 0 .. pairs-1 (whole vectors may be read past the end), and filter from
  // left and the deltas, which takes fewer steps per destination pixel.
  bool deltas = false;
  std::int32_t pairs = 0;
  std::uint8_t* deltaEven = nullptr;
  std::uint8_t* deltaOdd = nullptr;
  std::uint8_t* gather = nullptr;  // sparse plain pass: top and bottom samples gathered per destination column
  // Dense plain pass: the vertical deltas of one pair of source rows (as the
  // deltas above, of the bottom row against the top row), for SIMD rows.
  std::uint8_t* verticalEven = nullptr;
  std::uint8_t* verticalOdd = nullptr;
  // Dense plain pass of an alpha-aware row with a dense alpha-aware form:
  // the SIMD rows also store each item one place down in `shifted` (the
  // alpha-aware form's right samples: item i + 1 at i), and one mask byte per
  // whole vector of items, bit k set where item k of the vector has a
  // transparent pixel in the rows the pass read: `groupMask` for a row's own
  // pass, `pairMask` for the pair of source rows whose deltas are kept.
  // Such a pass gives both rows the union of its masks as their
  // `transparent` flag (the alpha-aware rows use no other).
  std::uint8_t* shifted = nullptr;
  std::uint8_t* groupMask = nullptr;
  std::uint8_t* pairMask = nullptr;
  // Dense form of an exact 2x enlarging: from destination column
  // doubledFrom (0 or 1) on, columns take items in pairs, the first at
  // fraction 0 (the item itself), the second at fraction 128 (the floor of
  // the mean of the item and its right sample). The SIMD horizontal passes
  // then interleave the items with those means, and need no deltas.
  bool doubled = false;
  std::int32_t doubledFrom = 0;
};

// How many groups of items an alpha-aware pass found with a transparent tap:
// none, some, or more than half.
enum class Transparency { kNone, kSome, kMost };

// What the plain pass also writes for the alpha-aware rows (see PassForm).
// A copy pass (the top row sampled alone) also asks for `other`, the bottom
// row, line by line: the substitution of its groups reads that row too, and
// at 2x and more it would otherwise wait on memory there.
struct GroupOutput {
  std::uint8_t* shifted;
  std::uint8_t* mask;
  const std::uint8_t* other;
};

// What a vertical pass saw in one source row, over the columns it read.
struct RowFlags {
  bool transparent = false;  // a pixel with alpha 0 (or a key colour, keyed)
  bool opaque = false;       // every alpha 255
};

// What the SIMD rows of one call keep between rows (source rows by address).
struct RowCache {
  // Transparent rows: the flags of the source rows the last plain pass saw.
  const std::uint8_t* row[2] = {nullptr, nullptr};
  RowFlags flags[2];
  // The last alpha-aware pass met a transparent sample (sparse rows), or
  // substituted in most of its groups (dense rows).
  bool sticky = false;
  // Dense plain pass: the pair of source rows whose vertical deltas are kept,
  // with their flags, and the top row of the last row.
  const std::uint8_t* pairTop = nullptr;
  const std::uint8_t* pairBottom = nullptr;
  RowFlags pairFlags[2];
  const std::uint8_t* previousTop = nullptr;
  // Runs of filtered rows (fraction not 0) on one pair of source rows: the
  // pair of the current run, its rows so far, and whether the last finished
  // run had more than one row (keeping a pair's deltas pays only then: at
  // 2x every pair serves one row, which filters more cheaply directly).
  const std::uint8_t* runTop = nullptr;
  const std::uint8_t* runBottom = nullptr;
  std::int32_t runRows = 0;
  bool pairsPay = true;
  // The mask of transparent items the last plain pass left (see PassForm).
  const std::uint8_t* groups = nullptr;
  // The last destination row written: its samples, its pixels, and whether
  // they depend on nothing but the samples (not on the old destination).
  const std::uint8_t* lastRowTop = nullptr;
  const std::uint8_t* lastRowBottom = nullptr;
  int lastRowFy = -1;
  std::uint8_t* lastRow = nullptr;
  bool lastRowPure = false;
};

// Destination rows that sample the same pixels with the same weights as the
// last row hold the same result: rows with the same source rows and
// fraction; for the plain filter also rows that sample one source row alone
// (fraction 0, or the clamped last row) when it is the same row; for the
// alpha-aware filter rows whose two source rows are one and the same row
// (their result does not depend on the fraction). When the last row's pixels
// depended on nothing else, RepeatLastRow copies them to dst and returns
// true; otherwise it returns false and the row is computed. NoteRow records
// a computed row.
// (Inline, with the rest of the test out of line: most rows start on another
// top row, and a row of 128 pixels costs little more than these calls.)
bool RepeatRowOnSameTop(const std::uint8_t* top, const std::uint8_t* bottom, int fy, std::uint8_t* dst, int count,
                        bool alphaAware, RowCache* cache);
inline bool RepeatLastRow(const std::uint8_t* top, const std::uint8_t* bottom, int fy, std::uint8_t* dst, int count,
                          bool alphaAware, RowCache* cache) {
  if (!cache->lastRowPure || top != cache->lastRowTop) return false;
  return RepeatRowOnSameTop(top, bottom, fy, dst, count, alphaAware, cache);
}
inline void NoteRow(const std::uint8_t* top, const std::uint8_t* bottom, int fy, std::uint8_t* dst, bool pure,
                    RowCache* cache) {
  cache->lastRowTop = top, cache->lastRowBottom = bottom, cache->lastRowFy = fy;
  cache->lastRow = dst, cache->lastRowPure = pure;
}

// The visited columns of one call, as the bilinear rows need them.
struct BilinearColumns {
  std::int32_t count = 0;            // destination columns
  const std::int32_t* x0 = nullptr;  // sampled source column of each (0 = first column of the source rectangle)
  const std::uint8_t* fx = nullptr;  // column fraction of each
  std::int32_t lastX = 0;            // last column of the source rectangle; neighbours clamp to it
  bool keyed = false;                // transparent rows: key colours count as transparent
  std::uint32_t key1 = 0, key2 = 0;  // pixel-order colour words (0x00RRGGBB)

  // Two-pass forms, filled by BilinearPlan.
  const std::int32_t* fx7 = nullptr;  // per column: fx << 7 in both 16-bit halves
  // Exact 2:1 columns: column j samples source columns halvingFirst + 2j and
  // the next one (never clamped) with fraction 64, so every row takes a
  // halving row.
  bool halving = false;
  std::int32_t halvingFirst = 0;
  PassForm plain;  // the plain vertical filter (composite; transparent rows without
                   // transparent samples, where the substitution changes nothing)
  PassForm quads;  // the alpha-aware vertical filter (transparent rows)
  RowCache* cache = nullptr;
};

// Owns the arrays of a BilinearColumns two-pass form.
class BilinearPlan {
 public:
  enum class Kind { kComposite, kTransparent };
  BilinearPlan() = default;
  ~BilinearPlan();
  BilinearPlan(const BilinearPlan&) = delete;
  BilinearPlan& operator=(const BilinearPlan&) = delete;

  // Fills the two-pass forms of `columns` from its count, x0 and lastX (x0
  // non-decreasing, in 0 .. lastX). Returns false when memory runs out.
  bool Build(Kind kind, BilinearColumns* columns);

 private:
  void* memory_ = nullptr;  // as allocated; the arrays start at the next 64-byte boundary
  RowCache cache_;
};

// dst[j] = src[xpos[j]], all four bytes.
using PointRowFn = void (*)(const std::uint8_t* src, std::uint8_t* dst, int count, const std::int32_t* xpos);
// Composites src[xpos[j]] over dst[j]: colour d + ((s - d) * a >> 8) with
// a = (s.alpha + 1) & ~1, arithmetic shift; alpha becomes 255.
using PointCompositeRowFn = PointRowFn;
// Bilinear rows: destination pixel j filters top/bottom at x0[j] and its
// clamped neighbour with fx[j] and fy. The composite row blends the filtered
// pixel over dst as PointCompositeRowFn does; the transparent row first
// gives transparent samples (alpha 0, or a key colour when keyed) the colour
// of visible neighbours (TransparentBilinear) and stores the result.
using BilinearRowFn = void (*)(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                               int fy, const BilinearColumns& columns);

void PointRow32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count, const std::int32_t* xpos);
void PointCompositeRow32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count, const std::int32_t* xpos);
void BilinearCompositeRow32_Scalar(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                                   int fy, const BilinearColumns& columns);
void TransparentBilinearRow32_Scalar(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                                     int fy, const BilinearColumns& columns);

// Halving row of the alpha-aware copy: destination pixel j filters source
// pixels 2j and 2j + 1 of top and bottom with fy and fraction 64 by the
// alpha-aware rule (TransparentBilinear; transparent: alpha 0, or a key
// colour when c.keyed). Horizontally fraction 64 is (3 * left + right) >> 2.
// Only c's keys are read.
void HalvingRow32_Scalar(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count, int fy,
                         const BilinearColumns& c);
// Halving row of the composite: the same samples filtered plainly (Bilinear
// with fraction 64 across) and composited over dst as BilinearRowFn's
// composite row does. Returns whether every filtered alpha was 255 (then
// dst holds the filtered pixels, whatever it held before).
bool HalvingCompositeRow32_Scalar(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                                  int fy);

#if defined(IU_SIMD_SSE2)
void PointRow32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count, const std::int32_t* xpos);
void PointCompositeRow32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count, const std::int32_t* xpos);
void BilinearCompositeRow32_SSE2(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                                 int fy, const BilinearColumns& columns);
void TransparentBilinearRow32_SSE2(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                                   int fy, const BilinearColumns& columns);
void HalvingRow32_SSE2(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count, int fy,
                       const BilinearColumns& c);
bool HalvingCompositeRow32_SSE2(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                                int fy);
#endif
#if defined(IU_SIMD_AVX2)
void PointRow32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count, const std::int32_t* xpos);
void PointCompositeRow32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count, const std::int32_t* xpos);
void BilinearCompositeRow32_AVX2(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                                 int fy, const BilinearColumns& columns);
void TransparentBilinearRow32_AVX2(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                                   int fy, const BilinearColumns& columns);
void HalvingRow32_AVX2(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count, int fy,
                       const BilinearColumns& c);
bool HalvingCompositeRow32_AVX2(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count,
                                int fy);
#endif

// The pass-level scalar helpers the SIMD rows use for their leftovers.

// out = top + ((bottom - top) * fy >> 8) per byte, over `count` pixels.
void VerticalPass32_Scalar(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* out, int count, int fy);
// Items from .. to-1 of the alpha-aware first pass: the vertical half of
// TransparentBilinear at source column firstX + i (dense) or x0[i] (sparse).
void TransparentPass32_Scalar(const std::uint8_t* top, const std::uint8_t* bottom, int from, int to, int fy,
                              const BilinearColumns& c);
// Destination pixels from .. to-1 of the horizontal pass over `form`: s =
// left + ((right - left) * fx >> 8) per byte; stored, or composited over dst.
void HorizontalCopy32_Scalar(std::uint8_t* dst, int from, int to, const BilinearColumns& c, const PassForm& form);
void HorizontalComposite32_Scalar(std::uint8_t* dst, int from, int to, const BilinearColumns& c, const PassForm& form);
// Sparse plain pass: gathers the top and bottom samples at x0 and at the
// clamped neighbour into form.gather (four runs of count pixels).
void GatherPlain32(const std::uint8_t* top, const std::uint8_t* bottom, const BilinearColumns& c);
// The flags of the pixels [p, p + count) merged into *flags.
void MergeFlags32_Scalar(const std::uint8_t* p, int count, const BilinearColumns& c, RowFlags* flags);

// Point rows at exact integer factors, where the column map is a plain
// pattern and needs no per-pixel positions:
//   doubled: dst[j] = src[j >> 1] (every source pixel twice, enlarging 2x);
//            reads src[0 .. (count - 1) >> 1]
//   halved:  dst[j] = src[2j] (every other source pixel, shrinking 2:1);
//            reads src[0 .. 2 * (count - 1)]
using PointSpanRowFn = void (*)(const std::uint8_t* src, std::uint8_t* dst, int count);

void PointDoubledRow32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count);
void PointHalvedRow32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count);
#if defined(IU_SIMD_SSE2)
void PointDoubledRow32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count);
void PointHalvedRow32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count);
#endif
#if defined(IU_SIMD_AVX2)
void PointDoubledRow32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count);
void PointHalvedRow32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count);
#endif

// The same rows with non-temporal stores, for destinations far larger than
// the caches; each call ends with a fence. The doubled form writes the row
// into dst and, when dst2 is not null, into dst2 as well (the two rows an
// exact 2x down takes from one source row); dst2 may be anywhere but must
// not overlap dst. The scalar table keeps plain stores.
using PointSpanRows2Fn = void (*)(const std::uint8_t* src, std::uint8_t* dst, std::uint8_t* dst2, int count);

void PointDoubledRows32_Scalar(const std::uint8_t* src, std::uint8_t* dst, std::uint8_t* dst2, int count);
#if defined(IU_SIMD_SSE2)
void PointDoubledStreamRows32_SSE2(const std::uint8_t* src, std::uint8_t* dst, std::uint8_t* dst2, int count);
void PointHalvedStreamRow32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count);
#endif
#if defined(IU_SIMD_AVX2)
void PointDoubledStreamRows32_AVX2(const std::uint8_t* src, std::uint8_t* dst, std::uint8_t* dst2, int count);
void PointHalvedStreamRow32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count);
#endif

struct PointSpanKernels {
  PointSpanRowFn doubled;
  PointSpanRowFn halved;
  PointSpanRows2Fn doubledStream;
  PointSpanRowFn halvedStream;
};

// The kernels for `level`, falling back to lower levels this build lacks.
const PointSpanKernels& PointSpanKernelsFor(cpu::Level level);

struct ScaleKernels {
  PointRowFn pointCopy;
  PointCompositeRowFn pointComposite;
  BilinearRowFn bilinearComposite;
  BilinearRowFn transparentBilinear;
};

// The kernels for `level`, falling back to lower levels this build lacks.
const ScaleKernels& ScaleKernelsFor(cpu::Level level);

// The row drivers shared by the SIMD bilinear rows, over the passes `P` of
// one instruction set (defined in its file, so each instantiation is its
// own). P provides, keyed or not as c.keyed says, with the extra outputs of
// PassForm::shifted and the masks where `groups`, `mask` or `shifted` is not
// null:
//   Vertical(top, bottom, out, count, fy, c, &topFlags, &bottomFlags, groups)
//       out = top + ((bottom - top) * fy >> 8) per byte, and the flags
//   Copy(src, out, count, c, groups)          a copy, returning its flags
//   Pair(top, bottom, count, c, even, odd, &topFlags, &bottomFlags, mask)
//       the vertical deltas of two rows, and their flags
//   ApplyPair(top, bottom, count, fy, even, odd, out, shifted)
//       the vertical pass from those deltas
//   Deltas(form)                              a form's horizontal deltas, where
//                                             its horizontal pass reads them
//   HorizontalCopy(dst, count, c, form), HorizontalComposite(...)
//   QuadPass(top, bottom, fy, c)              the alpha-aware first pass;
//                                             how much transparency it met
//   Halving(top, bottom, dst, count, fy, c)   the halving rows of its level
//   HalvingComposite(top, bottom, dst, count, fy)
//   GroupPass(top, bottom, fy, c)             the alpha-aware first pass of a
//                                             dense row after its plain pass,
//                                             whose items c.quads shares:
//                                             groups of items with a
//                                             transparent tap are substituted
//                                             (kSome or kMost of them)

// The plain pass of a row: a vertical pass over the source columns it reads
// (dense, plus the clamped neighbour of the last column) or over the
// gathered samples (sparse, gathered by the caller), with the flags of what
// it read. Dense rows that sample one row alone (fraction 0, or the clamped
// last row) copy it, and their flags are its own (the other row's are left
// neutral: transparent false, opaque true); rows whose pair of source rows
// follows a row with the same top row filter from the pair's vertical
// deltas, kept for the rows after that share the pair (enlarging).
template <class P>
void PlainPassOf(const std::uint8_t* top, const std::uint8_t* bottom, int fy, const BilinearColumns& c,
                 RowFlags* topFlags, RowFlags* bottomFlags) {
  const PassForm& p = c.plain;
  if (p.sparse) {
    P::Vertical(p.gather, p.gather + 8 * static_cast<std::ptrdiff_t>(c.count), p.left, p.items, fy, c, topFlags,
                bottomFlags, nullptr);
    return;
  }
  const std::ptrdiff_t first = 4 * static_cast<std::ptrdiff_t>(p.firstX);
  RowCache& cache = *c.cache;
  if (fy != 0 && top != bottom) {
    if (cache.runTop == top && cache.runBottom == bottom) {
      ++cache.runRows;
    } else {
      if (cache.runTop) cache.pairsPay = cache.runRows > 1;
      cache.runTop = top, cache.runBottom = bottom, cache.runRows = 1;
    }
  }
  const GroupOutput own{p.shifted, p.groupMask, top != bottom ? bottom + first : nullptr};
  const GroupOutput* groups = p.shifted ? &own : nullptr;
  if (fy == 0 || top == bottom) {
    *topFlags = P::Copy(top + first, p.left, p.items, c, groups);
    *bottomFlags = top == bottom ? *topFlags : RowFlags{false, true};
    cache.groups = p.groupMask;
  } else if (cache.pairTop == top && cache.pairBottom == bottom) {
    P::ApplyPair(top + first, bottom + first, p.items, fy, p.verticalEven, p.verticalOdd, p.left, p.shifted);
    *topFlags = cache.pairFlags[0], *bottomFlags = cache.pairFlags[1];
    cache.groups = p.pairMask;
  } else if (cache.previousTop == top && cache.pairsPay) {
    P::Pair(top + first, bottom + first, p.items, c, p.verticalEven, p.verticalOdd, &cache.pairFlags[0],
            &cache.pairFlags[1], p.pairMask);
    cache.pairTop = top, cache.pairBottom = bottom;
    P::ApplyPair(top + first, bottom + first, p.items, fy, p.verticalEven, p.verticalOdd, p.left, p.shifted);
    *topFlags = cache.pairFlags[0], *bottomFlags = cache.pairFlags[1];
    cache.groups = p.pairMask;
  } else {
    P::Vertical(top + first, bottom + first, p.left, p.items, fy, c, topFlags, bottomFlags, groups);
    cache.groups = p.groupMask;
  }
  cache.previousTop = top;
  std::memcpy(p.left + 4 * static_cast<std::ptrdiff_t>(p.items), p.left + 4 * static_cast<std::ptrdiff_t>(p.items - 1),
              4);
}

template <class P>
void BilinearCompositeRowOf(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count, int fy,
                            const BilinearColumns& c) {
  if (RepeatLastRow(top, bottom, fy, dst, count, false, c.cache)) return;
  if (c.halving) {
    const std::ptrdiff_t first = 4 * static_cast<std::ptrdiff_t>(c.halvingFirst);
    NoteRow(top, bottom, fy, dst, P::HalvingComposite(top + first, bottom + first, dst, count, fy), c.cache);
    return;
  }
  if (c.plain.sparse) GatherPlain32(top, bottom, c);
  RowFlags topFlags, bottomFlags;
  PlainPassOf<P>(top, bottom, fy, c, &topFlags, &bottomFlags);
  P::Deltas(c.plain);
  // With every sample opaque every filtered alpha is 255: the composite is
  // the filtered row itself.
  const bool opaque = topFlags.opaque && bottomFlags.opaque;
  if (opaque)
    P::HorizontalCopy(dst, count, c, c.plain);
  else
    P::HorizontalComposite(dst, count, c, c.plain);
  NoteRow(top, bottom, fy, dst, opaque, c.cache);
}

// Without a transparent sample the substitution changes nothing: the plain
// filter gives the same pixels. Dense rows run the plain pass; where it met
// transparency, only the groups of items with a transparent tap are filtered
// again with the substitution. Dense rows after one that substituted most of
// its groups, sparse rows known to hold transparency, and sparse rows after
// one whose alpha-aware pass met it, go straight to the alpha-aware pass
// (right for any row). Exact 2:1 rows take the halving row.
template <class P>
void TransparentBilinearRowOf(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* dst, int count, int fy,
                              const BilinearColumns& c) {
  if (RepeatLastRow(top, bottom, fy, dst, count, true, c.cache)) return;
  NoteRow(top, bottom, fy, dst, true, c.cache);
  if (c.halving) {
    const std::ptrdiff_t first = 4 * static_cast<std::ptrdiff_t>(c.halvingFirst);
    P::Halving(top + first, bottom + first, dst, count, fy, c);
    return;
  }
  RowCache& cache = *c.cache;
  if (!c.quads.sparse) {
    bool transparent = true;
    if (cache.sticky) {
      cache.sticky = P::QuadPass(top, bottom, fy, c) == Transparency::kMost;
    } else {
      RowFlags topFlags, bottomFlags;
      PlainPassOf<P>(top, bottom, fy, c, &topFlags, &bottomFlags);
      transparent = topFlags.transparent || bottomFlags.transparent;
      if (transparent) cache.sticky = P::GroupPass(top, bottom, fy, c) == Transparency::kMost;
    }
    const PassForm& form = transparent ? c.quads : c.plain;
    P::Deltas(form);
    P::HorizontalCopy(dst, count, c, form);
    return;
  }
  bool transparent = cache.sticky;
  if (!transparent && !c.plain.sparse)
    for (int k = 0; k < 2; ++k)
      if ((cache.row[k] == top || cache.row[k] == bottom) && cache.flags[k].transparent) transparent = true;
  if (!transparent) {
    if (c.plain.sparse) GatherPlain32(top, bottom, c);
    RowFlags topFlags, bottomFlags;
    PlainPassOf<P>(top, bottom, fy, c, &topFlags, &bottomFlags);
    transparent = topFlags.transparent || bottomFlags.transparent;
    if (!c.plain.sparse) {
      cache.row[0] = top, cache.flags[0] = topFlags;
      cache.row[1] = bottom, cache.flags[1] = bottomFlags;
    }
    if (!transparent) {
      P::Deltas(c.plain);
      P::HorizontalCopy(dst, count, c, c.plain);
      return;
    }
  }
  cache.sticky = P::QuadPass(top, bottom, fy, c) != Transparency::kNone;
  P::Deltas(c.quads);
  P::HorizontalCopy(dst, count, c, c.quads);
}

}  // namespace iu::scale

#endif  // IU_SCALE_SCALE_KERNELS_P_H
