// The rules of the Linux font backend that are reachable without a font:
// Windows' MulDiv rounding, the em size for a height, and the VDMX lookup on
// well-formed and damaged tables.
#include "platform/posix/font_posix_p.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "font_fixture.h"

namespace iu::platform::font_detail {
namespace {

TEST(FontRules, MulDivRoundsHalfAwayFromZeroAndFailsAsWindowsDoes) {
  struct Row {
    int a, b, c, result;
  };
  const Row rows[] = {
      {5, 1, 2, 3},         {-5, 1, 2, -3},      {5, -1, 2, -3},      {-5, -1, 2, 3},
      {5, 1, -2, -3},       {7, 1, 3, 2},        {8, 1, 3, 3},        {-8, 1, 3, -3},
      {1, 1, 0, -1},        {INT_MAX, 2, 1, -1}, {INT_MIN, 1, 1, -1}, {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
      {2048, 16, 2384, 14}, {0, 5, 7, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(MulDiv(r.a, r.b, r.c), r.result) << r.a << " * " << r.b << " / " << r.c;
}

TEST(FontRules, PpemForHeight) {
  FaceValues dejaVu;
  dejaVu.unitsPerEm = 2048;
  dejaVu.winAscent = 1901;
  dejaVu.winDescent = 483;
  FaceValues empty;  // no vertical extent at all: no division by zero
  empty.unitsPerEm = 2048;
  struct Row {
    const FaceValues* face;
    int height, ppem;
  };
  const Row rows[] = {
      {&dejaVu, -12, 12},       {&dejaVu, 0, 14},     {&dejaVu, 16, 14},     {&dejaVu, 19, 16},
      {&dejaVu, -65535, 65535}, {&dejaVu, -65536, 1}, {&dejaVu, INT_MIN, 1}, {&dejaVu, INT_MAX, 1},
      {&dejaVu, 1, 1},          {&empty, 12, 1},      {&empty, -12, 12},
  };
  for (const Row& r : rows) EXPECT_EQ(PpemForHeight(*r.face, r.height), r.ppem) << r.height;
}

// Text metrics from a face's numbers alone: each field scaled and rounded on
// its own, synthetic bold, lfWidth's scale and the pitch-and-family bits.
TEST(FontRules, TextMetricsFromFaceValues) {
  FaceValues v;
  v.unitsPerEm = 2048;
  v.winAscent = 1901;
  v.winDescent = 483;
  v.hheaAscender = 1901;
  v.hheaDescender = -483;
  v.avgCharWidth = 1038;
  v.xMin = -2090;
  v.xMax = 3673;
  v.panoseFamily = 2;
  v.panoseSerif = 11;
  LOGFONTW lf{};
  lf.lfCharSet = 1;
  FaceMetrics m = ComputeFaceMetrics(v, nullptr, 64, false, lf);
  EXPECT_EQ(m.tm.tmAscent, 59);   // 59.4
  EXPECT_EQ(m.tm.tmDescent, 15);  // 15.1
  EXPECT_EQ(m.tm.tmHeight, 74);
  EXPECT_EQ(m.tm.tmInternalLeading, 11);  // 10.5 rounded on its own, not height - ppem
  EXPECT_EQ(m.tm.tmAveCharWidth, 32);
  EXPECT_EQ(m.tm.tmMaxCharWidth, 180);
  EXPECT_EQ(m.tm.tmWeight, 400);
  EXPECT_EQ(m.tm.tmPitchAndFamily, 0x27);  // variable pitch, vector, TrueType, swiss
  EXPECT_EQ(m.tm.tmCharSet, 0);
  EXPECT_EQ(m.tm.tmDefaultChar, 0x1F);
  EXPECT_EQ(m.widthScale, 0x10000);

  lf.lfWidth = -64;  // twice the average width
  v.fixedPitch = true;
  m = ComputeFaceMetrics(v, nullptr, 64, true, lf);
  EXPECT_EQ(m.widthScale, 0x20000);
  EXPECT_EQ(m.tm.tmAveCharWidth, 65);
  EXPECT_EQ(m.tm.tmMaxCharWidth, 361);
  EXPECT_EQ(m.tm.tmWeight, 700);
  EXPECT_EQ(m.tm.tmPitchAndFamily, 0x36);  // fixed pitch, modern

  const VdmxEntry vdmx{64, 50, -12};
  m = ComputeFaceMetrics(v, &vdmx, 64, false, LOGFONTW{});
  EXPECT_EQ(m.tm.tmAscent, 50);
  EXPECT_EQ(m.tm.tmDescent, 12);
  EXPECT_EQ(m.tm.tmInternalLeading, -2);
}

TEST(FontRules, VdmxLookUpFindsTheOneToOneEntries) {
  const std::vector<std::uint8_t> table = test::FixtureVdmxTable();
  VdmxEntry e;
  ASSERT_TRUE(LookUpVdmx(table.data(), table.size(), -12, &e));
  EXPECT_EQ(e.ppem, 12);
  EXPECT_EQ(e.yMax, 9);
  EXPECT_EQ(e.yMin, -2);
  EXPECT_FALSE(LookUpVdmx(table.data(), table.size(), -13, &e));  // no entry for 13
  EXPECT_FALSE(LookUpVdmx(table.data(), table.size(), -61, &e));  // beyond the group
  EXPECT_FALSE(LookUpVdmx(table.data(), table.size(), 0, &e));
  ASSERT_TRUE(LookUpVdmx(table.data(), table.size(), 12, &e));  // 11 for em 12, 14 for em 14
  EXPECT_EQ(e.ppem, 12);
  EXPECT_FALSE(LookUpVdmx(table.data(), table.size(), 4, &e));    // below the first entry
  EXPECT_FALSE(LookUpVdmx(table.data(), table.size(), 200, &e));  // above the last
}

// Every prefix of the table, and the table with its counts and offsets
// overwritten, is read within its bounds (the sanitizers check), and an
// answer always keeps the lookup's promise.
TEST(FontRules, VdmxLookUpStaysInsideDamagedTables) {
  const std::vector<std::uint8_t> table = test::FixtureVdmxTable();
  std::vector<std::vector<std::uint8_t>> damaged;
  for (std::size_t length = 0; length < table.size(); ++length)
    damaged.emplace_back(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(length));
  for (std::size_t at : {2u, 4u, 14u, 16u}) {  // counts and group offsets
    for (std::uint8_t v : {0x00, 0x07, 0xFF}) {
      std::vector<std::uint8_t> t = table;
      t[at] = t[at + 1] = v;
      damaged.push_back(std::move(t));
    }
  }
  const int heights[] = {-6, -12, -40, -60, 6, 12, 33, 57, 300, -300, INT_MIN, INT_MAX};
  for (const auto& t : damaged) {
    // A copy of exactly the given size, so that a read past it is caught.
    std::unique_ptr<std::uint8_t[]> bytes(t.empty() ? nullptr : new std::uint8_t[t.size()]);
    std::copy(t.begin(), t.end(), bytes.get());
    for (int h : heights) {
      VdmxEntry e;
      if (!LookUpVdmx(bytes.get(), t.size(), h, &e)) continue;
      if (h < 0)
        EXPECT_EQ(e.ppem, -h) << "size " << t.size();
      else
        EXPECT_LE(e.yMax - e.yMin, h) << "size " << t.size();
    }
  }
}

}  // namespace
}  // namespace iu::platform::font_detail
