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
  for (int i = from; i < to; ++i) {
    const std::ptrdiff_t x0 = c.sparse ? c.x0[i] : c.firstX + i, x1 = std::min<std::ptrdiff_t>(x0 + 1, c.lastX);
    QuadSamples q{Load32(top + 4 * x0),
                  Load32(top + 4 * x1),
                  Load32(bottom + 4 * x0),
                  Load32(bottom + 4 * x1),
                  false,
                  false,
                  false,
                  false};
    if (c.keyed) {
      q.t00 = IsTransparentKeyed(q.p00, c.key1, c.key2), q.t01 = IsTransparentKeyed(q.p01, c.key1, c.key2);
      q.t10 = IsTransparentKeyed(q.p10, c.key1, c.key2), q.t11 = IsTransparentKeyed(q.p11, c.key1, c.key2);
    } else {
      q.t00 = IsTransparent(q.p00), q.t01 = IsTransparent(q.p01);
      q.t10 = IsTransparent(q.p10), q.t11 = IsTransparent(q.p11);
    }
    const FilteredColumns f = TransparentBilinearColumns(q, fy);
    Store32(c.left + 4 * i, f.left);
    Store32(c.right + 4 * i, f.right);
  }
}

namespace {
// The filtered source pixel of destination pixel j of the horizontal pass.
inline void Horizontal(int j, const BilinearColumns& c, int s[4]) {
  const std::ptrdiff_t item = c.index ? c.index[j] : j;
  const std::uint8_t *l = c.left + 4 * item, *r = c.right + 4 * item;
  for (int ch = 0; ch < 4; ++ch) s[ch] = BilinearStep(l[ch], r[ch], c.fx[j]);
}
}  // namespace

void HorizontalCopy32_Scalar(std::uint8_t* dst, int from, int to, const BilinearColumns& c) {
  for (int j = from; j < to; ++j) {
    int s[4];
    Horizontal(j, c, s);
    for (int ch = 0; ch < 4; ++ch) dst[4 * j + ch] = static_cast<std::uint8_t>(s[ch]);
  }
}

void HorizontalComposite32_Scalar(std::uint8_t* dst, int from, int to, const BilinearColumns& c) {
  for (int j = from; j < to; ++j) {
    int s[4];
    Horizontal(j, c, s);
    std::uint8_t* d = dst + 4 * j;
    const int a = AlphaWeight(s[3]);
    for (int ch = 0; ch < 3; ++ch) d[ch] = BlendChannel(d[ch], s[ch], a);
    d[3] = 255;
  }
}

void GatherComposite32(const std::uint8_t* top, const std::uint8_t* bottom, const BilinearColumns& c) {
  const std::ptrdiff_t n = c.count;
  std::uint8_t* g = c.gather;
  for (std::ptrdiff_t j = 0; j < n; ++j) {
    const std::ptrdiff_t x0 = c.x0[j], x1 = std::min(c.x0[j] + 1, c.lastX);
    std::memcpy(g + 4 * j, top + 4 * x0, 4);
    std::memcpy(g + 4 * (n + j), top + 4 * x1, 4);
    std::memcpy(g + 4 * (2 * n + j), bottom + 4 * x0, 4);
    std::memcpy(g + 4 * (3 * n + j), bottom + 4 * x1, 4);
  }
}

BilinearPlan::~BilinearPlan() {
  std::free(memory_);
}

bool BilinearPlan::Build(Kind kind, BilinearColumns* c) {
  std::free(memory_);
  memory_ = nullptr;
  const std::size_t n = static_cast<std::size_t>(c->count);
  const std::int32_t first = c->x0[0], last = c->x0[n - 1];
  c->firstX = first;
  c->index = nullptr;
  std::size_t indexBytes = 0, passPixels = 0, gatherPixels = 0;
  if (kind == Kind::kComposite) {
    // Dense: one vertical pass over the source columns the row reads, and
    // each destination pixel reads its pair from there. Sparse (shrinking a
    // lot): the samples of each destination pixel are gathered first, so the
    // work follows the destination width, not the source width.
    const std::int64_t span = static_cast<std::int64_t>(std::min(last + 1, c->lastX)) - first + 1;
    c->sparse = span > 3 * static_cast<std::int64_t>(n) + 16;
    c->passCount = c->sparse ? static_cast<std::int32_t>(2 * n) : static_cast<std::int32_t>(span);
    passPixels = static_cast<std::size_t>(c->passCount) + 1 + kSlack;
    gatherPixels = c->sparse ? 4 * n : 0;
  } else {
    // One alpha-aware vertical filter per source column when enlarging, one
    // per destination column otherwise.
    const std::int64_t span = static_cast<std::int64_t>(last) - first + 1;
    c->sparse = span > static_cast<std::int64_t>(n);
    c->passCount = c->sparse ? static_cast<std::int32_t>(n) : static_cast<std::int32_t>(span);
    passPixels = 2 * (static_cast<std::size_t>(c->passCount) + kSlack);
  }
  if (!c->sparse) indexBytes = (n * 4 + 31) & ~std::size_t{31};
  memory_ = AllocateScratch(indexBytes + 4 * (passPixels + gatherPixels));
  if (!memory_) return false;
  auto* base = static_cast<std::uint8_t*>(memory_);
  if (!c->sparse) {
    auto* index = reinterpret_cast<std::int32_t*>(base);
    for (std::size_t j = 0; j < n; ++j) index[j] = c->x0[j] - first;
    c->index = index;
  }
  std::uint8_t* pass = base + indexBytes;
  std::memset(pass, 0, 4 * passPixels);  // the slack is read (never used) by whole-vector loads
  c->left = pass;
  if (kind == Kind::kComposite)
    c->right = pass + (c->sparse ? 4 * n : 4);
  else
    c->right = pass + 4 * (static_cast<std::size_t>(c->passCount) + kSlack);
  c->gather = gatherPixels ? pass + 4 * passPixels : nullptr;
  return true;
}

const ScaleKernels& KernelsFor(cpu::Level level) {
  static const ScaleKernels kScalar{PointRow32_Scalar, PointCompositeRow32_Scalar, BilinearCompositeRow32_Scalar,
                                    TransparentBilinearRow32_Scalar};
#if defined(IU_SIMD_SSE2)
  static const ScaleKernels kSSE2{PointRow32_SSE2, PointCompositeRow32_SSE2, BilinearCompositeRow32_SSE2,
                                  TransparentBilinearRow32_SSE2};
#endif
#if defined(IU_SIMD_AVX2)
  static const ScaleKernels kAVX2{PointRow32_AVX2, PointCompositeRow32_AVX2, BilinearCompositeRow32_AVX2,
                                  TransparentBilinearRow32_AVX2};
  if (level == cpu::Level::kAVX2) return kAVX2;
#endif
#if defined(IU_SIMD_SSE2)
  if (level >= cpu::Level::kSSE2) return kSSE2;
#endif
  (void)level;
  return kScalar;
}

}  // namespace iu::scale
