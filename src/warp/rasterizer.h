// Scan conversion of one triangle with interpolated source positions.
//
// Each vertex carries a destination position (x a column, y a memory row), a
// depth w and a source position (u a column, v a memory row). The triangle is
// walked row by row between its edges; every covered pixel (X, Y) is sampled
// at exactly (X, Y), and its source position (u, v) goes to the sampler,
// which writes the destination pixel.
//
// Fill rule: pixel (X, Y) is drawn when ceil(top y) <= Y < ceil(bottom y) and
// ceil(left edge x) <= X < ceil(right edge x) on row Y, the edge x being
// carried from row to row by addition. Only triangles whose vertices run
// clockwise on screen (rows increasing downward) draw anything: for the other
// winding the left and right edges are exchanged and every span is empty.
#ifndef IU_WARP_RASTERIZER_H
#define IU_WARP_RASTERIZER_H

#include <cstdint>

#include "base/types.h"
#include "warp/samplers.h"
#include "warp/warp_projective_span_p.h"
#include "warp/warp_span_p.h"

namespace iu::warp {

struct TexVertex {
  double x, y;  // destination column, memory row
  double w;     // depth (1.0 for every vertex the warp builds)
  double u, v;  // source column, memory row
};

// Per-triangle set-up: 1/w, u/w and v/w at the three vertices, then the
// change of each per column (dX) and per row (dY).
struct TexGradients {
  double oneOverW[3];
  double uOverW[3];
  double vOverW[3];
  double dOneOverWdX, dOneOverWdY;
  double dUOverWdX, dUOverWdY;
  double dVOverWdX, dVOverWdY;
};

// One edge, walked from its upper vertex (smaller y) to its lower vertex.
struct TexEdge {
  double X, XStep;      // edge x on the current row, change per row
  std::int32_t Y;       // current row
  std::int32_t Height;  // rows still to walk
  double oneOverW, oneOverWStep;
  double uOverW, uOverWStep;
  double vOverW, vOverWStep;
};

// The sampler of a warp and the source it reads.
struct WarpSampler {
  WarpFilter filter = WarpFilter::kNearest;
  const std::uint8_t* bits = nullptr;
  SourceShape shape;
};

// Gradients of the triangle (v[0], v[1], v[2]). D, the determinant, must not
// be 0.
TexGradients ComputeGradients(const TexVertex v[3]);

// The edge from `top` (vertex index `topIndex`) to `bottom`.
TexEdge SetUpEdge(const TexGradients& g, const TexVertex v[3], int topIndex, int bottomIndex);

// Writes the pixels of triangle (v0, v1, v2) into the 32-bit destination,
// each from the sampler. No argument checks: the vertices are expected inside
// the destination, as WarpQuad places them (rows and columns outside it are
// skipped all the same, and the samplers keep every read inside the source).
// A triangle of zero area (D = 0) draws nothing. Always S_OK.
HRESULT RasterizeTriangle(void* dstBits, const BITMAPINFOHEADER* dstHeader, const TexVertex& v0, const TexVertex& v1,
                          const TexVertex& v2, const WarpSampler& sampler);

}  // namespace iu::warp

#endif  // IU_WARP_RASTERIZER_H
