// The compositing methods through the interface: each handle method and its
// Raw twin give what the primitive gives with the same arguments, and a null
// handle is refused before anything is written.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "component.h"
#include "composite/alpha_composite.h"
#include "composite/keyed.h"
#include "composite/masked.h"

namespace iu {
namespace {

// A COLORREF is laid out 0x00BBGGRR, while a 32-bit pixel word is 0xAARRGGBB, so kKey and kKeyWord
// are the same colour in two byte orders: red 0x99, green 0x66, blue 0x33. Change both together,
// or the key pixels planted in SetUp no longer match the key passed to the methods.
constexpr COLORREF kKey = 0x00336699;
constexpr std::uint32_t kKeyWord = 0x00996633;
// One set of arguments serves every call below, so a method and its primitive can differ only in
// how they forward it. Columns 1 to 6 fit both the 9-pixel-wide destination and the 8-pixel-wide
// source and mask.
constexpr LONG kX = 1, kY = 1, kW = 6, kH = -2, kSx = 1, kSy = 1, kAlpha = 99;

using Handle = std::function<HRESULT(IImageUtility*, DibImage* dst, DibImage* src, DibImage* mask)>;
using Raw =
    std::function<HRESULT(IImageUtility*, void* bits, const BITMAPINFOHEADER* header, DibImage* src, DibImage* mask)>;
using Primitive =
    std::function<HRESULT(void* bits, const BITMAPINFOHEADER* header, const DibImage* src, const DibImage* mask)>;

// The same operation in three forms, to be run on the same starting pixels. The primitive takes
// loose bits and a header, which lets it write to a plain vector instead of an image.
struct MethodCase {
  const char* name;
  Handle handle;
  Raw raw;
  Primitive primitive;
  // True when the lambdas really use their mask argument. The others leave it unnamed, so a null
  // mask means nothing to them and must not be expected to fail.
  bool masked;
};

// Points into the image itself: the image must not be null and must outlive the pointer.
const BITMAPINFOHEADER* H(const DibImage* image) {
  return &image->info.bmiHeader;
}

// A new entry is picked up by all three tests, but the 32-bit test chooses its methods by name and
// may need its list extended.
std::vector<MethodCase> Cases() {
  return {
      {"BlendImage",
       [](IImageUtility* u, DibImage* d, DibImage* s, DibImage*) {
         return u->BlendImage(d, kX, kY, kW, kH, s, kSx, kSy);
       },
       [](IImageUtility* u, void* b, const BITMAPINFOHEADER* h, DibImage* s, DibImage*) {
         return u->BlendImageRaw(b, h, kX, kY, kW, kH, s, kSx, kSy);
       },
       [](void* b, const BITMAPINFOHEADER* h, const DibImage* s, const DibImage*) {
         return AlphaCompositeRect(b, h, kX, kY, kW, kH, s->bits, H(s), kSx, kSy);
       },
       false},
      {"BlendImageKeyed",
       [](IImageUtility* u, DibImage* d, DibImage* s, DibImage*) {
         return u->BlendImageKeyed(d, kX, kY, kW, kH, s, kSx, kSy, kKey);
       },
       [](IImageUtility* u, void* b, const BITMAPINFOHEADER* h, DibImage* s, DibImage*) {
         return u->BlendImageKeyedRaw(b, h, kX, kY, kW, kH, s, kSx, kSy, kKey);
       },
       [](void* b, const BITMAPINFOHEADER* h, const DibImage* s, const DibImage*) {
         return KeyedCompositeRect(b, h, kX, kY, kW, kH, s->bits, H(s), kSx, kSy, kKey);
       },
       false},
      {"BlendImageKeyedAlpha",
       [](IImageUtility* u, DibImage* d, DibImage* s, DibImage*) {
         return u->BlendImageKeyedAlpha(d, kX, kY, kW, kH, s, kSx, kSy, kKey, kAlpha);
       },
       [](IImageUtility* u, void* b, const BITMAPINFOHEADER* h, DibImage* s, DibImage*) {
         return u->BlendImageKeyedAlphaRaw(b, h, kX, kY, kW, kH, s, kSx, kSy, kKey, kAlpha);
       },
       [](void* b, const BITMAPINFOHEADER* h, const DibImage* s, const DibImage*) {
         // The forms that take an alpha are matched with the 32to32 primitives, unlike the plain
         // keyed and masked blends.
         return KeyedCompositeRect32to32(b, h, kX, kY, kW, kH, s->bits, H(s), kSx, kSy, kKey, kAlpha);
       },
       false},
      {"BlendImageMasked",
       [](IImageUtility* u, DibImage* d, DibImage* s, DibImage* m) {
         return u->BlendImageMasked(d, kX, kY, kW, kH, s, m, kSx, kSy, kKey);
       },
       [](IImageUtility* u, void* b, const BITMAPINFOHEADER* h, DibImage* s, DibImage* m) {
         return u->BlendImageMaskedRaw(b, h, kX, kY, kW, kH, s, m, kSx, kSy, kKey);
       },
       [](void* b, const BITMAPINFOHEADER* h, const DibImage* s, const DibImage* m) {
         // Source and mask share the single kSx, kSy offset, which is why SetUp makes them the
         // same size.
         return MaskedCompositeRect(b, h, kX, kY, kW, kH, s->bits, H(s), m->bits, H(m), kSx, kSy, kKey);
       },
       true},
      {"BlendImageMaskedAlpha",
       [](IImageUtility* u, DibImage* d, DibImage* s, DibImage* m) {
         return u->BlendImageMaskedAlpha(d, kX, kY, kW, kH, s, m, kSx, kSy, kKey, kAlpha);
       },
       [](IImageUtility* u, void* b, const BITMAPINFOHEADER* h, DibImage* s, DibImage* m) {
         return u->BlendImageMaskedAlphaRaw(b, h, kX, kY, kW, kH, s, m, kSx, kSy, kKey, kAlpha);
       },
       [](void* b, const BITMAPINFOHEADER* h, const DibImage* s, const DibImage* m) {
         return MaskedCompositeRect32to32(b, h, kX, kY, kW, kH, s->bits, H(s), m->bits, H(m), kSx, kSy, kKey, kAlpha);
       },
       true},
      {"CopyImageRect",
       [](IImageUtility* u, DibImage* d, DibImage* s, DibImage*) {
         return u->CopyImageRect(d, kX, kY, kW, kH, s, kSx, kSy);
       },
       [](IImageUtility* u, void* b, const BITMAPINFOHEADER* h, DibImage* s, DibImage*) {
         return u->CopyImageRectRaw(b, h, kX, kY, kW, kH, s, kSx, kSy);
       },
       [](void* b, const BITMAPINFOHEADER* h, const DibImage* s, const DibImage*) {
         return CopyRect32(b, h, kX, kY, kW, kH, s->bits, H(s), kSx, kSy);
       },
       false},
      {"CopyImageKeyed",
       [](IImageUtility* u, DibImage* d, DibImage* s, DibImage*) {
         return u->CopyImageKeyed(d, kX, kY, kW, kH, s, kSx, kSy, kKey);
       },
       [](IImageUtility* u, void* b, const BITMAPINFOHEADER* h, DibImage* s, DibImage*) {
         return u->CopyImageKeyedRaw(b, h, kX, kY, kW, kH, s, kSx, kSy, kKey);
       },
       [](void* b, const BITMAPINFOHEADER* h, const DibImage* s, const DibImage*) {
         return KeyedCopyRect32(b, h, kX, kY, kW, kH, s->bits, H(s), kSx, kSy, kKey);
       },
       false},
      {"CopyImageMasked",
       [](IImageUtility* u, DibImage* d, DibImage* s, DibImage* m) {
         return u->CopyImageMasked(d, kX, kY, kW, kH, s, m, kSx, kSy, kKey);
       },
       [](IImageUtility* u, void* b, const BITMAPINFOHEADER* h, DibImage* s, DibImage* m) {
         return u->CopyImageMaskedRaw(b, h, kX, kY, kW, kH, s, m, kSx, kSy, kKey);
       },
       [](void* b, const BITMAPINFOHEADER* h, const DibImage* s, const DibImage* m) {
         return MaskedCopyRect32(b, h, kX, kY, kW, kH, s->bits, H(s), m->bits, H(m), kSx, kSy, kKey);
       },
       true},
  };
}

class CompositeMethods : public test::ComponentTest {
 protected:
  // The base SetUp has to run first, since Random allocates through utility. The fixed seed makes
  // the pixels repeatable.
  void SetUp() override {
    ComponentTest::SetUp();
    std::mt19937 rng(5);
    dst = Random(9, 5, rng);
    // A negative DIB height means top-down rows and a positive one bottom-up, so source and
    // destination are requested in opposite row orders.
    src = Random(8, -4, rng);
    mask = Random(8, -4, rng);
    ASSERT_TRUE(dst && src && mask);
    // Some key pixels in the source and the mask, so the keyed forms differ.
    for (int x = 0; x < 8; x += 3) {
      // Source keys go at x = 0, 3, 6 in row 1 and mask keys at x = 1, 4, 7 in row 2. They never
      // coincide, so testing the key against the wrong image gives different pixels. The source
      // word becomes 0x80996633, a key colour with alpha 128.
      test::SetRecordPixel(src, x, 1, 0x80000000u | kKeyWord);
      test::SetRecordPixel(mask, x + 1, 2, kKeyWord);
    }
  }
  // Also runs when an assertion in SetUp fails, so some images may still be null. They are
  // released before the base class tears down.
  void TearDown() override {
    for (DibImage* image : {dst, src, mask})
      if (image) utility->DestroyImage(image);
    ComponentTest::TearDown();
  }
  // The caller owns the result and must destroy it; null means creation failed. The generator is
  // passed by reference so that successive images continue the sequence, and source and mask
  // differ despite equal sizes.
  DibImage* Random(LONG width, LONG height, std::mt19937& rng, LONG bits = 32) {
    DibImage* image = utility->CreateImage(width, height, bits);
    if (!image) return nullptr;
    auto* p = static_cast<std::uint8_t*>(image->bits);
    for (DWORD i = 0; i < image->info.bmiHeader.biSizeImage; ++i) p[i] = static_cast<std::uint8_t>(rng());
    return image;
  }

  DibImage* dst = nullptr;
  DibImage* src = nullptr;
  DibImage* mask = nullptr;
};

TEST_F(CompositeMethods, HandleAndRawTwinsDoWhatThePrimitiveDoes) {
  const std::vector<std::uint8_t> original = test::RecordPixels(dst);
  for (const MethodCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // The primitive on a copy of the destination's pixels.
    std::vector<std::uint8_t> expected = original;
    ASSERT_EQ(c.primitive(expected.data(), H(dst), src, mask), S_OK);
    // Without this, a primitive that changed nothing would let a method that does nothing pass.
    ASSERT_NE(expected, original);

    std::memcpy(dst->bits, original.data(), original.size());
    ASSERT_EQ(c.handle(utility, dst, src, mask), S_OK);
    EXPECT_EQ(test::RecordPixels(dst), expected);

    // The handle call has already left the expected pixels here. Unless they are reset, a raw twin
    // that wrote nothing would pass, and a correct one would blend twice.
    std::memcpy(dst->bits, original.data(), original.size());
    ASSERT_EQ(c.raw(utility, dst->bits, H(dst), src, mask), S_OK);
    EXPECT_EQ(test::RecordPixels(dst), expected);
  }
}

TEST_F(CompositeMethods, NullHandlesAreRefusedBeforeAnythingIsWritten) {
  const std::vector<std::uint8_t> original = test::RecordPixels(dst);
  for (const MethodCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Each call nulls a single argument and keeps the rest valid, so the refusal can only come
    // from that one.
    EXPECT_EQ(c.handle(utility, dst, nullptr, mask), E_INVALIDARG);
    EXPECT_EQ(c.handle(utility, nullptr, src, mask), E_INVALIDARG);
    EXPECT_EQ(c.raw(utility, dst->bits, H(dst), nullptr, mask), E_INVALIDARG);
    EXPECT_EQ(c.raw(utility, nullptr, H(dst), src, mask), E_INVALIDARG);
    if (c.masked) {
      EXPECT_EQ(c.handle(utility, dst, src, nullptr), E_INVALIDARG);
      EXPECT_EQ(c.raw(utility, dst->bits, H(dst), src, nullptr), E_INVALIDARG);
    }
    // The destination is not restored between cases, because no refused call may have touched it.
    EXPECT_EQ(test::RecordPixels(dst), original);
  }
}

TEST_F(CompositeMethods, AlphaTakingAndCopyMethodsNeed32Bits) {
  std::mt19937 rng(9);
  // Only the destination is 24-bit; source and mask stay at 32, so its depth is the one thing to
  // refuse.
  DibImage* dst24 = Random(9, 5, rng, 24);
  ASSERT_NE(dst24, nullptr);
  const std::vector<std::uint8_t> original = test::RecordPixels(dst24);
  for (const MethodCase& c : Cases()) {
    // Made a std::string so that the comparisons below look at the text, not at pointers.
    const std::string name = c.name;
    // These three take no constant alpha and are not copies, so they are left out; the other five
    // must refuse.
    if (name == "BlendImage" || name == "BlendImageKeyed" || name == "BlendImageMasked") continue;
    EXPECT_EQ(c.handle(utility, dst24, src, mask), E_INVALIDARG) << name;
    EXPECT_EQ(test::RecordPixels(dst24), original) << name;
  }
  // TearDown knows only the three member images. The loop uses EXPECT rather than ASSERT, so a
  // failure there still reaches this release.
  utility->DestroyImage(dst24);
}

}  // namespace
}  // namespace iu
