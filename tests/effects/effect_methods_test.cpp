// The fill and over methods as a host calls them: handle and raw forms on
// records the component made, their dispatch on depth and their refusals.
#include <gtest/gtest.h>

#include <vector>

#include "component.h"

namespace iu {
namespace {

using test::RecordPixel;
using test::SetRecordPixel;

// Rows given to SetRecordPixel and RecordPixel are in memory order, while y in the calls counts
// from the last stored row: y = 0 of a 3-row image is record row 2 in both orientations.
class EffectMethods : public test::ComponentTest {
 protected:
  // A negative h makes a top-down image. fill is a pixel word with blue in its low byte, not a
  // COLORREF.
  DibImage* Image(LONG w, LONG h, LONG bits, std::uint32_t fill) {
    DibImage* image = utility->CreateImage(w, h, bits);
    // The sign of h gives only the orientation, so -3 still means 3 rows to fill.
    const LONG rows = h < 0 ? -h : h;
    for (LONG r = 0; r < rows; ++r)
      for (LONG x = 0; x < w; ++x) SetRecordPixel(image, x, r, fill);
    return image;
  }
};

TEST_F(EffectMethods, FillRectPaintsBothDepthsThroughEitherForm) {
  DibImage* a = Image(4, 3, 32, 0);
  DibImage* b = Image(5, -3, 24, 0x000000);
  // y counts from the origin edge: the top of the bottom-up image.
  ASSERT_EQ(utility->FillRect(a, 1, 0, 2, 1, 0x00332211, 128), S_OK);
  // The COLORREF has red 0x11 in its low byte where the pixel word has blue, so the bytes swap. At
  // 32 bits the opacity 128 is stored as alpha 0x80 and nothing is blended.
  EXPECT_EQ(RecordPixel(a, 1, 2), 0x80112233u);
  EXPECT_EQ(RecordPixel(a, 0, 2), 0u);
  EXPECT_EQ(RecordPixel(a, 1, 1), 0u);
  ASSERT_EQ(utility->FillRectRaw(b->bits, &b->info.bmiHeader, 0, 0, 5, 3, 0x00FFFFFF, 255), S_OK);
  EXPECT_EQ(RecordPixel(b, 4, 2), 0xFFFFFFu);
  // Blends black into the white left by the raw call: 255 + ((0 - 255) * 128 >> 8) = 255 - 128 =
  // 127, since the shift rounds down.
  ASSERT_EQ(utility->FillRect(b, 0, 0, 1, 1, 0x00000000, 127), S_OK);  // weight 128
  EXPECT_EQ(RecordPixel(b, 0, 2), 0x7F7F7Fu);                          // the bottom row of a top-down image

  EXPECT_EQ(utility->FillRect(nullptr, 0, 0, 1, 1, 0, 255), E_INVALIDARG);
  EXPECT_EQ(utility->FillRectRaw(nullptr, &a->info.bmiHeader, 0, 0, 1, 1, 0, 255), E_INVALIDARG);
  EXPECT_EQ(utility->FillRectRaw(a->bits, nullptr, 0, 0, 1, 1, 0, 255), E_INVALIDARG);
  EXPECT_EQ(utility->FillRect(b, -1, 0, 1, 1, 0, 255), E_INVALIDARG);
  // Only the depth differs from a's own header, so the refusal comes from biBitCount and not from
  // the pixels or extents.
  BITMAPINFOHEADER h16 = a->info.bmiHeader;
  h16.biBitCount = 16;
  EXPECT_EQ(utility->FillRectRaw(a->bits, &h16, 0, 0, 1, 1, 0, 255), E_INVALIDARG);
  utility->DestroyImage(a);
  utility->DestroyImage(b);
}

TEST_F(EffectMethods, ShapeFillsPaintOnlyTheShapeThroughEitherForm) {
  // Source: key colour 0x00102030 (COLORREF) except pixel 1 (alpha 50) and
  // pixel 2 (alpha 250).
  DibImage* src = Image(3, 1, 32, 0xFF302010);
  SetRecordPixel(src, 1, 0, 0x32000000);
  SetRecordPixel(src, 2, 0, 0xFA000000);
  const COLORREF key = 0x00102030;
  for (LONG bits : {32, 24}) {
    SCOPED_TRACE(bits);
    DibImage* dst = Image(3, 1, bits, 0);
    // COLORREF 0x00FF0000 is pure blue, the low byte of a pixel; opacity 255 becomes alpha at 32
    // bits and an exact colour at 24.
    const std::uint32_t painted = bits == 32 ? 0xFF0000FFu : 0x0000FFu;
    ASSERT_EQ(utility->FillShape(dst, 0, 0, 3, 1, src, 0, 0, 0x00FF0000, 255, key), S_OK);
    EXPECT_EQ(RecordPixel(dst, 0, 0), 0u);
    EXPECT_EQ(RecordPixel(dst, 1, 0), painted);
    EXPECT_EQ(RecordPixel(dst, 2, 0), painted);
    // Clears what FillShape painted, or a range call that painted nothing would look the same as
    // one that worked.
    SetRecordPixel(dst, 1, 0, 0), SetRecordPixel(dst, 2, 0, 0);
    // The ends are out of order and 300 exceeds a byte, so they act as 100 ... 255: alpha 50 is
    // skipped, 250 painted.
    ASSERT_EQ(utility->FillShapeAlphaRangeRaw(dst->bits, &dst->info.bmiHeader, 0, 0, 3, 1, src, 0, 0, 0x00FF0000, 255,
                                              key, 300, 100),
              S_OK);
    EXPECT_EQ(RecordPixel(dst, 1, 0), 0u);
    EXPECT_EQ(RecordPixel(dst, 2, 0), painted);
    // The range includes its ends: pixel 1, still 0 after the call before, has alpha 50 and is
    // painted at the upper end.
    ASSERT_EQ(utility->FillShapeAlphaRange(dst, 0, 0, 3, 1, src, 0, 0, 0x00FF0000, 255, key, 0, 50), S_OK);
    EXPECT_EQ(RecordPixel(dst, 1, 0), painted);

    EXPECT_EQ(utility->FillShape(dst, 0, 0, 1, 1, nullptr, 0, 0, 0, 255, key), E_INVALIDARG);
    EXPECT_EQ(utility->FillShape(nullptr, 0, 0, 1, 1, src, 0, 0, 0, 255, key), E_INVALIDARG);
    EXPECT_EQ(utility->FillShapeRaw(nullptr, &dst->info.bmiHeader, 0, 0, 1, 1, src, 0, 0, 0, 255, key), E_INVALIDARG);
    EXPECT_EQ(utility->FillShapeAlphaRangeRaw(dst->bits, nullptr, 0, 0, 1, 1, src, 0, 0, 0, 255, key, 0, 255),
              E_INVALIDARG);
    EXPECT_EQ(utility->FillShapeAlphaRange(dst, 0, 0, 1, 1, nullptr, 0, 0, 0, 255, key, 0, 255), E_INVALIDARG);
    EXPECT_EQ(utility->FillShapeRaw(dst->bits, &dst->info.bmiHeader, 0, 0, 4, 1, src, 0, 0, 0, 255, key),
              E_INVALIDARG);  // wider than the source
    utility->DestroyImage(dst);
  }
  // The shape is read from a 32-bit source whatever the destination's depth, so a 24-bit source is
  // refused here too.
  DibImage* src24 = Image(3, 1, 24, 0);
  DibImage* dst = Image(3, 1, 32, 0);
  EXPECT_EQ(utility->FillShape(dst, 0, 0, 1, 1, src24, 0, 0, 0, 255, key), E_INVALIDARG);
  utility->DestroyImage(dst);
  utility->DestroyImage(src24);
  utility->DestroyImage(src);
}

TEST_F(EffectMethods, CompositeOverAccumulatesAlphaThroughEitherForm) {
  DibImage* src = Image(2, 2, 32, 0x80C8FF00);
  DibImage* dst = Image(2, 2, 32, 0xFF64FF00);
  ASSERT_EQ(utility->CompositeOver(dst, 0, 0, 1, 1, src, 0, 0), S_OK);
  // S = 128 and D = 255 leave the destination a weight of 255 - 127 = 128; red is (200 * 128 + 100
  // * 128) / 255 = 150 = 0x96, and the alpha sum 256 is capped at 255.
  EXPECT_EQ(RecordPixel(dst, 0, 1), 0xFF96FF00u);  // top left
  EXPECT_EQ(RecordPixel(dst, 0, 0), 0xFF64FF00u);
  DibImage* clear = Image(2, 2, 32, 0x00000000);
  // With destination alpha 0 its weight is 0, so each colour is s * 128 / 128 and comes back
  // without rounding loss.
  ASSERT_EQ(utility->CompositeOverRaw(clear->bits, &clear->info.bmiHeader, 0, 0, 2, 2, src, 0, 0), S_OK);
  EXPECT_EQ(RecordPixel(clear, 1, 0), 0x80C8FF00u);  // over nothing: the source exactly
  EXPECT_EQ(utility->CompositeOver(nullptr, 0, 0, 1, 1, src, 0, 0), E_INVALIDARG);
  EXPECT_EQ(utility->CompositeOverRaw(dst->bits, &dst->info.bmiHeader, 0, 0, 1, 1, nullptr, 0, 0), E_INVALIDARG);
  DibImage* d24 = Image(2, 2, 24, 0);
  // A 24-bit destination has no alpha byte to accumulate into.
  EXPECT_EQ(utility->CompositeOver(d24, 0, 0, 1, 1, src, 0, 0), E_INVALIDARG);
  for (DibImage* im : {src, dst, clear, d24}) utility->DestroyImage(im);
}

}  // namespace
}  // namespace iu
