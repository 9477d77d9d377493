/*
 * Rewrites only the alpha byte of pixels in a rectangle of a 32-bit image. Each entry point maps
 * the rectangle first and returns early on failure or an empty mapping. Set and invert then choose
 * a row kernel once per call by CPU level and run it over the mapping's runs. Key-edge softening
 * uses one scalar row function and walks row by row, because it also reads the following memory
 * row.
 */
#include "alpha/alpha_channel.h"

#include "alpha/alpha_channel_p.h"
#include "dib/geometry.h"
#include "dib/pixel.h"
#include "dib/row_runs.h"

namespace iu {

// The AVX2 version leaves its last 0 to 7 pixels to this loop, so a count of 0 must do nothing.
void SetAlphaRow32_Scalar(std::uint8_t* row, int count, std::uint8_t alpha) {
  for (int i = 0; i < count; ++i) row[i * 4 + 3] = alpha;
}

// 255 - a flips every bit of a, which is why the AVX2 XOR gives the same bytes.
void InvertAlphaRow32_Scalar(std::uint8_t* row, int count) {
  for (int i = 0; i < count; ++i) row[i * 4 + 3] = static_cast<std::uint8_t>(255 - row[i * 4 + 3]);
}

void SoftenKeyEdgesRow32_Scalar(std::uint8_t* row, const std::uint8_t* next, int count, bool rightExists,
                                std::uint32_t key) {
  // A neighbour outside the image counts as not the key.
  const auto notKey = [key](const std::uint8_t* p) { return (Load32(p) & kColorMask) != key; };
  for (int i = 0; i < count; ++i) {
    std::uint8_t* p = row + i * 4;
    if (!notKey(p)) continue;
    const bool right = i + 1 < count || rightExists;
    int n = 1;
    // Testing !right first keeps p + 4 from being read past the image's last column.
    n += !right || notKey(p + 4);
    n += !next || notKey(next + i * 4);
    n += !next || !right || notKey(next + i * 4 + 4);
    // With one neighbour in the key colour n is 3, so alpha 200 becomes 600 >> 2 = 150; n = 4
    // leaves it unchanged.
    p[3] = static_cast<std::uint8_t>((p[3] * n) >> 2);
  }
}

const AlphaChannelKernels& AlphaChannelKernelsFor(cpu::Level level) {
  static constexpr AlphaChannelKernels kScalar{SetAlphaRow32_Scalar, InvertAlphaRow32_Scalar};
#if defined(IU_SIMD_SSE2)
  static constexpr AlphaChannelKernels kSSE2{SetAlphaRow32_SSE2, InvertAlphaRow32_SSE2};
#endif
#if defined(IU_SIMD_AVX2)
  static constexpr AlphaChannelKernels kAVX2{SetAlphaRow32_AVX2, InvertAlphaRow32_AVX2};
#endif
  return cpu::Pick(level, kScalar, IU_IF_SSE2(&kSSE2), IU_IF_AVX2(&kAVX2));
}

HRESULT SetAlphaRect32(void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width, LONG height,
                       LONG alpha) {
  SingleMapping m;
  const HRESULT hr = MapSingle(RequestOf(bits, header, 32, x, y, width, height), &m);
  if (hr != S_OK || m.Empty()) return hr;
  const SetAlphaKernel kernel = AlphaChannelKernelsFor(cpu::Current()).setAlpha;
  // The clamp must precede the narrowing cast, which alone would turn 300 into 44 instead of 255.
  const auto value = static_cast<std::uint8_t>(ClampByte(alpha));
  ForEachRun(m, [&](std::uint8_t* row, int count) { kernel(row, count, value); });
  return S_OK;
}

HRESULT InvertAlphaRect32(void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width, LONG height) {
  SingleMapping m;
  const HRESULT hr = MapSingle(RequestOf(bits, header, 32, x, y, width, height), &m);
  if (hr != S_OK || m.Empty()) return hr;
  const InvertAlphaKernel kernel = AlphaChannelKernelsFor(cpu::Current()).invertAlpha;
  ForEachRun(m, [&](std::uint8_t* row, int count) { kernel(row, count); });
  return S_OK;
}

HRESULT SoftenKeyEdgesRect32(void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width, LONG height,
                             COLORREF key) {
  SingleMapping m;
  const HRESULT hr = MapSingle(RequestOf(bits, header, 32, x, y, width, height), &m);
  if (hr != S_OK || m.Empty()) return hr;
  const ImageLayout layout = LayoutOf(*header);
  // True when the image continues past the rectangle, so the last column compares against a real
  // pixel.
  const bool rightExists = m.x + m.cols < layout.width;
  const std::uint32_t k = KeyToPixel(key);
  for (std::int32_t row = 0; row < m.rows; ++row) {
    // Memory row firstRow + row; the next one exists below row H - 1.
    const bool hasNext = m.firstRow + row + 1 < layout.rows;
    std::uint8_t* p = m.Row(row);
    SoftenKeyEdgesRow32_Scalar(p, hasNext ? p + m.stride : nullptr, m.cols, rightExists, k);
  }
  return S_OK;
}

}  // namespace iu
