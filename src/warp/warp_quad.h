// The quadrilateral warp: a rectangle of a 32-bit source drawn onto four
// points of a 32-bit destination as two triangles.
#ifndef IU_WARP_WARP_QUAD_H
#define IU_WARP_WARP_QUAD_H

#include "base/types.h"
#include "warp/warp_span_p.h"

namespace iu::warp {

// Point i of `points` (x a column, y counted from the destination's origin
// edge) receives this corner of the source rectangle (sx, sy, |sw|, |sh|),
// rows counted from the source's origin edge: P0 (sx, sy), P1 the last column
// of row sy, P2 the first column of the last row, P3 the last column of the
// last row. Points outside the destination are moved onto its border.
//
// E_INVALIDARG on a null pointer, a count other than 4, an image that is not
// 32-bit or has no pixel (width <= 0 or height 0), a negative sx or sy, or
// sx + sw / sy + sh beyond the source (compared with their signs). key1 and
// key2 are used by the keyed filter only.
HRESULT WarpQuad(void* dstBits, const BITMAPINFOHEADER* dstHeader, const POINT* points, LONG count, const void* srcBits,
                 const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, LONG sw, LONG sh, WarpFilter filter,
                 COLORREF key1 = 0, COLORREF key2 = 0);

// As WarpQuad, but through the projective map that takes the source
// rectangle's corners to the four points: straight lines of the source stay
// straight, and both triangles follow the one map (1/w interpolated per
// pixel). The clamped points must form a strictly convex quadrilateral
// (E_INVALIDARG otherwise: three on one line, crossing sides, a reflex
// corner); a mirrored placement draws nothing, as in WarpQuad.
HRESULT WarpQuadPerspective(void* dstBits, const BITMAPINFOHEADER* dstHeader, const POINT* points, LONG count,
                            const void* srcBits, const BITMAPINFOHEADER* srcHeader, LONG sx, LONG sy, LONG sw, LONG sh,
                            WarpFilter filter, COLORREF key1 = 0, COLORREF key2 = 0);

}  // namespace iu::warp

#endif  // IU_WARP_WARP_QUAD_H
