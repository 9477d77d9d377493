#include "scale/step_table.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>

#include "base/cpu.h"
#include "dib/geometry.h"
#include "scale/step_table_p.h"

namespace iu {
namespace {

std::atomic<int> g_allocationsLeft{-1};

struct Axis {
  double ratio;
  double offset;
  std::int64_t count;  // entries of the full table
};

bool AxisOf(LONG sourceSize, LONG destinationSize, Axis* axis) {
  const std::int64_t s = Abs64(sourceSize), d = Abs64(destinationSize);
  if (d == 0) return false;
  axis->ratio = static_cast<double>(s) / static_cast<double>(d);
  axis->offset = axis->ratio >= 1.0 ? 0.25 : 0.0;
  axis->count = d >= 2 ? d : 1;
  return true;
}

// One entry: x = i * ratio; the position truncates x (x < 2^31 because
// i < D), the fraction truncates min(255, (x - floor(x) + offset) * 256).
// x is not negative, so floor(x) is the position, and truncating before the
// cap gives the same fraction. Indices are below 2^31 (a table holds at most
// 2^31 - 1 entries of an axis of at most 2^31), so i converts as a 32-bit
// integer, which 32-bit x86 does in one instruction (a 64-bit one goes
// through the x87 unit and memory); the double is the same.
void Entry(const Axis& axis, std::int64_t i, std::int32_t* position, std::uint8_t* fraction) {
  const double x = static_cast<double>(static_cast<std::int32_t>(i)) * axis.ratio;
  *position = static_cast<std::int32_t>(x);
  const int f = static_cast<int>((x - static_cast<double>(*position) + axis.offset) * 256.0);
  *fraction = static_cast<std::uint8_t>(std::min(f, 255));
}

}  // namespace

ScaleStepTable* BuildScaleStepTableRange(LONG sourceSize, LONG destinationSize, std::int64_t first,
                                         std::int64_t count) {
  Axis axis;
  if (!AxisOf(sourceSize, destinationSize, &axis)) return nullptr;
  if (count <= 0 || first < 0 || first > axis.count - count || count > std::numeric_limits<std::int32_t>::max())
    return nullptr;
  auto* table = static_cast<ScaleStepTable*>(scale::AllocateScratch(sizeof(ScaleStepTable)));
  if (!table) return nullptr;
  *table = ScaleStepTable{};
  table->positions =
      static_cast<std::int32_t*>(scale::AllocateScratch(static_cast<std::size_t>(count) * sizeof(std::int32_t)));
  if (table->positions)
    table->fractions = static_cast<std::uint8_t*>(scale::AllocateScratch(static_cast<std::size_t>(count)));
  if (!table->fractions) {
    FreeScaleStepTable(table);
    return nullptr;
  }
  table->count = static_cast<std::int32_t>(count);
  table->first = first;
  FillScaleSteps(sourceSize, destinationSize, first, table->count, table->positions, table->fractions);
  return table;
}

ScaleStepTable* BuildScaleStepTable(LONG sourceSize, LONG destinationSize) {
  Axis axis;
  if (!AxisOf(sourceSize, destinationSize, &axis)) return nullptr;
  return BuildScaleStepTableRange(sourceSize, destinationSize, 0, axis.count);
}

void FreeScaleStepTable(ScaleStepTable* table) {
  if (!table) return;
  std::free(table->positions);
  std::free(table->fractions);
  std::free(table);
}

bool FillScaleSteps(LONG sourceSize, LONG destinationSize, std::int64_t first, std::int32_t count,
                    std::int32_t* positions, std::uint8_t* fractions) {
  Axis axis;
  if (!AxisOf(sourceSize, destinationSize, &axis)) return false;
  if (count <= 0 || first < 0 || first > axis.count - count) return false;
  scale::ScaleStepsRowFor(cpu::Current())(axis.ratio, axis.offset, static_cast<double>(first), count, positions,
                                          fractions);
  return true;
}

std::int32_t ScaleStepPosition(LONG sourceSize, LONG destinationSize, std::int64_t index) {
  Axis axis;
  if (!AxisOf(sourceSize, destinationSize, &axis)) return 0;
  std::int32_t position = 0;
  std::uint8_t fraction = 0;
  Entry(axis, index, &position, &fraction);
  return position;
}

namespace scale {
void ScaleStepsRow_Scalar(double ratio, double offset, double base, std::int32_t count, std::int32_t* positions,
                          std::uint8_t* fractions) {
  // base + k is exact (both below 2^31), so x is Entry's x for i = base + k.
  for (std::int32_t k = 0; k < count; ++k) {
    const double x = (base + static_cast<double>(k)) * ratio;
    positions[k] = static_cast<std::int32_t>(x);
    if (!fractions) continue;
    const int f = static_cast<int>((x - static_cast<double>(positions[k]) + offset) * 256.0);
    fractions[k] = static_cast<std::uint8_t>(std::min(f, 255));
  }
}

ScaleStepsRowFn ScaleStepsRowFor(cpu::Level level) {
  static constexpr ScaleStepsRowFn kScalar = ScaleStepsRow_Scalar;
#if defined(IU_SIMD_SSE2)
  static constexpr ScaleStepsRowFn kSSE2 = ScaleStepsRow_SSE2;
#endif
#if defined(IU_SIMD_AVX2)
  static constexpr ScaleStepsRowFn kAVX2 = ScaleStepsRow_AVX2;
#endif
  return cpu::Pick(level, kScalar, IU_IF_SSE2(&kSSE2), IU_IF_AVX2(&kAVX2));
}

void* AllocateScratch(std::size_t bytes) {
  int left = g_allocationsLeft.load(std::memory_order_relaxed);
  while (left >= 0) {
    if (left == 0) return nullptr;
    if (g_allocationsLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) break;
  }
  return std::malloc(bytes);
}

void FailTableAllocationsForTesting(int successes) {
  g_allocationsLeft.store(successes < 0 ? -1 : successes, std::memory_order_relaxed);
}
}  // namespace scale

}  // namespace iu
