// An independent model of scaled rectangles for the scaling tests, written
// per destination pixel in picture terms, sharing no code with the
// component, and a random-geometry harness built on it.
//
// For destination pixel (X, R), R counted from the destination's origin edge
// as the rectangle rule counts y, inside the rectangle (i = X - x in
// 0 .. |dw|-1, r = R - y in 0 .. |dh|-1) and inside the destination:
//   * the unclipped walk index of its row is k' = |dh| - 1 - r (the walk
//     starts at the far edge); the o = max(y + |dh| - Hd, 0) rows beyond the
//     far edge are cut, so the row is visited as k = k' - o;
//   * it samples rectangle row P(o) + P(k) (P(0) = 0) with fraction F(k), and
//     rectangle column P(i) with fraction F(i), P and F being the step table
//     of that axis; neighbours are the next row and column, clamped to the
//     rectangle's last;
//   * rectangle row 0 is source memory row Hs - sy - |sh|; destination memory
//     row is Hd - 1 - R when both images have the same orientation, R when
//     they differ.
// A zero extent draws nothing; negative extents count by their absolute value.
#ifndef IU_TESTS_SCALE_SCALE_MODEL_H
#define IU_TESTS_SCALE_SCALE_MODEL_H

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "canary_image.h"

namespace iu::test {

// Step table entry i for source size s and destination size d (both > 0).
struct ModelStep {
  std::int64_t position;
  int fraction;
};
ModelStep ModelStepEntry(std::int64_t s, std::int64_t d, std::int64_t i);

struct ScaleCase {
  LONG dstWidth = 0, dstHeight = 0, srcWidth = 0, srcHeight = 0;
  int dstBits = 32, srcBits = 32;
  LONG x = 0, y = 0, dw = 0, dh = 0, sx = 0, sy = 0, sw = 0, sh = 0;
};
std::string Describe(const ScaleCase& c);

// Case number `index`: images 0..13 pixels a side in either orientation,
// extents shrinking and enlarging, negative, zero and near +-2^31; origins
// inside, around and far outside the destination.
ScaleCase RandomScaleCase(std::uint32_t index, int dstBits, int srcBits);

// The walk's source checks: sx, sy >= 0 and the source rectangle inside.
bool ScaleSourceFits(const ScaleCase& c);

// One destination pixel and what it samples (memory rows and columns of the
// source; x1 and row1 already clamped).
struct ScaleSample {
  std::int64_t dstX, dstRow;
  std::int64_t x0, x1, row0, row1;
  int fx, fy;
};
std::vector<ScaleSample> ReferenceSamples(const ScaleCase& c);

// Pixel rules: the expected destination bytes from the source, the sample
// and the destination's old bytes.
using ScaleRule = std::function<void(const CanaryImage& src, const ScaleSample& s, std::uint8_t* pixel)>;
ScaleRule PointCompositeRule(int dstBits, int srcBits);
ScaleRule PointCopyRule();
ScaleRule BilinearCompositeRule(int dstBits, int srcBits);
// keys: null for the plain alpha-aware copy, else two pixel-order colour words.
ScaleRule TransparentCopyRule(const std::uint32_t* keys);

using ScaleCall = std::function<HRESULT(CanaryImage& dst, CanaryImage& src, const ScaleCase& c)>;
// Fills the source of a case (default: random bytes).
using ScaleFill = std::function<void(CanaryImage& src, std::mt19937& rng)>;

// Runs `cases` random cases: a source that does not fit must give
// E_INVALIDARG and leave the destination unchanged; otherwise S_OK, every
// modelled pixel as the rule says, every other byte and every canary intact.
void CheckScaleGeometry(int cases, int dstBits, int srcBits, const ScaleCall& call, const ScaleRule& rule,
                        const ScaleFill& fill = {}, std::uint32_t firstCase = 0);

// Fills a 32-bit image with pixels that are often transparent (alpha 0) or
// one of the two key colours, with any alpha.
void FillSprite(CanaryImage& image, std::mt19937& rng, std::uint32_t key1, std::uint32_t key2);

// Runs a 32 -> 32 primitive on random images (sprite pixels or opaque noise, either
// orientation, 1 ... 300 pixels a side) and random extents that shrink and
// enlarge, clipped or not, at every instruction-set level this machine has,
// and requires the same destination bytes at each level as at the scalar one.
using LevelCall = std::function<HRESULT(CanaryImage& dst, CanaryImage& src, const ScaleCase& c)>;
void CompareLevels(int cases, std::uint32_t seed, const LevelCall& call);

}  // namespace iu::test

#endif  // IU_TESTS_SCALE_SCALE_MODEL_H
