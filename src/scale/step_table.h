// Per-axis step tables of the scaling primitives: for each destination index,
// the source index it samples and the 8-bit fraction of the way to the next
// source index.
//
// For source size S and destination size D (absolute values), ratio = S / D
// in double precision, offset = 0.25 when ratio >= 1 (not enlarging) and 0
// otherwise; entry i holds x = i * ratio truncated (the position) and
// min(255, (x - floor(x) + offset) * 256) truncated (the fraction). The
// quarter-pixel offset never moves a sample to the next source index: the
// fraction is capped at 255 instead.
#ifndef IU_SCALE_STEP_TABLE_H
#define IU_SCALE_STEP_TABLE_H

#include <cstddef>
#include <cstdint>

#include "base/types.h"

namespace iu {

struct ScaleStepTable {
  std::int32_t count = 0;         // entries held
  std::int32_t fractionBits = 8;  // fractions are in units of 1/256
  std::uint8_t* fractions = nullptr;
  std::int32_t* positions = nullptr;
  // Destination index of entry 0: 0 for a full table, the first visited index
  // for a table that holds only the visited part of an axis.
  std::int64_t first = 0;
};

// The full table for |source| -> |destination|: max(|destination|, 1)
// entries. Returns null when an allocation fails (nothing is left behind), for
// a zero destination size (no table exists for it) and when the table would
// hold more than 2^31 - 1 entries.
ScaleStepTable* BuildScaleStepTable(LONG sourceSize, LONG destinationSize);

// Entries first .. first + count - 1 of the full table, with exactly the
// values the full table holds there; `first` is recorded in the table. Null on
// the same failures, and when the range is empty or leaves the full table.
ScaleStepTable* BuildScaleStepTableRange(LONG sourceSize, LONG destinationSize, std::int64_t first, std::int64_t count);

// Writes entries first .. first + count - 1 of the full table for
// |source| -> |destination| into positions[0 .. count - 1] and, when
// fractions is not null, fractions[0 .. count - 1]: the values the table
// builders give. False (nothing written) for a zero destination size or a
// range that is empty or leaves the full table.
bool FillScaleSteps(LONG sourceSize, LONG destinationSize, std::int64_t first, std::int32_t count,
                    std::int32_t* positions, std::uint8_t* fractions);

// Frees the positions, the fractions and the table, each only if present; a
// null table is accepted.
void FreeScaleStepTable(ScaleStepTable* table);

// The position of entry `index` of the full table, computed as the builder
// does.
std::int32_t ScaleStepPosition(LONG sourceSize, LONG destinationSize, std::int64_t index);

namespace scale {
// Allocates (std::malloc) per-call memory of the scaling primitives: step
// tables and scratch rows; released with std::free. Null when out of memory.
void* AllocateScratch(std::size_t bytes);

// Test hook: the next `successes` scratch allocations succeed and every later
// one fails, until called again with a negative value (never fail).
void FailTableAllocationsForTesting(int successes);
}  // namespace scale

}  // namespace iu

#endif  // IU_SCALE_STEP_TABLE_H
