// Random geometry and an independent model of the rectangle rule, for
// checking that a primitive writes exactly the pixels it should and nothing
// outside them (no write outside the destination, canaries intact; under
// AddressSanitizer also no read outside any buffer).
//
// The model works pixel by pixel in picture terms and shares no code with the
// component: for j = 0 .. |height|-1 and i = 0 .. width-1, destination pixel
// (x + i, y + j) pairs with source pixel (sx + i, sy + j), both rows counted
// from the source's origin edge in both pictures; pairs outside the
// destination are dropped. In memory: source row Hs-1-(sy+j); destination
// row Hd-1-(y+j) when the orientations agree, y+j when they differ; mask row
// Hm-1-(sy+j).
//
// Cases are seeded by their index, so a failing case can be rerun alone.
#ifndef IU_TESTS_SUPPORT_GEOMETRY_HARNESS_H
#define IU_TESTS_SUPPORT_GEOMETRY_HARNESS_H

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "canary_image.h"

namespace iu::test {

// A two-image (or three-image) rectangle request and the shapes of its images.
struct PairCase {
  LONG dstWidth = 0, dstHeight = 0;
  LONG srcWidth = 0, srcHeight = 0;
  int dstBits = 32, srcBits = 32;
  bool withMask = false;
  LONG maskWidth = 0, maskHeight = 0;  // the mask has the source's bit count
  LONG x = 0, y = 0, width = 0, height = 0, sx = 0, sy = 0;
};
std::string Describe(const PairCase& c);

// Case number `index`: image sizes 0..13 (either orientation), rectangles
// mostly inside the source but also negative, zero and near +-2^31.
PairCase RandomPairCase(std::uint32_t index, int dstBits, int srcBits, bool withMask = false);

// The source (and mask) checks: sx, sy >= 0 and the rectangle inside.
bool SourceFits(const PairCase& c);

struct PixelPair {
  std::int64_t dstX, dstRow, srcX, srcRow, maskRow;
};
// Every pair the rule draws (empty when the source does not fit).
std::vector<PixelPair> ReferencePairs(const PairCase& c);

struct PairImages {
  std::unique_ptr<CanaryImage> dst, src, mask;
};
PairImages MakeImages(const PairCase& c, std::mt19937& rng);

// The primitive under test, called on the case's images.
using PairCall = std::function<HRESULT(PairImages& images, const PairCase& c)>;
// Computes the expected destination pixel from its old value, the paired
// source pixel and mask pixel (null without a mask). Bytes per pixel follow
// the images' bit counts.
using PairRule = std::function<void(const std::uint8_t* before, const std::uint8_t* src, const std::uint8_t* mask,
                                    std::uint8_t* expected)>;

// Runs `cases` random cases: a source that does not fit must give
// E_INVALIDARG and leave the destination as it was; otherwise the result must
// be S_OK, every paired pixel must equal `rule`'s value (when a rule is given)
// and every other byte and canary must be unchanged.
// `accepts` replaces SourceFits for primitives with further checks (for
// example a refused negative destination origin).
using PairAccepts = std::function<bool(const PairCase& c)>;
void CheckPairGeometry(int cases, int dstBits, int srcBits, bool withMask, const PairCall& call,
                       const PairRule& rule = {}, std::uint32_t firstCase = 0, const PairAccepts& accepts = {});

// A one-image rectangle request.
struct SingleCase {
  LONG imageWidth = 0, imageHeight = 0;
  int bits = 32;
  LONG x = 0, y = 0, width = 0, height = 0;
};
std::string Describe(const SingleCase& c);
SingleCase RandomSingleCase(std::uint32_t index, int bits);

// Pixels (x, memory row) the single-image rule covers: columns x..x+width-1,
// rows y..y+|height|-1 counted from the origin edge, inside the image.
std::vector<std::pair<std::int64_t, std::int64_t>> ReferenceCover(const SingleCase& c);

using SingleCall = std::function<HRESULT(CanaryImage& image, const SingleCase& c)>;
// Expected pixel from its old value; `image` and (x, row) allow rules that
// read neighbours of the original picture.
using SingleRule =
    std::function<void(const CanaryImage& before, std::int64_t x, std::int64_t row, std::uint8_t* expected)>;
// `accepts` tells which cases must succeed (all by default); a refused case
// must give E_INVALIDARG and leave the image unchanged.
using SingleAccepts = std::function<bool(const SingleCase& c)>;
void CheckSingleGeometry(int cases, int bits, const SingleCall& call, const SingleRule& rule = {},
                         std::uint32_t firstCase = 0, const SingleAccepts& accepts = {});

}  // namespace iu::test

#endif  // IU_TESTS_SUPPORT_GEOMETRY_HARNESS_H
