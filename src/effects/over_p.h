// Row kernels of the over composite (rule in effects/over.h). Straight
// (non-premultiplied) alpha; source and destination must not overlap.
#ifndef IU_EFFECTS_OVER_P_H
#define IU_EFFECTS_OVER_P_H

#include <cstdint>

#include "base/cpu.h"

namespace iu {

using OverRow32Fn = void (*)(const std::uint8_t* src, std::uint8_t* dst, int count);
void OverRow32_Scalar(const std::uint8_t* src, std::uint8_t* dst, int count);

// OverQuotients_* are the truncating divisions the SIMD kernels use, exposed
// so that they can be checked against plain division: quotient[i] =
// numerator[i] / divisor[i] for numerators 0 ... 65535 and divisors 1 ... 255.
// A vector (8 lanes for SSE2, 16 for AVX2) whose divisors are all 255 takes
// the division by 255 of the opaque-destination shortcut, any other the
// per-lane division.
#if defined(IU_SIMD_SSE2)
void OverRow32_SSE2(const std::uint8_t* src, std::uint8_t* dst, int count);
void OverQuotients_SSE2(const std::uint32_t* numerator, const std::uint32_t* divisor, std::uint32_t* quotient,
                        int count);
#endif
#if defined(IU_SIMD_AVX2)
void OverRow32_AVX2(const std::uint8_t* src, std::uint8_t* dst, int count);
void OverQuotients_AVX2(const std::uint32_t* numerator, const std::uint32_t* divisor, std::uint32_t* quotient,
                        int count);
#endif

struct OverKernels {
  OverRow32Fn over32;
};

// The kernels for `level`, falling back to lower levels this build lacks.
const OverKernels& OverKernelsFor(cpu::Level level);

// The loop shared by the SIMD kernels, over the block operations `V` of one
// instruction set (defined in its file, so each instantiation is its own). A
// block is two vectors, V::kPixels pixels; V provides
//   kPairs                            whether runs take two blocks at a time
//   Vec, Split, Block                 a vector, a block split by channel, a
//                                     block part-way through the full rule
//   Prefetch(src, dst)                before each block (may do nothing)
//   Load(p, k)                        vector k of the block at p
//   Or(a, b), And(a, b)               bitwise, of two vectors
//   AllClear(v), AllOpaque(v)         every alpha byte of v 0, or 255
//   SourceTransparent(s0, s1, d0, d1, dst), DestinationTransparent(...),
//   OpaqueSource(...), OpaqueDestination(...), Store2(dst, p0, p1)
//                                     the shortcuts for uniform alphas
//   SplitChannels(p0, p1), Uniform(split), Prepare(s, d, &block),
//   Finish(block, dst)                the rule in full
//
// A run of blocks that need the rule in full, the first of `blocks` blocks
// onward; returns its length. The run ends before a block that a shortcut
// can take; after eight blocks (long runs are typical of data without
// uniform alpha) only every fourth block is checked. Taking the rule in full
// on a block that a shortcut could take gives the same bytes, so the checks
// only save time. Kept out of line, the loop gets its own register
// allocation.
//
// Software-pipelined (for V::kPairs false): the reciprocals of the next block
// are under way while the current block is finished, so that their long
// latency overlaps.
template <class V>
[[gnu::noinline]] int OverFullRun(const std::uint8_t* src, std::uint8_t* dst, int blocks) {
  constexpr int kBytes = 4 * V::kPixels;
  typename V::Block current;
  V::Prepare(V::SplitChannels(V::Load(src, 0), V::Load(src, 1)), V::SplitChannels(V::Load(dst, 0), V::Load(dst, 1)),
             &current);
  std::uint8_t* currentDst = dst;
  int n = 1;
  for (src += kBytes, dst += kBytes; n < blocks; ++n, src += kBytes, dst += kBytes) {
    V::Prefetch(src, dst);
    const typename V::Split s = V::SplitChannels(V::Load(src, 0), V::Load(src, 1));
    const typename V::Split d = V::SplitChannels(V::Load(dst, 0), V::Load(dst, 1));
    if ((n < 8 || n % 4 == 0) && (V::Uniform(s) || V::Uniform(d))) break;
    typename V::Block next;
    V::Prepare(s, d, &next);
    V::Finish(current, currentDst);
    current = next;
    currentDst = dst;
  }
  V::Finish(current, currentDst);
  return n;
}

// The same run two blocks at a time (for V::kPairs true): the two blocks'
// independent chains overlap without a block carried across iterations,
// which leaves wide vectors enough registers. Past the first eight blocks
// only the first block of a pair is checked.
template <class V>
[[gnu::noinline]] int OverFullRunPairs(const std::uint8_t* src, std::uint8_t* dst, int blocks) {
  constexpr int kBytes = 4 * V::kPixels;
  int n = 0;
  for (; n + 2 <= blocks; n += 2, src += 2 * kBytes, dst += 2 * kBytes) {
    V::Prefetch(src, dst);
    V::Prefetch(src + kBytes, dst + kBytes);
    const typename V::Split s0 = V::SplitChannels(V::Load(src, 0), V::Load(src, 1));
    const typename V::Split d0 = V::SplitChannels(V::Load(dst, 0), V::Load(dst, 1));
    if (n > 0 && (n < 8 || n % 8 == 0) && (V::Uniform(s0) || V::Uniform(d0))) return n;
    const typename V::Split s1 = V::SplitChannels(V::Load(src, 2), V::Load(src, 3));
    const typename V::Split d1 = V::SplitChannels(V::Load(dst, 2), V::Load(dst, 3));
    if (n < 8 && (V::Uniform(s1) || V::Uniform(d1))) {
      typename V::Block b0;
      V::Prepare(s0, d0, &b0);
      V::Finish(b0, dst);
      return n + 1;
    }
    typename V::Block b0, b1;
    V::Prepare(s0, d0, &b0);
    V::Prepare(s1, d1, &b1);
    V::Finish(b0, dst);
    V::Finish(b1, dst + kBytes);
  }
  if (n < blocks) {
    const typename V::Split s = V::SplitChannels(V::Load(src, 0), V::Load(src, 1));
    const typename V::Split d = V::SplitChannels(V::Load(dst, 0), V::Load(dst, 1));
    if (n > 0 && (V::Uniform(s) || V::Uniform(d))) return n;
    typename V::Block b;
    V::Prepare(s, d, &b);
    V::Finish(b, dst);
    ++n;
  }
  return n;
}

// A run of blocks over an opaque destination whose source alphas are not
// uniform, the first of `blocks` blocks onward (such a block); returns its
// length. The run ends before a block whose destination is not opaque or
// whose source alphas are uniform (a cheaper shortcut), the latter checked
// as in the full rule's runs: on the first eight blocks and every fourth
// after. The opaque-destination shortcut gives the rule's bytes for any
// source, so the checks only save time.
template <class V>
[[gnu::noinline]] int OverOpaqueDestinationRun(const std::uint8_t* src, std::uint8_t* dst, int blocks) {
  constexpr int kBytes = 4 * V::kPixels;
  int n = 0;
  for (; n < blocks; ++n, src += kBytes, dst += kBytes) {
    V::Prefetch(src, dst);
    const typename V::Vec s0 = V::Load(src, 0), s1 = V::Load(src, 1), d0 = V::Load(dst, 0), d1 = V::Load(dst, 1);
    if (n > 0) {
      if (!V::AllOpaque(V::And(d0, d1))) break;
      if ((n < 8 || n % 4 == 0) && (V::AllClear(V::Or(s0, s1)) || V::AllOpaque(V::And(s0, s1)))) break;
    }
    V::OpaqueDestination(s0, s1, d0, d1, dst);
  }
  return n;
}

// The whole blocks of a row: a shortcut where the block's source or
// destination alphas are all 0 or all 255, else a run of the rule in full.
// Returns the pixels done; the caller's scalar kernel does the rest.
template <class V>
int OverBlocks(const std::uint8_t* src, std::uint8_t* dst, int count) {
  constexpr int kPixels = V::kPixels, kBytes = 4 * kPixels;
  int i = 0;
  int opaqueDestinations = 0;  // blocks just taken by that shortcut in a row
  while (i + kPixels <= count) {
    V::Prefetch(src, dst);
    const typename V::Vec s0 = V::Load(src, 0), s1 = V::Load(src, 1), d0 = V::Load(dst, 0), d1 = V::Load(dst, 1);
    if (V::AllClear(V::Or(s0, s1))) {
      V::SourceTransparent(s0, s1, d0, d1, dst);
    } else if (V::AllOpaque(V::And(s0, s1))) {
      V::OpaqueSource(s0, s1, d0, d1, dst);
    } else if (V::AllOpaque(V::And(d0, d1))) {
      // The third such block in a row starts a run in a loop of its own; the
      // short runs at the edges of shapes stay here, where leaving a run
      // early would cost one more mispredicted branch.
      if (++opaqueDestinations <= 2) {
        V::OpaqueDestination(s0, s1, d0, d1, dst);
        i += kPixels, src += kBytes, dst += kBytes;
        continue;
      }
      const int n = OverOpaqueDestinationRun<V>(src, dst, (count - i) / kPixels);
      i += kPixels * n, src += kBytes * n, dst += kBytes * n;
      opaqueDestinations = 0;
      continue;
    } else if (V::AllClear(V::Or(d0, d1))) {
      V::DestinationTransparent(s0, s1, d0, d1, dst);
    } else {
      const int blocks = (count - i) / kPixels;
      int n;
      if constexpr (V::kPairs)
        n = OverFullRunPairs<V>(src, dst, blocks);
      else
        n = OverFullRun<V>(src, dst, blocks);
      i += kPixels * n, src += kBytes * n, dst += kBytes * n;
      opaqueDestinations = 0;
      continue;
    }
    i += kPixels, src += kBytes, dst += kBytes;
    opaqueDestinations = 0;
  }
  return i;
}

}  // namespace iu

#endif  // IU_EFFECTS_OVER_P_H
