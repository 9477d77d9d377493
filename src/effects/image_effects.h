// The image effects: new 32-bit images made from a source image and its
// shape (the pixels whose colour is not a key colour).
//
// Each effect creates its result and work images through `self`, destroys the
// work images before returning and destroys everything it made on every
// failure, returning null. Every canvas an effect is defined with is checked
// before the first is made; work images that are transparent but for the
// source's shape are held as the shape alone, so an effect costs its result
// and images of the source's size. The source is never changed. Offsets are in
// picture terms (x from the left, y from the top), whatever the source's
// orientation; canvas sizes use |biHeight|.
#ifndef IU_EFFECTS_IMAGE_EFFECTS_H
#define IU_EFFECTS_IMAGE_EFFECTS_H

#include <cstdint>

#include "base/types.h"

namespace iu {

// A canvas grown by |dx| x |dy| holding a soft shadow of the shape in
// `shadowColor` with `shadowAlpha` (clamped), offset by about half of
// (dx, dy) and blurred by about the other half, under the source's non-key
// pixels. Bottom-up. Null when dx and dy are both negative, or when the
// result or the work image (the result grown by the blur radius) could not be
// an image.
DibImage* MakeDropShadow(IImageUtility& self, DibImage* source, LONG dx, LONG dy, COLORREF key, COLORREF shadowColor,
                         LONG shadowAlpha);

// A copy of the source (same orientation) with a frame of `width` pixels
// lightened or darkened by `amount`: IU_BEVEL_RAISED (lit from the top left),
// IU_BEVEL_SUNKEN, anything else lightens every edge.
DibImage* MakeBevel(IImageUtility& self, DibImage* source, LONG width, LONG amount, LONG style);

// A copy of the source (same orientation) with its shape laid over it as
// black blurred by `radius`. Null for a negative radius.
DibImage* MakeBlurredSilhouette(IImageUtility& self, DibImage* source, LONG radius, COLORREF key);

// Adds a bevel frame in place to a 24- or 32-bit image: four bands of `width`
// pixels along the edges, meeting on the corner diagonals, each adding a
// delta to blue, green and red (clamped to 0 ... 255; alpha untouched), in
// the order bottom, right, top, left of the picture. Bottom and right get
// -amount for IU_BEVEL_RAISED, the others +amount; top and left get -amount
// for IU_BEVEL_SUNKEN. Corner diagonals take two deltas, one after the other. Refused
// with E_INVALIDARG, nothing changed, when a pointer is null, the width
// exceeds the image's width or row count, or the depth is not 24 or 32.
HRESULT BevelFrame(void* bits, const BITMAPINFOHEADER* header, LONG width, LONG amount, LONG style);

// Test hook: the pixel bytes of the images (results and work images) that
// the effects run on this thread have made since the last call.
std::uint64_t TakeCanvasBytesForTesting();

}  // namespace iu

#endif  // IU_EFFECTS_IMAGE_EFFECTS_H
