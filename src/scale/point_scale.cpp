#include "scale/point_scale.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "dib/pixel.h"
#include "scale/scale_kernels_p.h"
#include "scale/scaled_walk.h"

namespace iu {
namespace {

using scale::Request;
using scale::ScaledRequest;
using scale::ScaledWalk;

// 32 -> 24: colour blended by source alpha.
void PointCompositeRow32to24(const std::uint8_t* src, std::uint8_t* dst, int count, const std::int32_t* xpos) {
  for (int j = 0; j < count; ++j, dst += 3) {
    const std::uint8_t* s = src + 4 * static_cast<std::ptrdiff_t>(xpos[j]);
    const int a = AlphaWeight(s[3]);
    dst[0] = BlendChannel(dst[0], s[0], a);
    dst[1] = BlendChannel(dst[1], s[1], a);
    dst[2] = BlendChannel(dst[2], s[2], a);
  }
}

// 24 -> 32 and 24 -> 24: colour copied; a 32-bit destination becomes opaque.
void PointCopyRow24(const std::uint8_t* src, std::uint8_t* dst, int count, const std::int32_t* xpos, int dstBytes) {
  for (int j = 0; j < count; ++j, dst += dstBytes) {
    std::memcpy(dst, src + 3 * static_cast<std::ptrdiff_t>(xpos[j]), 3);
    if (dstBytes == 4) dst[3] = 255;
  }
}

// A column map that is an exact integer pattern, served by a span row: each
// source pixel twice (2x), or every other one (2:1). The table's positions
// are checked one by one, so any rounding of the step that breaks the
// pattern (or a clipped start on an odd column of a 2x map) is caught here.
struct SpanForm {
  scale::PointSpanRowFn row = nullptr;
  std::int32_t first = 0;  // source column of destination column 0
  bool lead = false;       // 2x starting on the second copy of a pixel: column 0 alone, then the pattern
};

// Span-row copies that touch more bytes than this (destination written
// plus source read) stream their stores: beyond the last-level cache (32 MB
// on the machine measured, shared), a normal store first reads its line
// from memory. In A/B runs 1920 x 1080 -> 3840 x 2160 (41 MB) took about a
// fifth less time with streaming stores, while 1024 x 1024 -> 2048 x 2048
// (21 MB) and 3840 x 2160 -> 1920 x 1080 (25 MB) took more, so the line
// sits between.
constexpr std::int64_t kStreamingBytes = std::int64_t{24} << 20;
std::atomic<std::int64_t> g_streamingBytes{kStreamingBytes};

SpanForm SpanFormOf(const std::int32_t* xpos, std::int32_t cols, const scale::PointSpanKernels& kernels) {
  SpanForm form;
  if (cols < 16) return form;  // too short for a span row to gain anything
  // Positions lie in 0 .. 2^31 - 1 and cols < 2^31: the differences below
  // fit 64 bits. Most other maps leave the pattern by the last entry, which
  // is checked first; the full check has no branch per entry.
  const std::int64_t first = xpos[0], last = cols - 1;
  std::int64_t off = 0;
  if (xpos[1] == first + 2) {
    if (xpos[last] != first + 2 * last) return form;
    for (std::int32_t j = 0; j < cols; ++j) off |= xpos[j] - (first + 2 * std::int64_t{j});
    if (off != 0) return form;
    form.row = kernels.halved;
  } else {
    const int phase = xpos[1] == first + 1 ? 1 : 0;
    if (xpos[last] != first + ((last + phase) >> 1)) return form;
    for (std::int32_t j = 0; j < cols; ++j) off |= xpos[j] - (first + ((std::int64_t{j} + phase) >> 1));
    if (off != 0) return form;
    form.row = kernels.doubled;
    form.lead = phase == 1;
  }
  form.first = xpos[0];
  return form;
}

// The rows of a span-row copy with streaming stores. Streamed rows are not
// in the cache, so a repeated source row is not copied from the row before:
// the doubled row writes both destination rows of a source row in one pass.
HRESULT StreamSpanRows(const ScaledWalk& walk, const SpanForm& span, const scale::PointSpanKernels& spans) {
  const std::int32_t cols = walk.cols();
  const std::ptrdiff_t skip = span.lead ? 1 : 0;  // a lead pixel, copied alone
  for (std::int32_t k = 0; k < walk.rows();) {
    const scale::RowSample row = walk.Row(k);
    const std::uint8_t* s = row.row + 4 * static_cast<std::ptrdiff_t>(span.first);
    std::uint8_t* d = walk.DstRow(k);
    if (span.row == spans.halved) {
      spans.halvedStream(s, d, cols);
      ++k;
      continue;
    }
    std::uint8_t* d2 = k + 1 < walk.rows() && walk.Row(k + 1).y0 == row.y0 ? walk.DstRow(k + 1) : nullptr;
    if (skip) {
      std::memcpy(d, s, 4);
      if (d2) std::memcpy(d2, s, 4);
    }
    spans.doubledStream(s + 4 * skip, d + 4 * skip, d2 ? d2 + 4 * skip : nullptr, cols - static_cast<int>(skip));
    k += d2 ? 2 : 1;
  }
  return S_OK;
}

}  // namespace

HRESULT PointScaleCompositeRect(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG dw, LONG dh,
                                const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, LONG sw,
                                LONG sh) {
  if (!dstHeader || !srcHeader) return E_INVALIDARG;
  const int dstBitCount = dstHeader->biBitCount > 24 ? 32 : 24;
  const int srcBitCount = srcHeader->biBitCount > 24 ? 32 : 24;
  ScaledWalk walk;
  const HRESULT hr =
      walk.Map(Request(dstBits, dstHeader, dstBitCount, x, y, dw, dh, srcBits, srcHeader, srcBitCount, sx, sy, sw, sh),
               scale::Samples::kPoints);
  if (hr != S_OK || walk.Empty()) return hr;
  const scale::PointRowFn composite = scale::ScaleKernelsFor(cpu::Current()).pointComposite;
  const std::int32_t* xpos = walk.XPositions();
  for (std::int32_t k = 0; k < walk.rows(); ++k) {
    const std::uint8_t* s = walk.Row(k).row;
    std::uint8_t* d = walk.DstRow(k);
    if (srcBitCount == 24)
      PointCopyRow24(s, d, walk.cols(), xpos, walk.dstPixelBytes());
    else if (dstBitCount == 32)
      composite(s, d, walk.cols(), xpos);
    else
      PointCompositeRow32to24(s, d, walk.cols(), xpos);
  }
  return S_OK;
}

HRESULT PointScaleCopyRect32(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y, LONG dw, LONG dh,
                             const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, LONG sw,
                             LONG sh) {
  ScaledWalk walk;
  const HRESULT hr = walk.Map(Request(dstBits, dstHeader, 32, x, y, dw, dh, srcBits, srcHeader, 32, sx, sy, sw, sh),
                              scale::Samples::kPoints);
  if (hr != S_OK || walk.Empty()) return hr;
  const cpu::Level level = cpu::Current();
  const scale::PointRowFn copy = scale::ScaleKernelsFor(level).pointCopy;
  const scale::PointSpanKernels& spans = scale::PointSpanKernelsFor(level);
  const SpanForm span = SpanFormOf(walk.XPositions(), walk.cols(), spans);
  const std::int32_t cols = walk.cols();
  const std::size_t rowBytes = static_cast<std::size_t>(cols) * 4;
  // Bytes the call touches: every destination row, and the source bytes a
  // span row reads for each distinct source row (at most one per row). Each
  // term lies inside an addressable image, so below 2^63; the sum fits 64
  // unsigned bits.
  const std::uint64_t sourceRows = std::min<std::uint64_t>(walk.rows(), walk.LastRow() + std::uint64_t{1});
  const std::uint64_t touched = std::uint64_t{static_cast<std::uint32_t>(walk.rows())} * rowBytes +
                                sourceRows * static_cast<std::uint64_t>(cols) * (span.row == spans.halved ? 8 : 2);
  const bool stream =
      span.row && touched >= static_cast<std::uint64_t>(g_streamingBytes.load(std::memory_order_relaxed));
  const auto make = [&](const std::uint8_t* src, std::uint8_t* out) {
    if (!span.row) return copy(src, out, cols, walk.XPositions());
    const std::uint8_t* s = src + 4 * static_cast<std::ptrdiff_t>(span.first);
    if (!span.lead) return span.row(s, out, cols);
    std::memcpy(out, s, 4);
    span.row(s + 4, out + 4, cols - 1);
  };
  if (stream) return StreamSpanRows(walk, span, spans);
  std::int32_t previous = -1;
  for (std::int32_t k = 0; k < walk.rows(); ++k) {
    const scale::RowSample row = walk.Row(k);
    std::uint8_t* d = walk.DstRow(k);
    // Enlarging repeats source rows: a row that samples the same source row
    // as the one before is that row again.
    if (row.y0 == previous)
      std::memcpy(d, d - walk.dstStep(), rowBytes);
    else
      make(row.row, d);
    previous = row.y0;
  }
  return S_OK;
}

namespace scale {
std::int64_t SetPointStreamingThresholdForTesting(std::int64_t bytes) {
  return g_streamingBytes.exchange(bytes < 0 ? kStreamingBytes : bytes, std::memory_order_relaxed);
}
}  // namespace scale

}  // namespace iu
