/*
 * Builds a test font by taking apart the installed DejaVu Sans file and writing it again with its
 * own name and VDMX tables. The source's other tables are copied unchanged, except for the
 * checksum field in head, and a new directory is laid out in front of them. Numbers in the file
 * are big-endian, hence the small read and write helpers. Installation runs the whole chain once
 * per process, and its result is kept for later callers.
 */
#include "font_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>

#if defined(_WIN32)
#include <windows.h>
#else
#include "platform/posix/font_posix_p.h"
#endif

namespace iu::test {
namespace {

#if defined(_WIN32)
// Wine shows the Linux file system as drive Z:.
constexpr const char* kDejaVuSans = "Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSans.ttf";
#else
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
#endif

std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint16_t Be16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
// Keeps the low 16 bits, so a negative value comes out in two's complement: -2 is written as FF
// FE.
void Put16(std::vector<std::uint8_t>& out, int v) {
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}
void Set32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
// Packs the characters in the order Be32 reads them, so the result compares directly with a tag
// from the file.
constexpr std::uint32_t Tag(const char (&t)[5]) {
  return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16) |
         (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint32_t(std::uint8_t(t[3]));
}

// Adds big-endian 32-bit words, wrapping on overflow. A short last word is filled up with zeros: 5
// bytes make two words.
std::uint32_t Checksum(const std::vector<std::uint8_t>& data, std::size_t begin, std::size_t length) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < length; i += 4) {
    std::uint8_t word[4] = {0, 0, 0, 0};
    for (std::size_t k = 0; k < 4 && i + k < length; ++k) word[k] = data[begin + i + k];
    sum += Be32(word);
  }
  return sum;
}

// A name table with the fixture's names, Windows platform, US English.
std::vector<std::uint8_t> NameTable() {
  const std::pair<int, std::string> names[] = {
      {1, kVdmxFamily}, {2, "Regular"}, {3, "Vdmx Test Sans Regular"}, {4, kVdmxFamily}, {6, "VdmxTestSans"}};
  const int count = static_cast<int>(std::size(names));
  std::vector<std::uint8_t> strings;
  std::vector<std::uint8_t> out;
  Put16(out, 0);
  Put16(out, count);
  // Where the strings begin: 6 header bytes and 12 per record, so 66 for five names. Each record's
  // offset counts from there.
  Put16(out, 6 + 12 * count);
  for (const auto& [id, text] : names) {
    Put16(out, 3);  // Windows
    Put16(out, 1);  // Unicode BMP
    Put16(out, 0x409);
    Put16(out, id);
    Put16(out, static_cast<int>(text.size() * 2));
    Put16(out, static_cast<int>(strings.size()));
    for (char c : text) Put16(strings, static_cast<unsigned char>(c));
  }
  out.insert(out.end(), strings.begin(), strings.end());
  return out;
}

}  // namespace

std::vector<std::uint8_t> FixtureVdmxTable() {
  const std::vector<VdmxRow> rows = FixtureVdmxRows();
  // The size range comes from the first and last entries, so the list must be ascending and not
  // empty.
  auto group = [](const std::vector<VdmxRow>& entries) {
    std::vector<std::uint8_t> g;
    Put16(g, static_cast<int>(entries.size()));
    g.push_back(static_cast<std::uint8_t>(entries.front().ppem));
    g.push_back(static_cast<std::uint8_t>(entries.back().ppem));
    for (const VdmxRow& e : entries) Put16(g, e.ppem), Put16(g, e.yMax), Put16(g, e.yMin);
    return g;
  };
  // Values that cannot be mistaken for the 1:1 group: em 12 gives 24 and -12 here, but 9 and -2
  // there.
  std::vector<VdmxRow> wide;
  for (const VdmxRow& r : rows) wide.push_back({r.ppem, 2 * r.ppem, -r.ppem});
  const std::vector<std::uint8_t> first = group(wide), second = group(rows);
  std::vector<std::uint8_t> out;
  Put16(out, 1);  // version
  Put16(out, 2);  // groups
  Put16(out, 2);  // ratios
  for (int x : {2, 1})
    out.push_back(1), out.push_back(static_cast<std::uint8_t>(x)), out.push_back(1), out.push_back(1);
  // Header, two ratio records and two offsets make 18. The first group takes 4 + 53 * 6 = 322
  // bytes, so the second starts at 340.
  const int base = 6 + 2 * 4 + 2 * 2;
  Put16(out, base);
  Put16(out, base + static_cast<int>(first.size()));
  out.insert(out.end(), first.begin(), first.end());
  out.insert(out.end(), second.begin(), second.end());
  return out;
}

// Em 12 gives (36 + 2) / 4 = 9 and -(14 / 5) = -2. The two gaps let tests ask for a size without
// an entry.
std::vector<VdmxRow> FixtureVdmxRows() {
  std::vector<VdmxRow> rows;
  for (int ppem = 6; ppem <= 60; ++ppem)
    if (ppem != 13 && ppem != 27) rows.push_back({ppem, (ppem * 3 + 2) / 4, -((ppem + 2) / 5)});
  return rows;
}

std::vector<std::uint8_t> BuildVdmxFont(const std::vector<std::uint8_t>& source) {
  if (source.size() < 12) return {};
  const int count = Be16(source.data() + 4);
  if (source.size() < 12 + 16u * count) return {};
  struct Table {
    std::uint32_t tag;
    std::vector<std::uint8_t> data;
  };
  std::vector<Table> tables;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* r = source.data() + 12 + 16 * i;
    const std::uint32_t tag = Be32(r), offset = Be32(r + 8), length = Be32(r + 12);
    // Added in 64 bits, because a large offset plus length could wrap in 32 and pass the check.
    if (std::uint64_t{offset} + length > source.size()) return {};
    if (tag == Tag("name") || tag == Tag("VDMX")) continue;
    tables.push_back({tag, std::vector<std::uint8_t>(source.begin() + offset, source.begin() + offset + length)});
  }
  tables.push_back({Tag("name"), NameTable()});
  tables.push_back({Tag("VDMX"), FixtureVdmxTable()});
  // The font directory must be in ascending tag order.
  std::sort(tables.begin(), tables.end(), [](const Table& a, const Table& b) { return a.tag < b.tag; });

  const int n = static_cast<int>(tables.size());
  // Finds the largest power of two not above n: for 20 tables selector is 4, and the search fields
  // become 256, 4 and 64.
  int selector = 0;
  while ((2 << selector) <= n) ++selector;
  std::vector<std::uint8_t> out(source.begin(), source.begin() + 4);  // sfnt version
  Put16(out, n);
  Put16(out, 16 << selector);
  Put16(out, selector);
  Put16(out, n * 16 - (16 << selector));
  const std::size_t directory = out.size();
  // Room for the directory is made first, so that each table's offset is final when its data is
  // appended.
  out.resize(directory + 16u * n);
  std::size_t headAt = 0;
  for (int i = 0; i < n; ++i) {
    const Table& t = tables[i];
    const std::size_t at = out.size();
    if (t.tag == Tag("head")) headAt = at;
    out.insert(out.end(), t.data.begin(), t.data.end());
    while (out.size() % 4) out.push_back(0);
    // The field must be zero before both the table's checksum and the whole file's are taken.
    if (t.tag == Tag("head") && t.data.size() >= 12) Set32(out, at + 8, 0);  // checkSumAdjustment, set below
    Set32(out, directory + 16 * i, t.tag);
    Set32(out, directory + 16 * i + 4, Checksum(out, at, t.data.size()));
    Set32(out, directory + 16 * i + 8, static_cast<std::uint32_t>(at));
    Set32(out, directory + 16 * i + 12, static_cast<std::uint32_t>(t.data.size()));
  }
  // Needs the finished directory, since the sum covers the whole file. Zero can mark a missing
  // head because the file header occupies that offset.
  if (headAt) Set32(out, headAt + 8, 0xB1B0AFBAu - Checksum(out, 0, out.size()));
  return out;
}

bool InstallFixtureFonts(std::string* error) {
  static std::once_flag once;
  static bool installed = false;
  static std::string reason;
  // A failure is kept too: later calls do not try again but report the same reason.
  std::call_once(once, [] {
    // A missing file reads as no bytes, which BuildVdmxFont turns into an empty font.
    std::ifstream in(kDejaVuSans, std::ios::binary);
    const std::vector<std::uint8_t> source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<std::uint8_t> font = BuildVdmxFont(source);
    if (font.empty()) {
      reason = std::string("cannot build the test font from ") + kDejaVuSans;
      return;
    }
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec) / "iu_font_fixture";
    std::filesystem::create_directories(folder, ec);
    // A name of its own per process: several test programs may run at once.
    const std::filesystem::path file = folder / ("VdmxTestSans-" + std::to_string(std::random_device{}()) + ".ttf");
    {
      // The stream lives in its own block so that it is closed before the font system opens the
      // file.
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(font.data()), static_cast<std::streamsize>(font.size()));
      if (!out.good()) {
        reason = "cannot write " + file.string();
        return;
      }
    }
#if defined(_WIN32)
    installed = AddFontResourceExW(file.wstring().c_str(), FR_PRIVATE, nullptr) > 0;
#else
    installed = platform::font_detail::AddFontFileForTesting(file.string().c_str());
#endif
    if (!installed) reason = "the font system refused " + file.string();
  });
  if (!installed && error) *error = reason;
  return installed;
}

}  // namespace iu::test
