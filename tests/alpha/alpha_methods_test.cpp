// The alpha and bounds methods through the interfaces: handle methods equal
// their Raw twins and the primitives, null handles are refused, and the
// combined scan of a 24-bit image is the key scan.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "alpha/alpha_channel.h"
#include "alpha/bounds.h"
#include "component.h"

namespace iu {
namespace {

// The same colour in two byte orders: a COLORREF has red in its low byte, a 32-bit pixel word has
// blue there. Both spell red 1, green 2, blue 3, so the two constants must change together.
constexpr COLORREF kKey = 0x00030201;
constexpr std::uint32_t kKeyWord = 0x00010203;

// Gives each test a small top-down image of seeded noise with a few key pixels, plus a copy of its
// bytes, so that a test can run several writing calls from the same start.
class AlphaMethods : public test::ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    image = utility->CreateImage(7, -5, 32);
    ASSERT_NE(image, nullptr);
    std::mt19937 rng(4);
    auto* p = static_cast<std::uint8_t*>(image->bits);
    for (DWORD i = 0; i < image->info.bmiHeader.biSizeImage; ++i) p[i] = static_cast<std::uint8_t>(rng());
    // Puts the key at (0,0), (2,2), (4,4) and (6,1) in memory rows, since 6 % 5 is 1. Random bytes
    // would seldom hold the key, and the edge softening needs one to change anything.
    for (int x = 0; x < 7; x += 2) test::SetRecordPixel(image, x, x % 5, kKeyWord | 0x80000000u);
    original = test::RecordPixels(image);
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when the image may still be null. The
    // image goes first, while the base fixture's utility is still there to destroy it.
    if (image) utility->DestroyImage(image);
    ComponentTest::TearDown();
  }
  void Restore() { std::memcpy(image->bits, original.data(), original.size()); }
  const BITMAPINFOHEADER* Header() const { return &image->info.bmiHeader; }

  DibImage* image = nullptr;
  std::vector<std::uint8_t> original;
};

TEST_F(AlphaMethods, HandleMethodsEqualTheirRawTwinsAndThePrimitives) {
  // One operation reached three ways; the lambdas of a case must pass identical arguments, or the
  // comparison means nothing.
  struct Case {
    const char* name;
    std::function<HRESULT(IImageUtility*, DibImage*)> handle;
    std::function<HRESULT(IImageUtility*, void*, const BITMAPINFOHEADER*)> raw;
    std::function<HRESULT(void*, const BITMAPINFOHEADER*)> primitive;
  };
  const Case cases[] = {
      {"SetAlpha", [](IImageUtility* u, DibImage* i) { return u->SetAlpha(i, 1, 1, 5, -3, 300); },
       [](IImageUtility* u, void* b, const BITMAPINFOHEADER* h) { return u->SetAlphaRaw(b, h, 1, 1, 5, -3, 300); },
       [](void* b, const BITMAPINFOHEADER* h) { return SetAlphaRect32(b, h, 1, 1, 5, -3, 300); }},
      {"InvertAlpha", [](IImageUtility* u, DibImage* i) { return u->InvertAlpha(i, 2, 0, 9, 4); },
       [](IImageUtility* u, void* b, const BITMAPINFOHEADER* h) { return u->InvertAlphaRaw(b, h, 2, 0, 9, 4); },
       [](void* b, const BITMAPINFOHEADER* h) { return InvertAlphaRect32(b, h, 2, 0, 9, 4); }},
      {"SoftenKeyEdges", [](IImageUtility* u, DibImage* i) { return u->SoftenKeyEdges(i, 0, 0, 7, 5, kKey); },
       [](IImageUtility* u, void* b, const BITMAPINFOHEADER* h) {
         return u->SoftenKeyEdgesRaw(b, h, 0, 0, 7, 5, kKey);
       },
       [](void* b, const BITMAPINFOHEADER* h) { return SoftenKeyEdgesRect32(b, h, 0, 0, 7, 5, kKey); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The primitive works on a copy of the pixels but with the image's own header, so the image
    // stays untouched until the methods run.
    std::vector<std::uint8_t> expected = original;
    ASSERT_EQ(c.primitive(expected.data(), Header()), S_OK);
    // Without a visible change, a method that does nothing would pass too.
    ASSERT_NE(expected, original);
    Restore();
    ASSERT_EQ(c.handle(utility, image), S_OK);
    EXPECT_EQ(test::RecordPixels(image), expected);
    // The raw call must start from the original pixels as well: inverting the handle method's
    // result again would give back the original alpha, not the expected one.
    Restore();
    ASSERT_EQ(c.raw(utility, image->bits, Header()), S_OK);
    EXPECT_EQ(test::RecordPixels(image), expected);
    EXPECT_EQ(c.handle(utility, nullptr), E_INVALIDARG);
  }
}

TEST_F(AlphaMethods, BoundsMethodsEqualTheirRawTwinsAndTheScans) {
  struct Case {
    const char* name;
    std::function<HRESULT(IImageBounds*, DibImage*, RECT*)> handle;
    std::function<HRESULT(IImageBounds*, const void*, const BITMAPINFOHEADER*, RECT*)> raw;
    std::function<HRESULT(const void*, const BITMAPINFOHEADER*, RECT*)> scan;
  };
  const Case cases[] = {
      {"GetAlphaBounds",
       [](IImageBounds* b, DibImage* i, RECT* r) { return b->GetAlphaBounds(i, 1, 1, 6, 3, 200, 90, r); },
       [](IImageBounds* b, const void* p, const BITMAPINFOHEADER* h, RECT* r) {
         return b->GetAlphaBoundsRaw(p, h, 1, 1, 6, 3, 200, 90, r);
       },
       [](const void* p, const BITMAPINFOHEADER* h, RECT* r) { return AlphaBounds32(p, h, 1, 1, 6, 3, 200, 90, r); }},
      {"GetKeyBounds", [](IImageBounds* b, DibImage* i, RECT* r) { return b->GetKeyBounds(i, 0, 1, 7, 4, kKey, r); },
       [](IImageBounds* b, const void* p, const BITMAPINFOHEADER* h, RECT* r) {
         return b->GetKeyBoundsRaw(p, h, 0, 1, 7, 4, kKey, r);
       },
       [](const void* p, const BITMAPINFOHEADER* h, RECT* r) { return KeyBounds32(p, h, 0, 1, 7, 4, kKey, r); }},
      {"GetContentBounds",
       [](IImageBounds* b, DibImage* i, RECT* r) { return b->GetContentBounds(i, 2, 0, 4, 5, kKey, 10, 250, r); },
       [](IImageBounds* b, const void* p, const BITMAPINFOHEADER* h, RECT* r) {
         return b->GetContentBoundsRaw(p, h, 2, 0, 4, 5, kKey, 10, 250, r);
       },
       [](const void* p, const BITMAPINFOHEADER* h, RECT* r) {
         return ContentBounds32(p, h, 2, 0, 4, 5, kKey, 10, 250, r);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Zeroed so that the byte comparisons below read defined values even if a call returns without
    // writing its rectangle.
    RECT expected{}, viaHandle{}, viaRaw{};
    // The scan's result code is the reference, whatever it is; the methods have to return the same
    // one.
    const HRESULT hr = c.scan(image->bits, Header(), &expected);
    EXPECT_EQ(c.handle(bounds, image, &viaHandle), hr);
    EXPECT_EQ(c.raw(bounds, image->bits, Header(), &viaRaw), hr);
    EXPECT_EQ(std::memcmp(&viaHandle, &expected, sizeof(RECT)), 0);
    EXPECT_EQ(std::memcmp(&viaRaw, &expected, sizeof(RECT)), 0);
    EXPECT_EQ(c.handle(bounds, nullptr, &viaHandle), E_INVALIDARG);
    EXPECT_EQ(c.raw(bounds, nullptr, Header(), &viaHandle), E_INVALIDARG);
  }
  // The scans only read: after all cases the pixels are still those of SetUp.
  EXPECT_EQ(test::RecordPixels(image), original);
}

TEST_F(AlphaMethods, CombinedScanOfA24BitImageIsTheKeyScan) {
  DibImage* image24 = utility->CreateImage(6, 4, 24);
  ASSERT_NE(image24, nullptr);
  for (int x = 0; x < 6; ++x)
    for (int r = 0; r < 4; ++r) test::SetRecordPixel(image24, x, r, kKeyWord);
  // The only pixel that is not the key, so it alone decides the bounds.
  test::SetRecordPixel(image24, 4, 1, 0x00FFFFFF);
  RECT key{}, content{};
  ASSERT_EQ(bounds->GetKeyBoundsRaw(image24->bits, &image24->info.bmiHeader, 0, 0, 6, 4, kKey, &key), S_OK);
  // Limits that no alpha could meet are ignored.
  ASSERT_EQ(bounds->GetContentBounds(image24, 0, 0, 6, 4, kKey, 300, 300, &content), S_OK);
  EXPECT_EQ(std::memcmp(&key, &content, sizeof(RECT)), 0);
  EXPECT_EQ(key.left, 4);
  // Rectangles count from the top edge: 4 - 1 - 1 = 2.
  EXPECT_EQ(key.top, 2);  // memory row 1 of a bottom-up image of 4 rows
  EXPECT_EQ(bounds->GetAlphaBounds(image24, 0, 0, 6, 4, 0, 255, &key), E_INVALIDARG);
  utility->DestroyImage(image24);

  // A copy, so that the image keeps its true bit count for TearDown.
  BITMAPINFOHEADER sixteen = *Header();
  sixteen.biBitCount = 16;
  EXPECT_EQ(bounds->GetKeyBoundsRaw(image->bits, &sixteen, 0, 0, 1, 1, kKey, &key), E_INVALIDARG);
  EXPECT_EQ(bounds->GetContentBoundsRaw(image->bits, &sixteen, 0, 0, 1, 1, kKey, 0, 255, &key), E_INVALIDARG);
}

}  // namespace
}  // namespace iu
