// An independent, literal model of the warp for the tests: the triangle walk
// with its sort table, edge and span presteps and the per-pixel division by
// 1/w; the samplers by their formulas; the quadrilateral's clamps and its two
// triangles. It shares no code with the component apart from the
// transparent-colour filter of one pixel.
#ifndef IU_TESTS_WARP_REFERENCE_WARP_H
#define IU_TESTS_WARP_REFERENCE_WARP_H

#include <cstdint>
#include <functional>
#include <string>

#include <imageutility/imageutility.h>

namespace iu::test {

struct RefVertex {
  double x, y, w, u, v;
};

// Calls `pixel` for every pixel (column, row) the triangle covers, with the
// interpolated source position.
using RefPixelFn = std::function<void(std::int64_t column, std::int64_t row, double u, double v)>;
void ReferenceTriangle(const RefVertex& v0, const RefVertex& v1, const RefVertex& v2, const RefPixelFn& pixel);

enum class RefFilter { kNearest, kBilinear, kBilinearKeyed };

// A 32-bit source (memory rows, stride width * 4).
struct RefSource {
  const std::uint8_t* bits;
  std::int64_t width, height;
  COLORREF key1 = 0, key2 = 0;
};

// The sampled pixel word. Positions must lie within 1/256 of the source
// (anything further sets *outside and returns 0).
std::uint32_t ReferenceSample(const RefSource& s, RefFilter filter, double u, double v, bool* outside);

// The whole warp on a 32-bit destination of wd x |hd| pixels (memory rows,
// stride wd * 4), for arguments that pass the checks. Returns a description
// of the first sample position outside the source, or "".
std::string ReferenceWarpQuad(std::uint8_t* dst, std::int64_t wd, std::int64_t hd, const POINT points[4],
                              const RefSource& src, LONG sx, LONG sy, LONG sw, LONG sh, RefFilter filter);

}  // namespace iu::test

#endif  // IU_TESTS_WARP_REFERENCE_WARP_H
