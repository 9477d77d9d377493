// The machine's own single-thread streaming limits, measured in the same run
// as the streaming methods of the component (called through IImageUtility
// and IImageBounds as a host calls them), at three sizes: cache-resident
// (256 x 256), L3-sized (1024 x 1024) and memory-resident (3840 x 2160).
// After the runs a table gives each method's bytes moved per second as a
// percentage of its matching limit:
//
//   read       a vectorised read-only pass           (bounds scans)
//   write      memset                                 (fills)
//   copy       memcpy                                 (copy, point scale)
//   rmw        an in-place read-modify-write pass     (set / invert alpha)
//   r2w1       two reads and one write per byte       (blend, keyed, masked)
//
//   limits_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//                --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <imageutility/imageutility.h>

#include "support/median_reporter.h"

namespace {

struct Size {
  const char* name;
  LONG width, height;
};
constexpr Size kSizes[] = {{"256x256", 256, 256}, {"1024x1024", 1024, 1024}, {"3840x2160", 3840, 2160}};

IImageUtility* g_utility = nullptr;
IImageBounds* g_bounds = nullptr;

bool OpenComponent() {
  IClassFactory* factory = nullptr;
  if (DllGetClassObject(CLSID_ImageUtilityObject, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK)
    return false;
  factory->CreateInstance(nullptr, IID_IImageUtility, reinterpret_cast<void**>(&g_utility));
  factory->Release();
  return g_utility && g_utility->QueryInterface(IID_IImageBounds, reinterpret_cast<void**>(&g_bounds)) == S_OK;
}

// Images of one size: a source, a destination and a mask made by the
// component, with random pixels (10 % of the source and 25 % of the mask the
// key colour), and a source twice as wide for the point scale.
struct Images {
  DibImage *src = nullptr, *dst = nullptr, *mask = nullptr, *wide = nullptr;
  DibImage* flat = nullptr;  // every pixel the key colour, opaque: the bounds scans read it all
  std::size_t bytes = 0;     // of one image
};
std::map<std::string, Images> g_images;
constexpr COLORREF kKey = 0x00FF00FF;

void Randomise(DibImage* image, std::uint32_t seed, int keyPercent) {
  std::mt19937 rng(seed);
  const LONG h = image->info.bmiHeader.biHeight;
  const std::size_t words = static_cast<std::size_t>(image->stride) / 4 * static_cast<std::size_t>(h < 0 ? -h : h);
  auto* p = static_cast<std::uint32_t*>(image->bits);
  for (std::size_t i = 0; i < words; ++i) {
    std::uint32_t v = rng();
    if (static_cast<int>(rng() % 100) < keyPercent) v = (v & 0xFF000000u) | 0x00FF00FFu;
    p[i] = v;
  }
}

Images& ImagesOf(const Size& s) {
  Images& im = g_images[s.name];
  if (!im.src) {
    im.src = g_utility->CreateImage(s.width, s.height, 32);
    im.dst = g_utility->CreateImage(s.width, s.height, 32);
    im.mask = g_utility->CreateImage(s.width, s.height, 32);
    im.wide = g_utility->CreateImage(2 * s.width, s.height, 32);
    Randomise(im.src, 1, 10);
    Randomise(im.dst, 2, 0);
    Randomise(im.mask, 3, 25);
    Randomise(im.wide, 4, 0);
    im.flat = g_utility->CreateImage(s.width, s.height, 32);
    g_utility->FillRect(im.flat, 0, 0, s.width, s.height, kKey, 255);
    im.bytes = std::size_t{static_cast<std::size_t>(s.width)} * static_cast<std::size_t>(s.height) * 4;
  }
  return im;
}

// ---- the limits: plain loops over the same bytes ------------------------------

__attribute__((target("avx2"))) std::uint64_t ReadPass(const std::uint8_t* p, std::size_t n) {
  __m256i a = _mm256_setzero_si256(), b = a, c = a, d = a;
  for (std::size_t i = 0; i + 128 <= n; i += 128) {
    a = _mm256_or_si256(a, _mm256_load_si256(reinterpret_cast<const __m256i*>(p + i)));
    b = _mm256_or_si256(b, _mm256_load_si256(reinterpret_cast<const __m256i*>(p + i + 32)));
    c = _mm256_or_si256(c, _mm256_load_si256(reinterpret_cast<const __m256i*>(p + i + 64)));
    d = _mm256_or_si256(d, _mm256_load_si256(reinterpret_cast<const __m256i*>(p + i + 96)));
  }
  const __m256i all = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
  return static_cast<std::uint64_t>(_mm256_extract_epi64(all, 0) | _mm256_extract_epi64(all, 3));
}

__attribute__((target("avx2"))) void RmwPass(std::uint8_t* p, std::size_t n) {
  const __m256i x = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  for (std::size_t i = 0; i + 64 <= n; i += 64) {
    auto* q = reinterpret_cast<__m256i*>(p + i);
    _mm256_store_si256(q, _mm256_xor_si256(_mm256_load_si256(q), x));
    _mm256_store_si256(q + 1, _mm256_xor_si256(_mm256_load_si256(q + 1), x));
  }
}

__attribute__((target("avx2"))) void R2W1Pass(const std::uint8_t* s, std::uint8_t* d, std::size_t n) {
  for (std::size_t i = 0; i + 64 <= n; i += 64) {
    auto* q = reinterpret_cast<__m256i*>(d + i);
    const auto* r = reinterpret_cast<const __m256i*>(s + i);
    _mm256_store_si256(q, _mm256_avg_epu8(_mm256_load_si256(q), _mm256_load_si256(r)));
    _mm256_store_si256(q + 1, _mm256_avg_epu8(_mm256_load_si256(q + 1), _mm256_load_si256(r + 1)));
  }
}

std::uint8_t* Bits(DibImage* image) {
  return static_cast<std::uint8_t*>(image->bits);
}

// The limit or method, the bytes it moves per image byte, and its limit.
struct Entry {
  const char* name;
  double bytesPerPixelByte;
  const char* limit;  // empty for the limits themselves
  void (*run)(const Size&, Images&);
};

const Entry kEntries[] = {
    {"read", 1, "", [](const Size&, Images& im) { benchmark::DoNotOptimize(ReadPass(Bits(im.src), im.bytes)); }},
    {"write", 1, "", [](const Size&, Images& im) { std::memset(Bits(im.dst), 0x5A, im.bytes); }},
    {"copy", 2, "", [](const Size&, Images& im) { std::memcpy(Bits(im.dst), Bits(im.src), im.bytes); }},
    {"rmw", 2, "", [](const Size&, Images& im) { RmwPass(Bits(im.dst), im.bytes); }},
    {"r2w1", 3, "", [](const Size&, Images& im) { R2W1Pass(Bits(im.src), Bits(im.dst), im.bytes); }},
    {"CopyImageRect", 2, "copy",
     [](const Size& s, Images& im) { g_utility->CopyImageRect(im.dst, 0, 0, s.width, s.height, im.src, 0, 0); }},
    {"BlendImage", 3, "r2w1",
     [](const Size& s, Images& im) { g_utility->BlendImage(im.dst, 0, 0, s.width, s.height, im.src, 0, 0); }},
    {"BlendImageKeyed", 3, "r2w1",
     [](const Size& s, Images& im) {
       g_utility->BlendImageKeyed(im.dst, 0, 0, s.width, s.height, im.src, 0, 0, kKey);
     }},
    {"BlendImageMasked", 4, "r2w1",
     [](const Size& s, Images& im) {
       g_utility->BlendImageMasked(im.dst, 0, 0, s.width, s.height, im.src, im.mask, 0, 0, kKey);
     }},
    {"SetAlpha", 2, "rmw",
     [](const Size& s, Images& im) { g_utility->SetAlpha(im.dst, 0, 0, s.width, s.height, 255); }},
    {"InvertAlpha", 2, "rmw",
     [](const Size& s, Images& im) { g_utility->InvertAlpha(im.dst, 0, 0, s.width, s.height); }},
    {"GetAlphaBounds", 1, "read",
     [](const Size& s, Images& im) {
       RECT r{};
       g_bounds->GetAlphaBounds(im.flat, 0, 0, s.width, s.height, 0, 0, &r);
     }},
    {"GetKeyBounds", 1, "read",
     [](const Size& s, Images& im) {
       RECT r{};
       g_bounds->GetKeyBounds(im.flat, 0, 0, s.width, s.height, kKey, &r);
     }},
    {"FillRect", 1, "write",
     [](const Size& s, Images& im) { g_utility->FillRect(im.dst, 0, 0, s.width, s.height, 0x336699, 200); }},
    // 2:1 down: every source line is read, so the source bytes count twice.
    {"CopyImageScaled point 2:1", 3, "copy",
     [](const Size& s, Images& im) {
       g_utility->CopyImageScaled(im.dst, 0, 0, s.width, s.height, im.wide, 0, 0, 2 * s.width, s.height, 0, 0);
     }},
};

std::string Key(const Entry& e, const Size& s) {
  return std::string(e.name) + "/" + s.name;
}

void PrintTable(const std::map<std::string, double>& medians) {
  std::printf("\nbytes moved per second as a percentage of the matching limit (medians, one thread)\n");
  std::printf("%-28s %-6s", "method", "limit");
  for (const Size& s : kSizes) std::printf(" %12s", s.name);
  std::printf("\n");
  const auto rate = [&](const Entry& e, const Size& s) {
    const auto it = medians.find(Key(e, s));
    if (it == medians.end() || it->second <= 0) return 0.0;
    const double bytes = e.bytesPerPixelByte * static_cast<double>(s.width) * static_cast<double>(s.height) * 4;
    return bytes / it->second;
  };
  for (const Entry& e : kEntries) {
    if (!*e.limit) continue;
    const Entry* limit = nullptr;
    for (const Entry& l : kEntries) {
      if (std::strcmp(l.name, e.limit) == 0) limit = &l;
    }
    std::printf("%-28s %-6s", e.name, e.limit);
    for (const Size& s : kSizes) {
      const double ours = rate(e, s), best = rate(*limit, s);
      std::printf(" %11.0f%%", best > 0 ? 100.0 * ours / best : 0.0);
    }
    std::printf("\n");
  }
  std::printf("\nthe limits in GB/s:\n");
  for (const Entry& e : kEntries) {
    if (*e.limit) continue;
    std::printf("%-28s %-6s", e.name, "");
    for (const Size& s : kSizes) std::printf(" %12.1f", rate(e, s));  // bytes per nanosecond
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!OpenComponent()) {
    std::fprintf(stderr, "limits_bench: cannot create the component\n");
    return 1;
  }
  for (const Size& s : kSizes) {
    for (const Entry& e : kEntries) {
      benchmark::RegisterBenchmark(Key(e, s).c_str(), [&e, &s](benchmark::State& state) {
        Images& im = ImagesOf(s);
        for (auto _ : state) e.run(s, im);
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                                static_cast<std::int64_t>(e.bytesPerPixelByte * static_cast<double>(im.bytes)));
      })->UseRealTime();
    }
  }
  iu::bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintTable(reporter.medians);
  benchmark::Shutdown();
  return 0;
}
