// The twelve scale methods through the component's interface: equal-size
// shortcuts, modes, the primitive each mode reaches, Raw twins, and the
// creating methods' placements and failures (AddressSanitizer's leak check
// catches an image left behind).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "component.h"
#include "composite/alpha_composite.h"
#include "scale/bilinear_scale.h"
#include "scale/point_scale.h"

namespace iu {
namespace {

using test::RecordPixels;

// Fixture that owns the images a test makes and the generator that fills them. GoogleTest builds a
// fresh fixture for each test, so the generator restarts from the same seed and a test sees the
// same pixels whichever tests ran before it.
class ScaleMethods : public test::ComponentTest {
 protected:
  // The images go back through the component that made them, ahead of the base fixture's own
  // teardown, while utility is still as the test used it.
  void TearDown() override {
    for (DibImage* image : images_) utility->DestroyImage(image);
    test::ComponentTest::TearDown();
  }

  // A new image (destroyed at teardown) with random pixels, or zero pixels.
  DibImage* Image(LONG width, LONG height, LONG bits = 32, bool random = true) {
    // Draws from rng_ follow the order of the calls, so adding an Image call in the middle of a
    // test changes the pixels of every random image made after it.
    DibImage* image = utility->CreateImage(width, height, bits);
    EXPECT_NE(image, nullptr);
    if (image && random) {
      auto* p = static_cast<std::uint8_t*>(image->bits);
      // One draw per byte over the whole of biSizeImage, so the alpha bytes of a 32-bit image are
      // as random as its colours.
      for (DWORD i = 0; i < image->info.bmiHeader.biSizeImage; ++i) p[i] = static_cast<std::uint8_t>(rng_());
    }
    if (image) images_.push_back(image);
    return image;
  }
  // Registers an image that a creating method returned. Null passes through unregistered, so a
  // create call can be wrapped here and asserted on afterwards; an ASSERT that then leaves the
  // test early still leaves the image to TearDown.
  DibImage* Keep(DibImage* image) {
    if (image) images_.push_back(image);
    return image;
  }
  // The signed biHeight is passed on, so the copy has the same row order as the original and one
  // header can describe both. Asking for no random fill leaves rng_ where it was.
  DibImage* Copy(const DibImage* image) {
    const BITMAPINFOHEADER& h = image->info.bmiHeader;
    DibImage* copy = Image(h.biWidth, h.biHeight, h.biBitCount, false);
    std::memcpy(copy->bits, image->bits, h.biSizeImage);
    return copy;
  }

  std::mt19937 rng_{17};
  std::vector<DibImage*> images_;
};

// Runs a method and the primitive it should reach on two identical destinations and demands
// identical pixels. The source rectangle is 3 x 2 at (2, 1) throughout; the extents, the mode and
// the keys are what select the primitive.
TEST_F(ScaleMethods, CompositeAndCopyReachThePrimitiveOfTheirMode) {
  DibImage* src = Image(7, 5);
  struct Case {
    const char* what;
    LONG mode;
    LONG dw, dh;
    std::function<HRESULT(DibImage*d)> method, primitive;
  };
  auto H = [](DibImage* d) { return &d->info.bmiHeader; };
  // Reads src at each call, so the lambda stored in the table gets the header of the one source
  // all cases share.
  const auto sh = [&] { return &src->info.bmiHeader; };
  // Modes 7 and -5 name no filter, yet those two calls must succeed, because equal extents lead to
  // the plain composite or copy before the mode matters. Other cases run past the 8 x 8
  // destination, for example 9 rows from y = 1, so clipping is compared as well.
  const std::vector<Case> cases = {
      {"blend, equal sizes, any mode", 7, 3, 2,
       [&](DibImage* d) { return utility->BlendImageScaled(d, 1, 1, 3, 2, src, 2, 1, 3, 2, 7, 99); },
       [&](DibImage* d) { return AlphaCompositeRect(d->bits, H(d), 1, 1, 3, 2, src->bits, sh(), 2, 1); }},
      {"blend, point", 0, 9, -4,
       [&](DibImage* d) { return utility->BlendImageScaled(d, 1, 1, 9, -4, src, 2, 1, 3, 2, IU_FILTER_POINT, 0); },
       [&](DibImage* d) { return PointScaleCompositeRect(d->bits, H(d), 1, 1, 9, -4, src->bits, sh(), 2, 1, 3, 2); }},
      {"blend, bilinear, extents differing only in sign", 1, 3, -2,
       [&](DibImage* d) { return utility->BlendImageScaled(d, 1, 1, 3, -2, src, 2, 1, 3, 2, IU_FILTER_BILINEAR, 0); },
       [&](DibImage* d) {
         // 3 x -2 against 3 x 2 must not count as equal sizes: the extents are compared with their
         // signs, and the call goes on to the scaling primitive. The difference shows, since at a
         // ratio of 1 the bilinear filter still mixes neighbouring samples.
         return BilinearScaleCompositeRect(d->bits, H(d), 1, 1, 3, -2, src->bits, sh(), 2, 1, 3, 2);
       }},
      {"copy, equal sizes, any mode", 7, 3, 2,
       [&](DibImage* d) { return utility->CopyImageScaled(d, 1, 1, 3, 2, src, 2, 1, 3, 2, -5, 0); },
       [&](DibImage* d) { return CopyRect32(d->bits, H(d), 1, 1, 3, 2, src->bits, sh(), 2, 1); }},
      {"copy, point", 0, 2, 9,
       [&](DibImage* d) { return utility->CopyImageScaled(d, 1, 1, 2, 9, src, 2, 1, 3, 2, IU_FILTER_POINT, 0); },
       [&](DibImage* d) { return PointScaleCopyRect32(d->bits, H(d), 1, 1, 2, 9, src->bits, sh(), 2, 1, 3, 2); }},
      {"copy, bilinear", 1, 2, 9,
       [&](DibImage* d) { return utility->CopyImageScaled(d, 1, 1, 2, 9, src, 2, 1, 3, 2, IU_FILTER_BILINEAR, 0); },
       [&](DibImage* d) { return BilinearScaleCopyRect32(d->bits, H(d), 1, 1, 2, 9, src->bits, sh(), 2, 1, 3, 2); }},
      {"keyed copy, point copies key colours like others", 0, 2, 9,
       [&](DibImage* d) {
         // Keys 1 and 2 are handed to the method, but the expected primitive takes none: in point
         // mode they have no effect on the result.
         return utility->CopyImageScaledKeyed(d, 1, 1, 2, 9, src, 2, 1, 3, 2, IU_FILTER_POINT, 0, 1, 2);
       },
       [&](DibImage* d) { return PointScaleCopyRect32(d->bits, H(d), 1, 1, 2, 9, src->bits, sh(), 2, 1, 3, 2); }},
      {"keyed copy, bilinear", 1, 2, 9,
       [&](DibImage* d) {
         // The two keys differ, and must arrive at the primitive together with the same
         // rectangles.
         return utility->CopyImageScaledKeyed(d, 1, 1, 2, 9, src, 2, 1, 3, 2, IU_FILTER_BILINEAR, 0, 0x00C0FFEE,
                                              0x00BADBAD);
       },
       [&](DibImage* d) {
         return BilinearKeyedScaleCopyRect32(d->bits, H(d), 1, 1, 2, 9, src->bits, sh(), 2, 1, 3, 2, 0x00C0FFEE,
                                             0x00BADBAD);
       }},
  };
  for (const Case& c : cases) {
    // The twin is copied before either call, because a blend's result depends on the pixels
    // already there.
    DibImage* viaMethod = Image(8, 8);
    DibImage* viaPrimitive = Copy(viaMethod);
    // Both results must be S_OK; otherwise two refusals would leave equal destinations and pass
    // for a match.
    EXPECT_EQ(c.method(viaMethod), S_OK) << c.what;
    EXPECT_EQ(c.primitive(viaPrimitive), S_OK) << c.what;
    EXPECT_EQ(RecordPixels(viaMethod), RecordPixels(viaPrimitive)) << c.what;
  }
}

// Gives each variant of a method the same arguments on a copy of the same destination and compares
// the pixels, once for each filter. The source is top-down and the destinations are bottom-up, so
// the variants must also agree on handling opposite row orders.
TEST_F(ScaleMethods, RawAndExTwinsBehaveAsTheHandleMethods) {
  DibImage* src = Image(6, -5);
  for (LONG mode : {IU_FILTER_POINT, IU_FILTER_BILINEAR}) {
    DibImage* d = Image(9, 9);
    std::vector<DibImage*> twins;
    // Taken before the blend below changes d; a copy made later would already hold the result and
    // be blended a second time.
    for (int n = 0; n < 4; ++n) twins.push_back(Copy(d));
    // One header serves the raw calls on the twins and on raw and rawKeyed further down, since all
    // these images are 9 x 9 at 32 bits.
    const BITMAPINFOHEADER* h = &d->info.bmiHeader;
    // Columns -1 to 9 are asked of a destination with columns 0 to 8, so one column is clipped on
    // either side.
    ASSERT_EQ(utility->BlendImageScaled(d, -1, 2, 11, 4, src, 1, 0, 4, 5, mode, 0), S_OK);
    ASSERT_EQ(utility->BlendImageScaledRaw(twins[0]->bits, h, -1, 2, 11, 4, src, 1, 0, 4, 5, mode, 0), S_OK);
    // The Ex forms take two further arguments. The values here are arbitrary and differ between
    // the two calls, and the pixels must still equal those of the plain method.
    ASSERT_EQ(utility->BlendImageScaledEx(twins[1], -1, 2, 11, 4, src, 1, 0, 4, 5, mode, 0, 123, 456), S_OK);
    ASSERT_EQ(utility->BlendImageScaledExRaw(twins[2]->bits, h, -1, 2, 11, 4, src, 1, 0, 4, 5, mode, 0, 7, 8), S_OK);
    for (int n = 0; n < 3; ++n) EXPECT_EQ(RecordPixels(twins[n]), RecordPixels(d)) << "blend twin " << n;

    DibImage* e = Image(9, 9);
    DibImage* raw = Copy(e);
    // Rows -2 to 11 are asked of 9 rows, so this copy is clipped at both vertical ends, where the
    // blend above was clipped at both sides.
    ASSERT_EQ(utility->CopyImageScaled(e, 3, -2, 5, 14, src, 0, 1, 6, 3, mode, 0), S_OK);
    ASSERT_EQ(utility->CopyImageScaledRaw(raw->bits, h, 3, -2, 5, 14, src, 0, 1, 6, 3, mode, 0), S_OK);
    EXPECT_EQ(RecordPixels(raw), RecordPixels(e));

    DibImage* k = Image(9, 9);
    DibImage* rawKeyed = Copy(k);
    // The same rectangles as the unkeyed copy, on a fresh destination, with two different keys
    // that both forms must treat alike.
    ASSERT_EQ(utility->CopyImageScaledKeyed(k, 3, -2, 5, 14, src, 0, 1, 6, 3, mode, 0, 0x000000FF, 0x00FF0000), S_OK);
    ASSERT_EQ(utility->CopyImageScaledKeyedRaw(rawKeyed->bits, h, 3, -2, 5, 14, src, 0, 1, 6, 3, mode, 0, 0x000000FF,
                                               0x00FF0000),
              S_OK);
    EXPECT_EQ(RecordPixels(rawKeyed), RecordPixels(k));
  }
}

// Each call here must return E_INVALIDARG and write nothing. One comparison at the end covers them
// all, since a byte changed by any call would still differ from the snapshot.
TEST_F(ScaleMethods, RefusalsLeaveTheDestinationUnchanged) {
  DibImage* src = Image(4, 4);
  DibImage* d = Image(8, 8);
  const std::vector<std::uint8_t> before = RecordPixels(d);
  const BITMAPINFOHEADER* h = &d->info.bmiHeader;
  // The initialisers of a braced list are evaluated in order, so the calls run top to bottom.
  // Scaling 4 x 4 to 8 x 8 keeps them off the equal-size shortcut, where a mode such as 7 would be
  // accepted. In the last call the source rectangle spans columns 1 to 4 of an image whose columns
  // end at 3.
  const HRESULT results[] = {
      utility->BlendImageScaled(d, 0, 0, 8, 8, src, 0, 0, 4, 4, 2, 0),  // a mode other than 0 or 1
      utility->BlendImageScaledRaw(d->bits, h, 0, 0, 8, 8, src, 0, 0, 4, 4, -1, 0),
      utility->BlendImageScaledEx(d, 0, 0, 8, 8, src, 0, 0, 4, 4, 7, 0, 0, 0),
      utility->BlendImageScaledExRaw(d->bits, h, 0, 0, 8, 8, src, 0, 0, 4, 4, 7, 0, 0, 0),
      utility->CopyImageScaled(d, 0, 0, 8, 8, src, 0, 0, 4, 4, 7, 0),
      utility->CopyImageScaledRaw(d->bits, h, 0, 0, 8, 8, src, 0, 0, 4, 4, 7, 0),
      utility->CopyImageScaledKeyed(d, 0, 0, 8, 8, src, 0, 0, 4, 4, 7, 0, 0, 0),
      utility->CopyImageScaledKeyedRaw(d->bits, h, 0, 0, 8, 8, src, 0, 0, 4, 4, 7, 0, 0, 0),
      utility->BlendImageScaled(d, 0, 0, 8, 8, nullptr, 0, 0, 4, 4, IU_FILTER_POINT, 0),  // null handles
      utility->BlendImageScaled(nullptr, 0, 0, 8, 8, src, 0, 0, 4, 4, IU_FILTER_POINT, 0),
      utility->BlendImageScaledRaw(d->bits, h, 0, 0, 8, 8, nullptr, 0, 0, 4, 4, IU_FILTER_POINT, 0),
      utility->BlendImageScaledEx(nullptr, 0, 0, 8, 8, src, 0, 0, 4, 4, IU_FILTER_POINT, 0, 0, 0),
      utility->BlendImageScaledExRaw(d->bits, h, 0, 0, 8, 8, nullptr, 0, 0, 4, 4, IU_FILTER_POINT, 0, 0, 0),
      utility->CopyImageScaled(nullptr, 0, 0, 8, 8, src, 0, 0, 4, 4, IU_FILTER_POINT, 0),
      utility->CopyImageScaledRaw(d->bits, h, 0, 0, 8, 8, nullptr, 0, 0, 4, 4, IU_FILTER_POINT, 0),
      utility->CopyImageScaledKeyed(d, 0, 0, 8, 8, nullptr, 0, 0, 4, 4, IU_FILTER_POINT, 0, 0, 0),
      utility->CopyImageScaledKeyedRaw(nullptr, h, 0, 0, 8, 8, src, 0, 0, 4, 4, IU_FILTER_BILINEAR, 0, 0,
                                       0),  // the primitive's check
      utility->CopyImageScaled(d, 0, 0, 8, 8, src, 1, 0, 4, 4, IU_FILTER_BILINEAR,
                               0),  // source rectangle outside the source
  };
  // The index is the only label a result has; it counts the calls in the order of the list, from
  // 0.
  for (std::size_t i = 0; i < std::size(results); ++i) EXPECT_EQ(results[i], E_INVALIDARG) << "call " << i;
  EXPECT_EQ(RecordPixels(d), before);
}

// Rebuilds by hand what each creating method should return: a zeroed image of the asked size with
// the whole source drawn at the placement in the table. A fit lies inside the new image with
// margins; a fill may be larger than the image and is clipped.
TEST_F(ScaleMethods, CreatedImagesAreThePlacedSourceOverTransparentBlack) {
  DibImage* src = Image(200, 100);
  struct Case {
    const char* what;
    std::function<DibImage*(LONG mode)> create;
    // The first pair is the size of the new image; the other four are the position and extents of
    // the scaled source inside it.
    LONG width, height, px, py, pw, ph;
    bool keyed;
  };
  // The aspect comes from the arguments, not from the 2 : 1 source. Fitting 4 : 3 into 200 x 100
  // gives a width of 100 * 4 / 3 = 133 and a left margin of (200 - 133) / 2 = 33, both rounded
  // down. Filling the same size gives 200 x 150, placed at 0, 0 and clipped to 100 rows.
  const std::vector<Case> cases = {
      {"scaled", [&](LONG mode) { return utility->CreateScaledImage(src, 150, 70, mode, 0); }, 150, 70, 0, 0, 150, 70,
       false},
      {"scaled keyed", [&](LONG mode) { return utility->CreateScaledImageKeyed(src, 90, 130, mode, 0, 0xFF, 0); }, 90,
       130, 0, 0, 90, 130, true},
      {"aspect fit 4:3", [&](LONG mode) { return utility->CreateAspectFitImage(src, 200, 100, 4, 3, mode, 0); }, 200,
       100, 33, 0, 133, 100, false},
      {"aspect fit, tall", [&](LONG mode) { return utility->CreateAspectFitImage(src, 60, 100, 1, 1, mode, 0); }, 60,
       100, 0, 20, 60, 60, false},
      {"aspect fill 4:3",
       [&](LONG mode) { return utility->CreateAspectFillImageKeyed(src, 200, 100, 4, 3, mode, 0, 0xFF, 0); }, 200, 100,
       0, 0, 200, 150, true},
      {"aspect fill, wide",
       [&](LONG mode) { return utility->CreateAspectFillImageKeyed(src, 60, 100, 1, 1, mode, 0, 0xFF, 0); }, 60, 100, 0,
       0, 100, 100, true},
  };
  for (const Case& c : cases) {
    for (LONG mode : {IU_FILTER_POINT, IU_FILTER_BILINEAR}) {
      // Kept before the assertions, so a failure below does not lose the image.
      DibImage* made = Keep(c.create(mode));
      ASSERT_NE(made, nullptr) << c.what;
      EXPECT_EQ(made->info.bmiHeader.biWidth, c.width);
      EXPECT_EQ(made->info.bmiHeader.biHeight, c.height);
      EXPECT_EQ(made->info.bmiHeader.biBitCount, 32);
      // Must start as zeros: the margins of a fit are not drawn by the primitive, and are expected
      // to be transparent black.
      DibImage* expected = Image(c.width, c.height, 32, false);
      const BITMAPINFOHEADER* h = &expected->info.bmiHeader;
      const BITMAPINFOHEADER* s = &src->info.bmiHeader;
      // Point mode comes first, because the keyed methods use the unkeyed point primitive too.
      // Only the bilinear filter has a keyed form.
      if (mode == IU_FILTER_POINT)
        PointScaleCopyRect32(expected->bits, h, c.px, c.py, c.pw, c.ph, src->bits, s, 0, 0, 200, 100);
      else if (c.keyed)
        BilinearKeyedScaleCopyRect32(expected->bits, h, c.px, c.py, c.pw, c.ph, src->bits, s, 0, 0, 200, 100, 0xFF, 0);
      else
        BilinearScaleCopyRect32(expected->bits, h, c.px, c.py, c.pw, c.ph, src->bits, s, 0, 0, 200, 100);
      EXPECT_EQ(RecordPixels(made), RecordPixels(expected)) << c.what << " mode " << mode;
    }
  }
}

// A new image the draw covers whole is not cleared first; one it may leave
// partly unwritten is. Each image here is made in memory just freed by
// images of its size full of non-zero bytes (the platform hands such blocks
// out again), which any byte left unwritten or uncleared would show.
TEST_F(ScaleMethods, CreatedImagesOnReusedMemoryAreWholeOrCleared) {
  DibImage* src = Image(40, 30);
  // Same size as src with the opposite row order, for the keyed case that reads a top-down source.
  DibImage* topDown = Image(40, -30);
  struct Case {
    const char* what;
    std::function<DibImage*(LONG mode)> create;
    const DibImage* source;
    LONG width, height, px, py, pw, ph;
    bool keyed;
  };
  // Fits and fills round down here too. Filling 60 x 70 at 4 : 3 gives 70 * 4 / 3 = 93 columns;
  // fitting 100 x 40 gives 53 columns and a margin of (100 - 53) / 2 = 23; fitting 50 x 90 gives
  // 50 * 3 / 4 = 37 rows and a margin of (90 - 37) / 2 = 26.
  const std::vector<Case> cases = {
      {"scaled", [&](LONG mode) { return utility->CreateScaledImage(src, 67, 45, mode, 0); }, src, 67, 45, 0, 0, 67, 45,
       false},
      {"scaled top-down", [&](LONG mode) { return utility->CreateScaledImage(src, 23, -50, mode, 0); }, src, 23, -50, 0,
       0, 23, -50, false},
      {"scaled keyed, from top-down",
       [&](LONG mode) { return utility->CreateScaledImageKeyed(topDown, 64, 48, mode, 0, 0xFF, 0); }, topDown, 64, 48,
       0, 0, 64, 48, true},
      {"source size", [&](LONG mode) { return utility->CreateScaledImage(src, 40, 30, mode, 0); }, src, 40, 30, 0, 0,
       40, 30, false},
      {"aspect fill",
       [&](LONG mode) { return utility->CreateAspectFillImageKeyed(src, 60, 70, 4, 3, mode, 0, 0xFF, 0); }, src, 60, 70,
       0, 0, 93, 70, true},
      // The margins beside and below the placed source stay transparent black.
      {"aspect fit, wide", [&](LONG mode) { return utility->CreateAspectFitImage(src, 100, 40, 4, 3, mode, 0); }, src,
       100, 40, 23, 0, 53, 40, false},
      {"aspect fit, tall", [&](LONG mode) { return utility->CreateAspectFitImage(src, 50, 90, 4, 3, mode, 0); }, src,
       50, 90, 0, 26, 50, 37, false},
  };
  for (const Case& c : cases) {
    for (LONG mode : {IU_FILTER_POINT, IU_FILTER_BILINEAR}) {
      SCOPED_TRACE(std::string(c.what) + (mode == IU_FILTER_POINT ? ", point" : ", bilinear"));
      // Made before the dirty images. If it were allocated after they are freed, it could take the
      // very block the image under test is meant to reuse.
      DibImage* expected = Image(c.width, c.height, 32, false);
      const BITMAPINFOHEADER* h = &expected->info.bmiHeader;
      const BITMAPINFOHEADER* s = &c.source->info.bmiHeader;
      // The height keeps its sign, -30 for the top-down source, so the size test below is a signed
      // one.
      const LONG sw = s->biWidth, sh = s->biHeight;
      HRESULT hr = S_OK;
      // Tested ahead of the mode, as equal sizes are a plain copy under either filter.
      if (c.pw == sw && c.ph == sh)
        hr = CopyRect32(expected->bits, h, c.px, c.py, c.pw, c.ph, c.source->bits, s, 0, 0);
      else if (mode == IU_FILTER_POINT)
        hr = PointScaleCopyRect32(expected->bits, h, c.px, c.py, c.pw, c.ph, c.source->bits, s, 0, 0, sw, sh);
      else if (c.keyed)
        hr = BilinearKeyedScaleCopyRect32(expected->bits, h, c.px, c.py, c.pw, c.ph, c.source->bits, s, 0, 0, sw, sh,
                                          0xFF, 0);
      else
        hr = BilinearScaleCopyRect32(expected->bits, h, c.px, c.py, c.pw, c.ph, c.source->bits, s, 0, 0, sw, sh);
      ASSERT_EQ(hr, S_OK);
      // All three are alive at once and so occupy three separate blocks, which gives the next
      // allocation of this size several dirty blocks to land on.
      DibImage* dirty[3];
      for (DibImage*& image : dirty) {
        // Calls CreateImage directly rather than Image(), which would register the image and have
        // TearDown destroy it a second time.
        image = utility->CreateImage(c.width, c.height, 32);
        ASSERT_NE(image, nullptr);
        std::memset(image->bits, 0xA7, image->info.bmiHeader.biSizeImage);
      }
      // The create call follows at once; an image allocated in between could take one of the freed
      // blocks.
      for (DibImage* image : dirty) utility->DestroyImage(image);
      DibImage* made = Keep(c.create(mode));
      ASSERT_NE(made, nullptr);
      // Checks the sign as well: asking for a height of -50 must give a top-down image.
      EXPECT_EQ(made->info.bmiHeader.biHeight, c.height);
      EXPECT_EQ(RecordPixels(made), RecordPixels(expected));
    }
  }
}

TEST_F(ScaleMethods, AspectFillKeepsThePartNearestTheOriginEdge) {
  // A 100 x 50 bottom-up source filling 200 x 60 at 2 : 1 is placed at
  // 200 x 100 and keeps the top 60 rows of that picture; filling 60 x 100 at
  // 1 : 1 is placed at 100 x 100 and keeps the left 60 columns. (Doubling
  // makes the rows left after the cut sample exactly as in the whole
  // picture; other ratios keep the row table's first fractions there.)
  DibImage* src = Image(100, 50);
  // The uncut picture that tall is compared with. Both are drawn at 200 x 100, but only this one
  // has room for all the rows.
  DibImage* whole = Keep(utility->CreateScaledImageKeyed(src, 200, 100, IU_FILTER_BILINEAR, 0, 0, 0));
  DibImage* tall = Keep(utility->CreateAspectFillImageKeyed(src, 200, 60, 200, 100, IU_FILTER_BILINEAR, 0, 0, 0));
  // Covering 60 x 100 with a square takes 100 x 100, so 40 columns fall outside. The image called
  // square below is the same drawing uncut.
  DibImage* wide = Keep(utility->CreateAspectFillImageKeyed(src, 60, 100, 1, 1, IU_FILTER_BILINEAR, 0, 0, 0));
  DibImage* square = Keep(utility->CreateScaledImageKeyed(src, 100, 100, IU_FILTER_BILINEAR, 0, 0, 0));
  ASSERT_NE(whole, nullptr);
  ASSERT_NE(square, nullptr);
  ASSERT_NE(tall, nullptr);
  ASSERT_NE(wide, nullptr);
  // Row 0 of these bottom-up images is the lowest, so the top rows are 59 and 99. With top = 0 the
  // rows compared are 59 and 99, with top = 59 they are 0 and 40; rows 0 to 39 of whole are the
  // part cut away.
  for (std::int64_t top = 0; top < 60; ++top)
    for (std::int64_t x = 0; x < 200; ++x)
      ASSERT_EQ(test::RecordPixel(tall, x, 59 - top), test::RecordPixel(whole, x, 99 - top)) << x << " " << top;
  // Both images have 100 rows, so rows match by number, and only the columns from 60 on are
  // missing.
  for (std::int64_t row = 0; row < 100; ++row)
    for (std::int64_t x = 0; x < 60; ++x) ASSERT_EQ(test::RecordPixel(wide, x, row), test::RecordPixel(square, x, row));
}

TEST_F(ScaleMethods, CreatingAtTheSourceSizeCopiesExactly) {
  DibImage* src = Image(13, 9);
  // Mode 7 is no filter but passes, since a copy needs none. The element type is spelled out so
  // that the literal can stand beside the constants whatever their type.
  for (LONG mode : std::initializer_list<LONG>{IU_FILTER_POINT, IU_FILTER_BILINEAR, 7}) {
    DibImage* same = Keep(utility->CreateScaledImage(src, 13, 9, mode, 0));
    ASSERT_NE(same, nullptr) << mode;
    EXPECT_EQ(RecordPixels(same), RecordPixels(src)) << mode;
  }
  // A top-down source never has the positive height asked for: it is
  // resampled (one to one by points), upright, into a bottom-up image.
  DibImage* topDown = Image(13, -9);
  DibImage* upright = Keep(utility->CreateScaledImage(topDown, 13, 9, IU_FILTER_POINT, 0));
  ASSERT_NE(upright, nullptr);
  // Row 0 of the top-down source is its top line and must land in row 8 of the bottom-up result,
  // whose row 0 is the bottom line.
  for (std::int64_t row = 0; row < 9; ++row)
    for (std::int64_t x = 0; x < 13; ++x)
      ASSERT_EQ(test::RecordPixel(upright, x, 8 - row), test::RecordPixel(topDown, x, row));
  // The size arguments are those that succeeded with mode 7 above, but 9 is not -9, so resampling
  // is needed and the mode is refused.
  EXPECT_EQ(utility->CreateScaledImage(topDown, 13, 9, 7, 0), nullptr);
}

TEST_F(ScaleMethods, CreatingFailsWithNothingLeftBehind) {
  DibImage* src = Image(8, 6);
  // Same size as src, so a call that asks for 8 x 6 gets as far as the plain copy and is refused
  // there rather than by a scaler.
  DibImage* src24 = Image(8, 6, 24);
  EXPECT_EQ(utility->CreateScaledImage(nullptr, 4, 4, IU_FILTER_POINT, 0), nullptr);
  EXPECT_EQ(utility->CreateScaledImageKeyed(nullptr, 4, 4, IU_FILTER_POINT, 0, 0, 0), nullptr);
  EXPECT_EQ(utility->CreateAspectFitImage(nullptr, 4, 4, 1, 1, IU_FILTER_POINT, 0), nullptr);
  EXPECT_EQ(utility->CreateAspectFillImageKeyed(nullptr, 4, 4, 1, 1, IU_FILTER_POINT, 0, 0, 0), nullptr);
  // A mode other than 0 or 1 when resampling is needed.
  EXPECT_EQ(utility->CreateScaledImage(src, 4, 4, 2, 0), nullptr);
  EXPECT_EQ(utility->CreateScaledImageKeyed(src, 4, 4, -1, 0, 0, 0), nullptr);
  // The placement is 40 x 40 against a source of 8 x 6, so the filter is needed and mode 9 cannot
  // slip through the equal-size copy.
  EXPECT_EQ(utility->CreateAspectFitImage(src, 40, 40, 1, 1, 9, 0), nullptr);
  EXPECT_EQ(utility->CreateAspectFillImageKeyed(src, 40, 40, 1, 1, 9, 0, 0, 0), nullptr);
  // A 24-bit source, resampled or not (the 32-bit primitives refuse it).
  for (LONG mode : {IU_FILTER_POINT, IU_FILTER_BILINEAR}) {
    EXPECT_EQ(utility->CreateScaledImage(src24, 8, 6, mode, 0), nullptr);
    EXPECT_EQ(utility->CreateScaledImage(src24, 16, 6, mode, 0), nullptr);
    EXPECT_EQ(utility->CreateScaledImageKeyed(src24, 16, 6, mode, 0, 0, 0), nullptr);
    // Fitting 8 : 6 into 16 x 6 places the source at 8 x 6, its own size, while the fill below
    // places it at 16 x 12. The pair covers the copy and the scaler.
    EXPECT_EQ(utility->CreateAspectFitImage(src24, 16, 6, 8, 6, mode, 0), nullptr);
    EXPECT_EQ(utility->CreateAspectFillImageKeyed(src24, 16, 6, 8, 6, mode, 0, 0, 0), nullptr);
  }
  // A zero aspect, and a placement no 32-bit extent can hold.
  EXPECT_EQ(utility->CreateAspectFitImage(src, 16, 6, 0, 6, IU_FILTER_POINT, 0), nullptr);
  EXPECT_EQ(utility->CreateAspectFillImageKeyed(src, 16, 6, 8, 0, IU_FILTER_POINT, 0, 0, 0), nullptr);
  // A width of 100 at 1 : 2147483647 needs a height of 214748364700, far beyond a 32-bit extent.
  // The call must notice this and return null, not draw with a truncated height.
  EXPECT_EQ(utility->CreateAspectFillImageKeyed(src, 100, 1, 1, 0x7FFFFFFF, IU_FILTER_POINT, 0, 0, 0), nullptr);
  // An image the system cannot make.
  EXPECT_EQ(utility->CreateScaledImage(src, 0x7FFFFFFF, 2, IU_FILTER_POINT, 0), nullptr);
}

}  // namespace
}  // namespace iu
