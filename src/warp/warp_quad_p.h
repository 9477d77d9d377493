// Set-up shared by the quadrilateral warps.
#ifndef IU_WARP_WARP_QUAD_P_H
#define IU_WARP_WARP_QUAD_P_H

#include "base/types.h"
#include "warp/rasterizer.h"

namespace iu::warp {

// The checks of a warp request and its four vertices with w = 1: point i
// clamped into the destination (x a column, y a memory row) with its source
// corner clamped into the source (u a column, v a memory row). E_INVALIDARG
// as WarpQuad states.
HRESULT QuadVertices(void* dstBits, const BITMAPINFOHEADER* dstHeader, const POINT* points, LONG count,
                     const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, LONG sw, LONG sh,
                     TexVertex v[4]);

// The perspective depths of four vertices placed by QuadVertices: w of each
// vertex set so that interpolating 1/w, u/w and v/w across either triangle
// gives the projective map of the source rectangle onto the quadrilateral
// P0 P1 P3 P2. False when the points do not form a strictly convex
// quadrilateral (three of them on one line, a crossing or a reflex corner).
bool SetPerspectiveDepths(TexVertex v[4]);

}  // namespace iu::warp

#endif  // IU_WARP_WARP_QUAD_P_H
