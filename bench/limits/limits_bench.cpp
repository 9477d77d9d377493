// The machine's own single-thread streaming limits, measured in the same run
// as the streaming methods of the component (called through IImageUtility
// and IImageBounds as a host calls them), at three sizes: cache-resident
// (256 x 256), L3-sized (1024 x 1024) and memory-resident (3840 x 2160).
// After the runs a table gives each method's bytes moved per second as a
// percentage of its matching limit:
//
//   read       a vectorised read-only pass           (bounds scans)
//   write      a store-only pass                      (fills)
//   copy       a copy between two buffers             (copy, point scale)
//   rmw        an in-place read-modify-write pass     (set / invert alpha)
//   r2w1       two reads and one write per byte       (blend, keyed)
//   r3w1       three reads and one write per byte     (masked blend)
//
// Each limit is the best of its variants at that size; the table names the
// winner. A second table gives each method's core cycles per pixel, at the
// clock measured among the runs: a kernel that is bound by its own
// instructions rather than by the memory shows the same figure at every size.
//
//   limits_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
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
#include <utility>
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
  DibImage* flat = nullptr;    // every pixel the key colour, opaque: the bounds scans read it all
  DibImage* framed = nullptr;  // as flat, with a transparent block of another colour in the middle half
  std::size_t bytes = 0;       // of one image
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
    im.framed = g_utility->CreateImage(s.width, s.height, 32);
    g_utility->FillRect(im.framed, 0, 0, s.width, s.height, kKey, 255);
    g_utility->FillRect(im.framed, s.width / 4, s.height / 4, s.width / 2, s.height / 2, 0x123456, 0);
    im.bytes = std::size_t{static_cast<std::size_t>(s.width)} * static_cast<std::size_t>(s.height) * 4;
  }
  return im;
}

// ---- the limits: plain loops over the same bytes ------------------------------
// (the read passes read the picture the bounds scans read)
//
// Each limit is the fastest of a few honest ways to move its bytes, measured
// in the same run: a plain AVX2 loop, the same with non-temporal stores
// (which skip reading the destination lines into the cache first) or with a
// software prefetch, and the C library's and the string instructions' own
// routines where there are such. Which one wins depends on the size.

constexpr std::size_t kPrefetchAhead = 1024;  // bytes ahead of the loads

// kAhead: bytes ahead of the loads to prefetch, 0 for none.
template <std::size_t kAhead>
__attribute__((target("avx2"))) std::uint64_t ReadPass(const std::uint8_t* p, std::size_t n) {
  __m256i a = _mm256_setzero_si256(), b = a, c = a, d = a;
  for (std::size_t i = 0; i + 128 <= n; i += 128) {
    if constexpr (kAhead > 0) {
      _mm_prefetch(reinterpret_cast<const char*>(p + i + kAhead), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(p + i + kAhead + 64), _MM_HINT_T0);
    }
    a = _mm256_or_si256(a, _mm256_load_si256(reinterpret_cast<const __m256i*>(p + i)));
    b = _mm256_or_si256(b, _mm256_load_si256(reinterpret_cast<const __m256i*>(p + i + 32)));
    c = _mm256_or_si256(c, _mm256_load_si256(reinterpret_cast<const __m256i*>(p + i + 64)));
    d = _mm256_or_si256(d, _mm256_load_si256(reinterpret_cast<const __m256i*>(p + i + 96)));
  }
  const __m256i all = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
  return static_cast<std::uint64_t>(_mm256_extract_epi64(all, 0) | _mm256_extract_epi64(all, 3));
}

__attribute__((target("avx2"))) inline __m256i At(const std::uint8_t* p, std::size_t i) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(p + i));
}

// Eight independent accumulators, 256 bytes a step.
__attribute__((target("avx2"))) std::uint64_t ReadPassWide(const std::uint8_t* p, std::size_t n) {
  __m256i a = _mm256_setzero_si256(), b = a, c = a, d = a, e = a, f = a, g = a, h = a;
  for (std::size_t i = 0; i + 256 <= n; i += 256) {
    a = _mm256_or_si256(a, At(p, i)), b = _mm256_or_si256(b, At(p, i + 32));
    c = _mm256_or_si256(c, At(p, i + 64)), d = _mm256_or_si256(d, At(p, i + 96));
    e = _mm256_or_si256(e, At(p, i + 128)), f = _mm256_or_si256(f, At(p, i + 160));
    g = _mm256_or_si256(g, At(p, i + 192)), h = _mm256_or_si256(h, At(p, i + 224));
  }
  a = _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d)),
                      _mm256_or_si256(_mm256_or_si256(e, f), _mm256_or_si256(g, h)));
  return static_cast<std::uint64_t>(_mm256_extract_epi64(a, 0) | _mm256_extract_epi64(a, 3));
}

template <bool kStream>
__attribute__((target("avx2"))) inline void Put(std::uint8_t* p, __m256i v) {
  if constexpr (kStream)
    _mm256_stream_si256(reinterpret_cast<__m256i*>(p), v);
  else
    _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
}

template <bool kStream>
__attribute__((target("avx2"))) void WritePass(std::uint8_t* p, std::size_t n) {
  const __m256i v = _mm256_set1_epi8(0x5A);
  for (std::size_t i = 0; i + 128 <= n; i += 128) {
    Put<kStream>(p + i, v), Put<kStream>(p + i + 32, v);
    Put<kStream>(p + i + 64, v), Put<kStream>(p + i + 96, v);
  }
  if constexpr (kStream) _mm_sfence();
}

template <bool kStream>
__attribute__((target("avx2"))) void CopyPass(const std::uint8_t* s, std::uint8_t* d, std::size_t n) {
  for (std::size_t i = 0; i + 128 <= n; i += 128) {
    const auto* r = reinterpret_cast<const __m256i*>(s + i);
    const __m256i a = _mm256_load_si256(r), b = _mm256_load_si256(r + 1);
    const __m256i c = _mm256_load_si256(r + 2), e = _mm256_load_si256(r + 3);
    Put<kStream>(d + i, a), Put<kStream>(d + i + 32, b), Put<kStream>(d + i + 64, c), Put<kStream>(d + i + 96, e);
  }
  if constexpr (kStream) _mm_sfence();
}

void RepStosb(std::uint8_t* p, std::size_t n) {
  asm volatile("rep stosb" : "+D"(p), "+c"(n) : "a"(0x5A) : "memory");
}

void RepStosd(std::uint8_t* p, std::size_t n) {
  n /= 4;
  asm volatile("rep stosl" : "+D"(p), "+c"(n) : "a"(0x5A5A5A5A) : "memory");
}

void RepMovsb(const std::uint8_t* s, std::uint8_t* d, std::size_t n) {
  asm volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
}

template <bool kStream, std::size_t kAhead>
__attribute__((target("avx2"))) void RmwPass(std::uint8_t* p, std::size_t n) {
  const __m256i x = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  for (std::size_t i = 0; i + 64 <= n; i += 64) {
    if constexpr (kAhead > 0) _mm_prefetch(reinterpret_cast<const char*>(p + i + kAhead), _MM_HINT_T0);
    auto* q = reinterpret_cast<__m256i*>(p + i);
    const __m256i a = _mm256_xor_si256(_mm256_load_si256(q), x), b = _mm256_xor_si256(_mm256_load_si256(q + 1), x);
    Put<kStream>(p + i, a), Put<kStream>(p + i + 32, b);
  }
  if constexpr (kStream) _mm_sfence();
}

// Reads s (and m when given) and d, writes d.
template <bool kStream>
__attribute__((target("avx2"))) void ReadsWritePass(const std::uint8_t* s, const std::uint8_t* m, std::uint8_t* d,
                                                    std::size_t n) {
  for (std::size_t i = 0; i + 64 <= n; i += 64) {
    const auto* q = reinterpret_cast<const __m256i*>(d + i);
    const auto* r = reinterpret_cast<const __m256i*>(s + i);
    __m256i a = _mm256_avg_epu8(_mm256_load_si256(q), _mm256_load_si256(r));
    __m256i b = _mm256_avg_epu8(_mm256_load_si256(q + 1), _mm256_load_si256(r + 1));
    if (m) {
      const auto* t = reinterpret_cast<const __m256i*>(m + i);
      a = _mm256_avg_epu8(a, _mm256_load_si256(t));
      b = _mm256_avg_epu8(b, _mm256_load_si256(t + 1));
    }
    Put<kStream>(d + i, a), Put<kStream>(d + i + 32, b);
  }
  if constexpr (kStream) _mm_sfence();
}

std::uint8_t* Bits(DibImage* image) {
  return static_cast<std::uint8_t*>(image->bits);
}

// A limit's variant (`limit` names its limit, `method` is false) or a method
// (`limit` names the limit it is judged by), and the bytes it moves per
// image byte.
struct Entry {
  const char* name;
  double bytesPerPixelByte;
  const char* limit;
  bool method;
  void (*run)(const Size&, Images&);
};

const Entry kEntries[] = {
    {"read avx2", 1, "read", false,
     [](const Size&, Images& im) { benchmark::DoNotOptimize(ReadPass<0>(Bits(im.flat), im.bytes)); }},
    {"read avx2 prefetch 1K", 1, "read", false,
     [](const Size&, Images& im) { benchmark::DoNotOptimize(ReadPass<kPrefetchAhead>(Bits(im.flat), im.bytes)); }},
    {"read avx2 prefetch 8K", 1, "read", false,
     [](const Size&, Images& im) { benchmark::DoNotOptimize(ReadPass<8192>(Bits(im.flat), im.bytes)); }},
    {"read avx2 x8", 1, "read", false,
     [](const Size&, Images& im) { benchmark::DoNotOptimize(ReadPassWide(Bits(im.flat), im.bytes)); }},
    {"write memset", 1, "write", false, [](const Size&, Images& im) { std::memset(Bits(im.dst), 0x5A, im.bytes); }},
    {"write avx2", 1, "write", false, [](const Size&, Images& im) { WritePass<false>(Bits(im.dst), im.bytes); }},
    {"write avx2 stream", 1, "write", false, [](const Size&, Images& im) { WritePass<true>(Bits(im.dst), im.bytes); }},
    {"write rep stosb", 1, "write", false, [](const Size&, Images& im) { RepStosb(Bits(im.dst), im.bytes); }},
    {"write rep stosd", 1, "write", false, [](const Size&, Images& im) { RepStosd(Bits(im.dst), im.bytes); }},
    {"copy memcpy", 2, "copy", false,
     [](const Size&, Images& im) { std::memcpy(Bits(im.dst), Bits(im.src), im.bytes); }},
    {"copy avx2", 2, "copy", false,
     [](const Size&, Images& im) { CopyPass<false>(Bits(im.src), Bits(im.dst), im.bytes); }},
    {"copy avx2 stream", 2, "copy", false,
     [](const Size&, Images& im) { CopyPass<true>(Bits(im.src), Bits(im.dst), im.bytes); }},
    {"copy rep movsb", 2, "copy", false,
     [](const Size&, Images& im) { RepMovsb(Bits(im.src), Bits(im.dst), im.bytes); }},
    {"rmw avx2", 2, "rmw", false, [](const Size&, Images& im) { RmwPass<false, 0>(Bits(im.dst), im.bytes); }},
    {"rmw avx2 prefetch 1K", 2, "rmw", false,
     [](const Size&, Images& im) { RmwPass<false, kPrefetchAhead>(Bits(im.dst), im.bytes); }},
    {"rmw avx2 prefetch 8K", 2, "rmw", false,
     [](const Size&, Images& im) { RmwPass<false, 8192>(Bits(im.dst), im.bytes); }},
    {"rmw avx2 stream", 2, "rmw", false, [](const Size&, Images& im) { RmwPass<true, 0>(Bits(im.dst), im.bytes); }},
    {"r2w1 avx2", 3, "r2w1", false,
     [](const Size&, Images& im) { ReadsWritePass<false>(Bits(im.src), nullptr, Bits(im.dst), im.bytes); }},
    {"r2w1 avx2 stream", 3, "r2w1", false,
     [](const Size&, Images& im) { ReadsWritePass<true>(Bits(im.src), nullptr, Bits(im.dst), im.bytes); }},
    {"r3w1 avx2", 4, "r3w1", false,
     [](const Size&, Images& im) { ReadsWritePass<false>(Bits(im.src), Bits(im.mask), Bits(im.dst), im.bytes); }},
    {"r3w1 avx2 stream", 4, "r3w1", false,
     [](const Size&, Images& im) { ReadsWritePass<true>(Bits(im.src), Bits(im.mask), Bits(im.dst), im.bytes); }},
    {"CopyImageRect", 2, "copy", true,
     [](const Size& s, Images& im) { g_utility->CopyImageRect(im.dst, 0, 0, s.width, s.height, im.src, 0, 0); }},
    {"BlendImage", 3, "r2w1", true,
     [](const Size& s, Images& im) { g_utility->BlendImage(im.dst, 0, 0, s.width, s.height, im.src, 0, 0); }},
    {"BlendImageKeyed", 3, "r2w1", true,
     [](const Size& s, Images& im) {
       g_utility->BlendImageKeyed(im.dst, 0, 0, s.width, s.height, im.src, 0, 0, kKey);
     }},
    // Source, mask and destination read, destination written.
    {"BlendImageMasked", 4, "r3w1", true,
     [](const Size& s, Images& im) {
       g_utility->BlendImageMasked(im.dst, 0, 0, s.width, s.height, im.src, im.mask, 0, 0, kKey);
     }},
    {"SetAlpha", 2, "rmw", true,
     [](const Size& s, Images& im) { g_utility->SetAlpha(im.dst, 0, 0, s.width, s.height, 255); }},
    {"InvertAlpha", 2, "rmw", true,
     [](const Size& s, Images& im) { g_utility->InvertAlpha(im.dst, 0, 0, s.width, s.height); }},
    {"GetAlphaBounds", 1, "read", true,
     [](const Size& s, Images& im) {
       RECT r{};
       g_bounds->GetAlphaBounds(im.flat, 0, 0, s.width, s.height, 0, 0, &r);
     }},
    {"GetKeyBounds", 1, "read", true,
     [](const Size& s, Images& im) {
       RECT r{};
       g_bounds->GetKeyBounds(im.flat, 0, 0, s.width, s.height, kKey, &r);
     }},
    // A picture with content in its middle: rows above and below it and the
    // margins beside it are read once each.
    {"GetAlphaBounds content", 1, "read", true,
     [](const Size& s, Images& im) {
       RECT r{};
       g_bounds->GetAlphaBounds(im.framed, 0, 0, s.width, s.height, 0, 0, &r);
     }},
    {"GetKeyBounds content", 1, "read", true,
     [](const Size& s, Images& im) {
       RECT r{};
       g_bounds->GetKeyBounds(im.framed, 0, 0, s.width, s.height, kKey, &r);
     }},
    {"FillRect", 1, "write", true,
     [](const Size& s, Images& im) { g_utility->FillRect(im.dst, 0, 0, s.width, s.height, 0x336699, 200); }},
    // 2:1 down: every source line is read, so the source bytes count twice.
    {"CopyImageScaled point 2:1", 3, "copy", true,
     [](const Size& s, Images& im) {
       g_utility->CopyImageScaled(im.dst, 0, 0, s.width, s.height, im.wide, 0, 0, 2 * s.width, s.height, 0, 0);
     }},
};

// A chain of dependent one-cycle adds, kClockAdds of them: its time is the
// core's clock period. Run as a benchmark of its own, it is sampled among
// the others, so its median is the clock they ran at.
constexpr std::uint64_t kClockAdds = 4'000'000;

void ClockChain() {
  std::uint64_t n = kClockAdds, x = 0;  // four adds a step
  asm volatile(
      "1:\n\t"
      "add $1, %0\n\t"
      "add $1, %0\n\t"
      "add $1, %0\n\t"
      "add $1, %0\n\t"
      "sub $4, %1\n\t"
      "jnz 1b"
      : "+r"(x), "+r"(n));
}
constexpr const char* kClockName = "core clock";

// Short runs keep the whole program near a minute; repetitions give the medians.
constexpr double kMinTime = 0.1;

std::string Key(const Entry& e, const Size& s) {
  return std::string(e.name) + "/" + s.name;
}

void PrintTable(const std::map<std::string, double>& medians) {
  const auto clock = medians.find(kClockName);
  const double ghz =
      clock == medians.end() || clock->second <= 0 ? 0.0 : static_cast<double>(kClockAdds) / clock->second;
  const auto rate = [&](const Entry& e, const Size& s) {
    const auto it = medians.find(Key(e, s));
    if (it == medians.end() || it->second <= 0) return 0.0;
    const double bytes = e.bytesPerPixelByte * static_cast<double>(s.width) * static_cast<double>(s.height) * 4;
    return bytes / it->second;  // bytes per nanosecond: GB/s
  };
  // The fastest variant of a limit at one size.
  const auto best = [&](const char* limit, const Size& s) {
    const Entry* winner = nullptr;
    double top = 0;
    for (const Entry& v : kEntries) {
      if (v.method || std::strcmp(v.limit, limit) != 0) continue;
      if (const double r = rate(v, s); r > top) top = r, winner = &v;
    }
    return std::pair{top, winner};
  };

  std::printf("\nbytes moved per second as a percentage of the matching limit (medians, one thread)\n");
  std::printf("%-28s %-6s", "method", "limit");
  for (const Size& s : kSizes) std::printf(" %12s", s.name);
  std::printf("\n");
  for (const Entry& e : kEntries) {
    if (!e.method) continue;
    std::printf("%-28s %-6s", e.name, e.limit);
    for (const Size& s : kSizes) {
      const double ours = rate(e, s), limit = best(e.limit, s).first;
      std::printf(" %11.0f%%", limit > 0 ? 100.0 * ours / limit : 0.0);
    }
    std::printf("\n");
  }

  std::printf("\ncore cycles per pixel at %.2f GHz (medians; one AVX2 vector holds eight pixels)\n", ghz);
  for (const Entry& e : kEntries) {
    if (!e.method) continue;
    std::printf("%-28s %-6s", e.name, "");
    for (const Size& s : kSizes) {
      const auto it = medians.find(Key(e, s));
      const double ns = it == medians.end() ? 0.0 : it->second;
      std::printf(" %12.2f", ns * ghz / (static_cast<double>(s.width) * static_cast<double>(s.height)));
    }
    std::printf("\n");
  }

  std::printf("\nthe limits in GB/s (the fastest variant at each size):\n");
  std::vector<const char*> limits;
  for (const Entry& e : kEntries)
    if (!e.method && (limits.empty() || std::strcmp(limits.back(), e.limit) != 0)) limits.push_back(e.limit);
  for (const char* limit : limits) {
    std::printf("%-28s %-6s", limit, "");
    for (const Size& s : kSizes) std::printf(" %12.1f", best(limit, s).first);
    std::printf("   ");
    for (const Size& s : kSizes) {
      const Entry* winner = best(limit, s).second;
      std::printf("%s%s", &s == kSizes ? "" : " / ", winner ? winner->name : "-");
    }
    std::printf("\n");
  }
  std::printf("\nevery variant in GB/s:\n");
  for (const Entry& e : kEntries) {
    if (e.method) continue;
    std::printf("%-28s %-6s", e.name, "");
    for (const Size& s : kSizes) std::printf(" %12.1f", rate(e, s));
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
      benchmark::RegisterBenchmark(
          Key(e, s).c_str(),
          [&e, &s](benchmark::State& state) {
            Images& im = ImagesOf(s);
            for (auto _ : state) e.run(s, im);
            state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                                    static_cast<std::int64_t>(e.bytesPerPixelByte * static_cast<double>(im.bytes)));
          })
          ->UseRealTime()
          ->MinTime(kMinTime);
    }
  }
  benchmark::RegisterBenchmark(kClockName,
                               [](benchmark::State& state) {
                                 for (auto _ : state) ClockChain();
                               })
      ->UseRealTime()
      ->MinTime(kMinTime);
  iu::bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintTable(reporter.medians);
  benchmark::Shutdown();
  return 0;
}
