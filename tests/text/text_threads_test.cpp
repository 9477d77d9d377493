// Sixteen threads drawing and measuring different texts with different fonts
// at once get exactly the results of one thread alone (and, under
// ThreadSanitizer, share no unsynchronised state).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "component.h"
#include "fake_font.h"
#include "real_fonts.h"
#include "text/text_image.h"

namespace iu::test {
namespace {

constexpr int kThreads = 16;
constexpr int kRounds = 3;

struct Result {
  std::vector<std::uint8_t> pixels;
  LONG width = 0, height = 0;
  SIZE size{};
  LONG count = 0;
  std::vector<GlyphInfo> glyphs;

  bool operator==(const Result& o) const {
    return pixels == o.pixels && width == o.width && height == o.height && size.cx == o.size.cx &&
           size.cy == o.size.cy && count == o.count &&
           std::equal(glyphs.begin(), glyphs.end(), o.glyphs.begin(), o.glyphs.end(),
                      [](const GlyphInfo& a, const GlyphInfo& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; });
  }
};

std::u16string ThreadText(int i) {
  std::string text = "Thread " + std::to_string(i) + " says:";
  for (int w = 0; w < 6 + i; ++w)
    text += (w % 3 == 0 ? " lorem" : w % 3 == 1 ? " ipsum\r\n" : " dolor") + std::to_string(w * i);
  // Characters from fallback faces, a surrogate pair and a combining mark.
  text += " \u4E2D\u6587 cafe\u0301 \U0001F680";
  return Wide(text);
}

// Runs `work(i)` for every i, first one after another, then on kThreads
// threads at once (kRounds times each), and compares.
void CompareWithSingleThreaded(const std::function<Result(int)>& work) {
  std::vector<Result> expected(kThreads);
  for (int i = 0; i < kThreads; ++i) expected[i] = work(i);
  std::vector<std::vector<Result>> got(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      for (int r = 0; r < kRounds; ++r) got[i].push_back(work(i));
    });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_FALSE(expected[i].pixels.empty()) << "thread " << i;
    for (int r = 0; r < kRounds; ++r) EXPECT_TRUE(got[i][r] == expected[i]) << "thread " << i << " round " << r;
  }
}

Result Collect(DibImage* image, IImageUtility& self) {
  Result result;
  if (!image) return result;
  result.pixels = RecordPixels(image);
  result.width = image->info.bmiHeader.biWidth;
  result.height = image->info.bmiHeader.biHeight;
  self.DestroyImage(image);
  return result;
}

class TextThreadsTest : public ComponentTest {};

TEST_F(TextThreadsTest, FakeFontsGiveTheSingleThreadedResults) {
  std::vector<std::unique_ptr<FakeFontDesign>> designs;
  for (int i = 0; i < kThreads; ++i) {
    auto design = std::make_unique<FakeFontDesign>();
    design->metrics = FakeMetrics(20 + i, 6 + i % 3, 10, 30 + 2 * i);
    design->fallback.advance = 14 + i;
    design->fallback.abc = ABC{1, static_cast<UINT>(12 + i), 1};
    design->fallback.ink = {{1, -18, 3 + i % 5, 20}, {2, -8 - i % 4, 10 + i, 3}};
    designs.push_back(std::move(design));
  }
  CompareWithSingleThreaded([&](int i) {
    const LOGFONTW font = FakeLogFont(*designs[i], -10, i % 2 == 1);
    const std::u16string text = ThreadText(i);
    Result r = Collect(text::CreateTextImageWith(FakeFonts(), *utility, 120 + 10 * i, 400, W(text), 0x00102030 * i,
                                                 0x00405060, i % 3 != 0, &font, 90 + 5 * i, i % 4, 40 + 13 * i),
                       *utility);
    r.glyphs.resize(1024);
    EXPECT_EQ(text::MeasureTextWith(FakeFonts(), 120 + 10 * i, 400, W(text), 0, i % 3 != 0, &font, 90 + 5 * i, i % 4,
                                    &r.size, r.glyphs.data(), 1024, &r.count),
              S_OK);
    r.glyphs.resize(r.count);
    return r;
  });
}

TEST_F(TextThreadsTest, RealFontsGiveTheSingleThreadedResults) {
  const char16_t* faces[] = {u"DejaVu Sans", u"Liberation Sans", u"Liberation Serif"};
  CompareWithSingleThreaded([&](int i) {
    const LOGFONTW font = MakeFont(faces[i % 3], -(9 + 2 * i), i % 4 == 1 ? 700 : 400, i % 5 == 2);
    const std::u16string text = ThreadText(i);
    Result r = Collect(utility->CreateTextImage(150 + 12 * i, 600, W(text), 0, 0x00102030 * i, 0x00405060, i % 3 != 0,
                                                &font, 100 + 3 * i, i % 4, 255 - 10 * i),
                       *utility);
    r.glyphs.resize(1024);
    EXPECT_EQ(utility->MeasureText(150 + 12 * i, 600, W(text), 0, 0, 0, i % 3 != 0, &font, 100 + 3 * i, i % 4, &r.size,
                                   r.glyphs.data(), 1024, &r.count),
              S_OK);
    r.glyphs.resize(r.count);
    return r;
  });
}

// Every thread draws with more fonts than a thread keeps once closed, each in
// an order of its own, so that its fonts are reused, dropped and opened again
// while other threads hold their own copies of the same fonts: every image is
// the one a single thread drew with that font.
TEST_F(TextThreadsTest, ManyFontsOnEveryThreadGiveTheSingleThreadedResults) {
  constexpr int kFonts = 12;
  const char16_t* faces[] = {u"DejaVu Sans", u"Liberation Sans", u"Liberation Serif"};
  const std::u16string text = Wide("Fonts per thread: 0123456789 \u00C5ngstr\u00F6m \u4E2D");
  const auto draw = [&](int f) {
    const LOGFONTW font = MakeFont(faces[f % 3], -(10 + f), f % 2 == 1 ? 700 : 400, f % 4 == 3);
    return Collect(
        utility->CreateTextImage(300, 200, W(text), 0, 0x00FFFFFF, 0x00102030, f % 2, &font, 100, f % 3, 200),
        *utility);
  };
  std::vector<Result> expected;
  for (int f = 0; f < kFonts; ++f) expected.push_back(draw(f));
  std::vector<std::vector<int>> mismatches(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < 2 * kFonts; ++k) {
        const int f = (t * 5 + k * (t % 2 == 0 ? 1 : 7)) % kFonts;
        if (!(draw(f) == expected[f])) mismatches[t].push_back(f);
      }
    });
  for (std::thread& t : threads) t.join();
  for (int f = 0; f < kFonts; ++f) EXPECT_FALSE(expected[f].pixels.empty()) << "font " << f;
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(mismatches[t].empty()) << "thread " << t;
}

}  // namespace
}  // namespace iu::test
