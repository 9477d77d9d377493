// The geometry rule every pixel operation follows: how rows, orientation and
// strides follow from a BITMAPINFOHEADER, and how an (x, y, width, height)
// rectangle maps to memory rows of one image, or of a source/destination pair
// (optionally with a mask) of either orientation.
//
// All arithmetic is done in 64 bits; nothing here can overflow or produce a
// pointer outside the rows it describes. Primitives call MapPair or MapSingle
// once and then loop over row pointers; none of them re-derives rows, strides
// or clipping.
//
// Rules in brief (see dib/README.md):
//   * stride: RowBytes (dib/layout.h): width * 4 at 32 bits; width * 3
//     rounded up to a multiple of 4 at 24.
//   * y counts rows from the image's origin edge: the edge whose row is stored
//     last in memory (top of a bottom-up image, bottom of a top-down one).
//   * the destination clips at its right edge and at the edge opposite the
//     origin edge; the source never clips (it must hold the whole rectangle).
//   * a negative destination x or y clips at the left or origin edge and
//     advances the source origin by the same amount.
//   * the picture is always copied upright, whatever the two orientations.
#ifndef IU_DIB_GEOMETRY_H
#define IU_DIB_GEOMETRY_H

#include <cstddef>
#include <cstdint>

#include "base/types.h"
#include "dib/layout.h"

namespace iu {

// A source/destination rectangle mapped to rows. Row pair k (k = 0 .. rows-1)
// is destination row `dst + k * dstStep` and source row `src + k * srcStep`
// (and mask row `mask + k * maskStep`), each already offset to the first pixel
// of the rectangle; pixel i of the pair is at i * pixel size. dstStep is
// negative when the two images have opposite orientations.
struct PairMapping {
  std::int32_t cols = 0;
  std::int32_t rows = 0;
  std::uint8_t* dst = nullptr;
  std::ptrdiff_t dstStep = 0;
  const std::uint8_t* src = nullptr;
  std::ptrdiff_t srcStep = 0;
  const std::uint8_t* mask = nullptr;
  std::ptrdiff_t maskStep = 0;
  int dstPixelBytes = 0;
  int srcPixelBytes = 0;

  bool Empty() const { return rows <= 0 || cols <= 0; }
  std::uint8_t* DstRow(std::int32_t k) const { return dst + static_cast<std::ptrdiff_t>(k) * dstStep; }
  const std::uint8_t* SrcRow(std::int32_t k) const { return src + static_cast<std::ptrdiff_t>(k) * srcStep; }
  const std::uint8_t* MaskRow(std::int32_t k) const { return mask + static_cast<std::ptrdiff_t>(k) * maskStep; }
};

// Arguments of a two-image (or three-image) rectangle operation, in the order
// the primitives take them. dstBitCount and srcBitCount are the exact bit
// counts the variant demands; a mask, when present, must have the source's.
struct PairRequest {
  void* dstBits = nullptr;
  const BITMAPINFOHEADER* dstHeader = nullptr;
  int dstBitCount = 32;
  LONG x = 0, y = 0, width = 0, height = 0;
  const void* srcBits = nullptr;
  const BITMAPINFOHEADER* srcHeader = nullptr;
  int srcBitCount = 32;
  LONG sx = 0, sy = 0;
  bool hasMask = false;
  const void* maskBits = nullptr;
  const BITMAPINFOHEADER* maskHeader = nullptr;
};

// The request of a two-image primitive from its arguments, in the order the
// primitives take them, with the bit count each image must have.
constexpr PairRequest RequestOf(void* dstBits, const BITMAPINFOHEADER* dstHeader, int dstBitCount, LONG x, LONG y,
                                LONG width, LONG height, const void* srcBits, const BITMAPINFOHEADER* srcHeader,
                                int srcBitCount, LONG sx, LONG sy) {
  PairRequest r;
  r.dstBits = dstBits, r.dstHeader = dstHeader, r.dstBitCount = dstBitCount;
  r.x = x, r.y = y, r.width = width, r.height = height;
  r.srcBits = srcBits, r.srcHeader = srcHeader, r.srcBitCount = srcBitCount;
  r.sx = sx, r.sy = sy;
  return r;
}

// The same with a mask, which comes after the source as in the masked
// primitives' arguments.
constexpr PairRequest RequestOf(void* dstBits, const BITMAPINFOHEADER* dstHeader, int dstBitCount, LONG x, LONG y,
                                LONG width, LONG height, const void* srcBits, const BITMAPINFOHEADER* srcHeader,
                                int srcBitCount, const void* maskBits, const BITMAPINFOHEADER* maskHeader, LONG sx,
                                LONG sy) {
  PairRequest r =
      RequestOf(dstBits, dstHeader, dstBitCount, x, y, width, height, srcBits, srcHeader, srcBitCount, sx, sy);
  r.hasMask = true, r.maskBits = maskBits, r.maskHeader = maskHeader;
  return r;
}

// Checks the request and maps it. Returns E_INVALIDARG on a null pointer, a
// bit count other than the demanded one, a negative source origin or a source
// (or mask) too small for the rectangle; otherwise S_OK with `out` filled
// (possibly Empty(): the destination clipped the rectangle to nothing).
HRESULT MapPair(const PairRequest& request, PairMapping* out);

// Where the rows of a single-image rectangle are counted from.
enum class RowOrigin {
  kOriginEdge,   // y counts from the origin edge (the pairing rule above)
  kMemoryStart,  // y counts memory rows from row 0
};

// A rectangle of one image mapped to memory rows firstRow .. firstRow+rows-1,
// ascending; `first` points at pixel x of memory row firstRow.
struct SingleMapping {
  std::int32_t cols = 0;
  std::int32_t rows = 0;
  std::int64_t firstRow = 0;
  std::int64_t x = 0;  // first column, after clipping
  std::uint8_t* first = nullptr;
  std::ptrdiff_t stride = 0;
  int pixelBytes = 0;

  bool Empty() const { return rows <= 0 || cols <= 0; }
  std::uint8_t* Row(std::int32_t k) const { return first + static_cast<std::ptrdiff_t>(k) * stride; }
};

struct SingleRequest {
  void* bits = nullptr;
  const BITMAPINFOHEADER* header = nullptr;
  int bitCount = 32;  // exact bit count demanded
  LONG x = 0, y = 0, width = 0, height = 0;
  RowOrigin origin = RowOrigin::kOriginEdge;
  bool heightSigned = false;  // true: a negative height leaves nothing (else |height|)
};

// The request of a single-image primitive: y counts from the origin edge and
// a negative height acts as its absolute value unless the caller says otherwise.
constexpr SingleRequest RequestOf(void* bits, const BITMAPINFOHEADER* header, int bitCount, LONG x, LONG y, LONG width,
                                  LONG height) {
  SingleRequest r;
  r.bits = bits, r.header = header, r.bitCount = bitCount;
  r.x = x, r.y = y, r.width = width, r.height = height;
  return r;
}

// Checks (null pointers, bit count) and maps a single-image rectangle. A
// negative x or y clips at the left or near edge. Returns E_INVALIDARG or S_OK.
HRESULT MapSingle(const SingleRequest& request, SingleMapping* out);

}  // namespace iu

#endif  // IU_DIB_GEOMETRY_H
