// Step tables: the worked rows, the visited-range tables against the full
// table, and the failure paths.
#include "scale/step_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "cpu_levels.h"
#include "scale_model.h"

namespace iu {
namespace {

struct TableRow {
  LONG source, destination;
  std::vector<std::int32_t> positions;
  std::vector<int> fractions;
};

TEST(ScaleStepTable, WorkedRows) {
  const TableRow rows[] = {
      {4, 4, {0, 1, 2, 3}, {64, 64, 64, 64}},
      {2, 4, {0, 0, 1, 1}, {0, 128, 0, 128}},
      {1, 3, {0, 0, 0}, {0, 85, 170}},
      {4, 2, {0, 2}, {64, 64}},
      {3, 2, {0, 1}, {64, 192}},
      {7, 4, {0, 1, 3, 5}, {64, 255, 192, 128}},
      {5, 3, {0, 1, 3}, {64, 234, 149}},
      {3, 1, {0}, {64}},
      // One destination pixel: fraction 64 from a source, 0 from none.
      {9, 1, {0}, {64}},
      {0, 1, {0}, {0}},
      // Only absolute values count.
      {-7, -4, {0, 1, 3, 5}, {64, 255, 192, 128}},
  };
  for (const TableRow& row : rows) {
    SCOPED_TRACE(std::to_string(row.source) + " -> " + std::to_string(row.destination));
    ScaleStepTable* t = BuildScaleStepTable(row.source, row.destination);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->fractionBits, 8);
    ASSERT_EQ(t->count, static_cast<std::int32_t>(row.positions.size()));
    for (std::int32_t i = 0; i < t->count; ++i) {
      EXPECT_EQ(t->positions[i], row.positions[i]) << "entry " << i;
      EXPECT_EQ(t->fractions[i], row.fractions[i]) << "entry " << i;
    }
    FreeScaleStepTable(t);
  }
}

TEST(ScaleStepTable, RangesHoldTheFullTablesValues) {
  std::mt19937 rng(7);
  for (int n = 0; n < 300; ++n) {
    const LONG s = std::uniform_int_distribution<LONG>(0, 400)(rng),
               d = std::uniform_int_distribution<LONG>(1, 400)(rng);
    ScaleStepTable* full = BuildScaleStepTable(s, d);
    ASSERT_NE(full, nullptr);
    // Invariants: starts at 0, never decreases, stays inside the source.
    EXPECT_EQ(full->positions[0], 0);
    for (std::int32_t i = 1; i < full->count; ++i) ASSERT_GE(full->positions[i], full->positions[i - 1]);
    EXPECT_LE(full->positions[full->count - 1], s == 0 ? 0 : s - 1);
    const std::int64_t first = std::uniform_int_distribution<std::int64_t>(0, d - 1)(rng);
    const std::int64_t count = std::uniform_int_distribution<std::int64_t>(1, d - first)(rng);
    ScaleStepTable* part = BuildScaleStepTableRange(s, d, first, count);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->first, first);
    for (std::int64_t k = 0; k < count; ++k) {
      ASSERT_EQ(part->positions[k], full->positions[first + k]) << s << " -> " << d << " entry " << first + k;
      ASSERT_EQ(part->fractions[k], full->fractions[first + k]) << s << " -> " << d << " entry " << first + k;
    }
    EXPECT_EQ(ScaleStepPosition(s, d, first), full->positions[first]);
    FreeScaleStepTable(part);
    FreeScaleStepTable(full);
  }
}

TEST(ScaleStepTable, EntriesFollowTheRuleUpToTheLargestSizes) {
  // (source, destination, first entry): every entry of a stretch of the
  // table against the rule computed independently.
  const std::int64_t cases[][3] = {
      {3, 7, 0},
      {640, 1920, 0},
      {1920, 1280, 0},
      {1, 1000, 0},
      {999, 1000, 0},
      {1000, 999, 0},
      {INT_MAX, 3, 0},
      {INT_MAX, INT_MAX, INT_MAX - 500},
      {3, INT_MAX, 1000},
      {INT_MAX, 1000, 500},
      {INT_MAX - 1, INT_MAX, INT_MAX - 300},
  };
  for (const auto& c : cases) {
    const LONG s = static_cast<LONG>(c[0]), d = static_cast<LONG>(c[1]);
    const std::int64_t count = std::min<std::int64_t>(d - c[2], 1000);
    SCOPED_TRACE(std::to_string(s) + " -> " + std::to_string(d) + " from " + std::to_string(c[2]));
    ScaleStepTable* t = BuildScaleStepTableRange(s, d, c[2], count);
    ASSERT_NE(t, nullptr);
    for (std::int64_t k = 0; k < count; ++k) {
      const test::ModelStep m = test::ModelStepEntry(s, d, c[2] + k);
      ASSERT_EQ(t->positions[k], m.position) << "entry " << c[2] + k;
      ASSERT_EQ(t->fractions[k], m.fraction) << "entry " << c[2] + k;
    }
    FreeScaleStepTable(t);
  }
}

TEST(ScaleStepTable, FilledStretchesFollowTheRuleAtEveryLevel) {
  // Every leftover count of the vector rows, from starts anywhere in tables
  // of every kind (enlarging, shrinking, huge), with and without fractions.
  const LONG sizes[][2] = {{3, 7}, {1920, 1280}, {999, 1000}, {INT_MAX, 3}, {INT_MAX - 1, INT_MAX}, {-640, INT_MIN}};
  test::AtEveryLevel([&](cpu::Level) {
    std::mt19937 rng(11);
    for (const auto& size : sizes) {
      const std::int64_t source = size[0] < 0 ? -std::int64_t{size[0]} : size[0];
      const std::int64_t full = size[1] < 0 ? -std::int64_t{size[1]} : size[1];
      for (std::int32_t count = 1; count <= 67 && count <= full; ++count) {
        const std::int64_t first = std::uniform_int_distribution<std::int64_t>(0, full - count)(rng);
        SCOPED_TRACE(std::to_string(size[0]) + " -> " + std::to_string(size[1]) + " from " + std::to_string(first) +
                     ", " + std::to_string(count));
        std::vector<std::int32_t> positions(count + 1, -1), alone(count + 1, -1);
        std::vector<std::uint8_t> fractions(count + 1, 7);
        ASSERT_TRUE(FillScaleSteps(size[0], size[1], first, count, positions.data(), fractions.data()));
        ASSERT_TRUE(FillScaleSteps(size[0], size[1], first, count, alone.data(), nullptr));
        for (std::int32_t k = 0; k < count; ++k) {
          const test::ModelStep m = test::ModelStepEntry(source, full, first + k);
          ASSERT_EQ(positions[k], m.position) << "entry " << first + k;
          ASSERT_EQ(fractions[k], m.fraction) << "entry " << first + k;
          ASSERT_EQ(alone[k], m.position) << "entry " << first + k;
        }
        // Nothing written past the stretch.
        ASSERT_EQ(positions[count], -1);
        ASSERT_EQ(fractions[count], 7);
        ASSERT_EQ(alone[count], -1);
      }
    }
  });
}

TEST(ScaleStepTable, HugeDestinationsCostOnlyTheVisitedRange) {
  // The end of a 2^31 - 1 (and a 2^31) entry table, built without the rest.
  for (LONG d : {LONG{INT_MAX}, LONG{INT_MIN}}) {
    const std::int64_t size = d < 0 ? -std::int64_t{d} : d;
    ScaleStepTable* t = BuildScaleStepTableRange(640, d, size - 3, 3);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->count, 3);
    EXPECT_EQ(t->positions[2], 639);
    EXPECT_LE(t->positions[0], t->positions[2]);
    FreeScaleStepTable(t);
  }
  ScaleStepTable* shrink = BuildScaleStepTableRange(INT_MAX, 2, 1, 1);
  ASSERT_NE(shrink, nullptr);
  EXPECT_EQ(shrink->positions[0], INT_MAX / 2);
  FreeScaleStepTable(shrink);
}

TEST(ScaleStepTable, RefusedRequests) {
  EXPECT_EQ(BuildScaleStepTable(5, 0), nullptr);              // no table for a zero destination
  EXPECT_EQ(BuildScaleStepTable(5, INT_MIN), nullptr);        // 2^31 entries do not fit the count
  EXPECT_EQ(BuildScaleStepTableRange(5, 4, 3, 2), nullptr);   // past the end
  EXPECT_EQ(BuildScaleStepTableRange(5, 4, -1, 2), nullptr);  // before the start
  EXPECT_EQ(BuildScaleStepTableRange(5, 4, 0, 0), nullptr);   // empty
  FreeScaleStepTable(nullptr);
}

TEST(ScaleStepTable, EachFailedAllocationLeavesNothingBehind) {
  // The table, its positions and its fractions: failing any of the three
  // gives null; AddressSanitizer reports whatever would be left allocated.
  for (int successes = 0; successes < 3; ++successes) {
    scale::FailTableAllocationsForTesting(successes);
    EXPECT_EQ(BuildScaleStepTable(10, 20), nullptr) << successes;
  }
  scale::FailTableAllocationsForTesting(3);
  ScaleStepTable* t = BuildScaleStepTable(10, 20);
  scale::FailTableAllocationsForTesting(-1);
  ASSERT_NE(t, nullptr);
  FreeScaleStepTable(t);
}

}  // namespace
}  // namespace iu
