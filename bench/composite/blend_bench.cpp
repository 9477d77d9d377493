// The blends of the component beside libyuv's ARGBBlend and pixman's OVER at
// three sizes: cache-resident (256 x 256), L3-sized (1024 x 1024) and
// memory-resident (3840 x 2160), single thread, called through IImageUtility
// as a host calls them. After the runs a table gives, per size, each of our
// medians as a ratio to its peer's (below 1: ours is faster).
//
// The peers get the same pixels premultiplied, as they need them:
//   BlendImageRaw      straight source over the destination, in place;
//                      ARGBBlend takes the premultiplied source, and
//                      Attenuate+ARGBBlend is libyuv's whole path for a
//                      straight source (premultiply into scratch, then blend).
//   CompositeOverRaw   straight source and destination; pixman OVER on the
//                      premultiplied a8r8g8b8 of both. Over an opaque
//                      destination the data stays as stated pass after pass;
//                      a translucent destination gains alpha with each pass,
//                      so those passes restore it first (one memcpy, timed on
//                      its own as "restore" and taken off both sides).
//   keyed, masked      no peer: ratios to ARGBBlend and to the r2w1 pass.
// r2w1 is a plain pass that reads two images and writes one (the limit of
// any blend); random sources have uniform random alpha, shapes sources are
// discs on a clear ground (mostly alpha 0 or 255).
//
//   blend_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//               --benchmark_report_aggregates_only=true [--kernels=SSE2]
#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <libyuv.h>
#include <pixman.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <imageutility/imageutility.h>

#include "base/cpu.h"
#include "support/levels.h"
#include "support/median_reporter.h"

namespace {

struct Size {
  const char* name;
  LONG width, height;
};
constexpr Size kSizes[] = {{"256x256", 256, 256}, {"1024x1024", 1024, 1024}, {"3840x2160", 3840, 2160}};
constexpr COLORREF kKey = 0x00FF00FF;

IImageUtility* g_utility = nullptr;

bool OpenComponent() {
  IClassFactory* factory = nullptr;
  if (DllGetClassObject(CLSID_ImageUtilityObject, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK)
    return false;
  factory->CreateInstance(nullptr, IID_IImageUtility, reinterpret_cast<void**>(&g_utility));
  factory->Release();
  return g_utility != nullptr;
}

std::uint32_t* Words(DibImage* image) {
  return static_cast<std::uint32_t*>(image->bits);
}

std::uint32_t Premultiplied(std::uint32_t p) {
  const std::uint32_t a = p >> 24;
  const auto scale = [&](int shift) { return ((((p >> shift) & 0xFF) * a) / 255) << shift; };
  return (a << 24) | scale(16) | scale(8) | scale(0);
}

// One size's images. Each benchmark that writes has a destination of its
// own, so that no run leaves another a destination in a different state.
struct Images {
  std::size_t pixels = 0;
  DibImage *src = nullptr, *shapes = nullptr, *mask = nullptr;
  DibImage *srcP = nullptr, *shapesP = nullptr;        // premultiplied copies
  DibImage *opaque = nullptr, *translucent = nullptr;  // over destinations as first made
  DibImage* translucentP = nullptr;                    // premultiplied
  std::map<std::string, DibImage*> destinations;       // per benchmark
  DibImage* scratch = nullptr;

  DibImage* Make(const Size& s) { return g_utility->CreateImage(s.width, s.height, 32); }
  void Randomise(DibImage* image, std::uint32_t seed, int keyPercent) {
    std::mt19937 rng(seed);
    for (std::size_t i = 0; i < pixels; ++i) {
      std::uint32_t v = rng();
      if (static_cast<int>(rng() % 100) < keyPercent) v = (v & 0xFF000000u) | 0x00FF00FFu;
      Words(image)[i] = v;
    }
  }
  void Premultiply(DibImage* from, DibImage* to) {
    for (std::size_t i = 0; i < pixels; ++i) Words(to)[i] = Premultiplied(Words(from)[i]);
  }
  void Copy(DibImage* from, DibImage* to) { std::memcpy(to->bits, from->bits, pixels * 4); }
  // The destination of `benchmark`, made from `from` on first use.
  DibImage* Destination(const Size& s, const std::string& benchmark, DibImage* from) {
    DibImage*& d = destinations[benchmark];
    if (!d) {
      d = Make(s);
      Copy(from, d);
    }
    return d;
  }
};

// Discs 120 pixels across every 160 pixels, opaque inside with a two-pixel
// antialiased edge, on a clear ground; colours random.
void DrawShapes(DibImage* image, const Size& s) {
  std::mt19937 rng(4);
  for (LONG y = 0; y < s.height; ++y) {
    for (LONG x = 0; x < s.width; ++x) {
      const int dx = x % 160 - 80, dy = y % 160 - 80;
      const int edge = 2 * (60 * 60 - dx * dx - dy * dy) / 60;
      const int alpha = edge <= 0 ? 0 : edge >= 8 ? 255 : edge * 32;
      Words(image)[std::size_t(y) * std::size_t(s.width) + std::size_t(x)] =
          (rng() & 0x00FFFFFFu) | (static_cast<std::uint32_t>(alpha) << 24);
    }
  }
}

std::map<std::string, Images> g_images;

Images& ImagesOf(const Size& s) {
  Images& im = g_images[s.name];
  if (im.src) return im;
  im.pixels = std::size_t(s.width) * std::size_t(s.height);
  for (DibImage** p : {&im.src, &im.shapes, &im.mask, &im.srcP, &im.shapesP, &im.opaque, &im.translucent,
                       &im.translucentP, &im.scratch})
    *p = im.Make(s);
  im.Randomise(im.src, 1, 10);
  im.Randomise(im.mask, 3, 25);
  DrawShapes(im.shapes, s);
  im.Randomise(im.opaque, 2, 0);
  for (std::size_t i = 0; i < im.pixels; ++i) Words(im.opaque)[i] |= 0xFF000000u;
  im.Randomise(im.translucent, 5, 0);
  im.Premultiply(im.src, im.srcP);
  im.Premultiply(im.shapes, im.shapesP);
  im.Premultiply(im.translucent, im.translucentP);
  return im;
}

__attribute__((target("avx2"))) void R2W1Pass(const std::uint8_t* s, std::uint8_t* d, std::size_t n) {
  for (std::size_t i = 0; i + 64 <= n; i += 64) {
    auto* q = reinterpret_cast<__m256i*>(d + i);
    const auto* r = reinterpret_cast<const __m256i*>(s + i);
    _mm256_storeu_si256(q, _mm256_avg_epu8(_mm256_loadu_si256(q), _mm256_loadu_si256(r)));
    _mm256_storeu_si256(q + 1, _mm256_avg_epu8(_mm256_loadu_si256(q + 1), _mm256_loadu_si256(r + 1)));
  }
}

// pixman's view of an image, made once.
pixman_image_t* PixmanImage(const Size& s, DibImage* image) {
  static std::map<DibImage*, pixman_image_t*> views;
  pixman_image_t*& v = views[image];
  if (!v) v = pixman_image_create_bits(PIXMAN_a8r8g8b8, s.width, s.height, Words(image), s.width * 4);
  return v;
}

// pixman OVER of premultiplied `src` onto `dst`, whole images.
void PixmanOver(const Size& s, DibImage* src, DibImage* dst) {
  pixman_image_composite32(PIXMAN_OP_OVER, PixmanImage(s, src), nullptr, PixmanImage(s, dst), 0, 0, 0, 0, 0, 0, s.width,
                           s.height);
}

void ARGBBlend(const Size& s, DibImage* src, DibImage* dst) {
  libyuv::ARGBBlend(static_cast<const std::uint8_t*>(src->bits), s.width * 4, static_cast<std::uint8_t*>(dst->bits),
                    s.width * 4, static_cast<std::uint8_t*>(dst->bits), s.width * 4, s.width, s.height);
}

struct Entry {
  const char* name;
  void (*run)(const Size&, Images&, DibImage* dst);
  DibImage* Images::*initial;  // the destination's first content
};

const Entry kEntries[] = {
    {"memcpy", [](const Size&, Images& im, DibImage* d) { im.Copy(im.src, d); }, &Images::opaque},
    {"r2w1",
     [](const Size&, Images& im, DibImage* d) {
       R2W1Pass(static_cast<const std::uint8_t*>(im.src->bits), static_cast<std::uint8_t*>(d->bits), im.pixels * 4);
     },
     &Images::opaque},
    // The alpha composite.
    {"BlendImageRaw random",
     [](const Size& s, Images& im, DibImage* d) {
       g_utility->BlendImageRaw(d->bits, &d->info.bmiHeader, 0, 0, s.width, s.height, im.src, 0, 0);
     },
     &Images::opaque},
    {"ARGBBlend random", [](const Size& s, Images& im, DibImage* d) { ARGBBlend(s, im.srcP, d); }, &Images::opaque},
    {"Attenuate+ARGBBlend random",
     [](const Size& s, Images& im, DibImage* d) {
       libyuv::ARGBAttenuate(static_cast<const std::uint8_t*>(im.src->bits), s.width * 4,
                             static_cast<std::uint8_t*>(im.scratch->bits), s.width * 4, s.width, s.height);
       ARGBBlend(s, im.scratch, d);
     },
     &Images::opaque},
    {"BlendImageRaw shapes",
     [](const Size& s, Images& im, DibImage* d) {
       g_utility->BlendImageRaw(d->bits, &d->info.bmiHeader, 0, 0, s.width, s.height, im.shapes, 0, 0);
     },
     &Images::opaque},
    {"ARGBBlend shapes", [](const Size& s, Images& im, DibImage* d) { ARGBBlend(s, im.shapesP, d); }, &Images::opaque},
    // The over composite.
    {"CompositeOverRaw random/opaque",
     [](const Size& s, Images& im, DibImage* d) {
       g_utility->CompositeOverRaw(d->bits, &d->info.bmiHeader, 0, 0, s.width, s.height, im.src, 0, 0);
     },
     &Images::opaque},
    {"pixman OVER random/opaque", [](const Size& s, Images& im, DibImage* d) { PixmanOver(s, im.srcP, d); },
     &Images::opaque},
    {"CompositeOverRaw shapes/opaque",
     [](const Size& s, Images& im, DibImage* d) {
       g_utility->CompositeOverRaw(d->bits, &d->info.bmiHeader, 0, 0, s.width, s.height, im.shapes, 0, 0);
     },
     &Images::opaque},
    {"pixman OVER shapes/opaque", [](const Size& s, Images& im, DibImage* d) { PixmanOver(s, im.shapesP, d); },
     &Images::opaque},
    {"restore", [](const Size&, Images& im, DibImage* d) { im.Copy(im.translucent, d); }, &Images::translucent},
    {"CompositeOverRaw random/translucent",
     [](const Size& s, Images& im, DibImage* d) {
       im.Copy(im.translucent, d);
       g_utility->CompositeOverRaw(d->bits, &d->info.bmiHeader, 0, 0, s.width, s.height, im.src, 0, 0);
     },
     &Images::translucent},
    {"pixman OVER random/translucent",
     [](const Size& s, Images& im, DibImage* d) {
       im.Copy(im.translucentP, d);
       PixmanOver(s, im.srcP, d);
     },
     &Images::translucentP},
    {"CompositeOverRaw shapes/translucent",
     [](const Size& s, Images& im, DibImage* d) {
       im.Copy(im.translucent, d);
       g_utility->CompositeOverRaw(d->bits, &d->info.bmiHeader, 0, 0, s.width, s.height, im.shapes, 0, 0);
     },
     &Images::translucent},
    {"pixman OVER shapes/translucent",
     [](const Size& s, Images& im, DibImage* d) {
       im.Copy(im.translucentP, d);
       PixmanOver(s, im.shapesP, d);
     },
     &Images::translucentP},
    // Keyed and masked (10 % of the source, 25 % of the mask the key colour).
    {"BlendImageKeyedRaw random",
     [](const Size& s, Images& im, DibImage* d) {
       g_utility->BlendImageKeyedRaw(d->bits, &d->info.bmiHeader, 0, 0, s.width, s.height, im.src, 0, 0, kKey);
     },
     &Images::opaque},
    {"BlendImageKeyedRaw shapes",
     [](const Size& s, Images& im, DibImage* d) {
       g_utility->BlendImageKeyedRaw(d->bits, &d->info.bmiHeader, 0, 0, s.width, s.height, im.shapes, 0, 0, kKey);
     },
     &Images::opaque},
    {"BlendImageMaskedRaw random",
     [](const Size& s, Images& im, DibImage* d) {
       g_utility->BlendImageMaskedRaw(d->bits, &d->info.bmiHeader, 0, 0, s.width, s.height, im.src, im.mask, 0, 0,
                                      kKey);
     },
     &Images::opaque},
    {"BlendImageMaskedRaw shapes",
     [](const Size& s, Images& im, DibImage* d) {
       g_utility->BlendImageMaskedRaw(d->bits, &d->info.bmiHeader, 0, 0, s.width, s.height, im.shapes, im.mask, 0, 0,
                                      kKey);
     },
     &Images::opaque},
};

std::string Key(const char* entry, const Size& s) {
  return std::string(entry) + "/" + s.name;
}

// One line of the table: ours over the peer, each less `less` if given.
struct Ratio {
  const char* ours;
  const char* peer;
  const char* less;
};

const Ratio kRatios[] = {
    {"BlendImageRaw random", "ARGBBlend random", nullptr},
    {"BlendImageRaw random", "Attenuate+ARGBBlend random", nullptr},
    {"BlendImageRaw shapes", "ARGBBlend shapes", nullptr},
    {"BlendImageRaw random", "r2w1", nullptr},
    {"CompositeOverRaw random/opaque", "pixman OVER random/opaque", nullptr},
    {"CompositeOverRaw shapes/opaque", "pixman OVER shapes/opaque", nullptr},
    {"CompositeOverRaw random/translucent", "pixman OVER random/translucent", "restore"},
    {"CompositeOverRaw shapes/translucent", "pixman OVER shapes/translucent", "restore"},
    {"BlendImageKeyedRaw random", "ARGBBlend random", nullptr},
    {"BlendImageKeyedRaw random", "r2w1", nullptr},
    {"BlendImageKeyedRaw shapes", "ARGBBlend shapes", nullptr},
    {"BlendImageMaskedRaw random", "ARGBBlend random", nullptr},
    {"BlendImageMaskedRaw random", "r2w1", nullptr},
    {"BlendImageMaskedRaw shapes", "ARGBBlend shapes", nullptr},
};

void PrintTable(const std::map<std::string, double>& medians) {
  const auto time = [&](const char* entry, const Size& s) {
    const auto it = medians.find(Key(entry, s));
    return it == medians.end() ? 0.0 : it->second;
  };
  const char* levels[] = {"scalar", "SSE2", "AVX2"};
  std::printf("\nkernels: %s; ours / peer of the medians (below 1: ours faster)\n",
              levels[static_cast<int>(iu::cpu::Current())]);
  std::printf("%-38s %-32s", "ours", "peer");
  for (const Size& s : kSizes) std::printf(" %10s", s.name);
  std::printf("\n");
  for (const Ratio& r : kRatios) {
    std::printf("%-38s %-32s", r.ours, r.less ? (std::string(r.peer) + " (net)").c_str() : r.peer);
    for (const Size& s : kSizes) {
      const double less = r.less ? time(r.less, s) : 0.0;
      const double ours = time(r.ours, s) - less, peer = time(r.peer, s) - less;
      std::printf(" %10.2f", ours > 0 && peer > 0 ? ours / peer : 0.0);
    }
    std::printf("\n");
  }
  std::printf("\nmedians in microseconds\n");
  for (const Entry& e : kEntries) {
    std::printf("%-38s %-32s", e.name, "");
    for (const Size& s : kSizes) std::printf(" %10.1f", time(e.name, s));
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  iu::bench::TakeKernelsFlag(&argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!OpenComponent()) {
    std::fprintf(stderr, "blend_bench: cannot create the component\n");
    return 1;
  }
  for (const Size& s : kSizes) {
    for (const Entry& e : kEntries) {
      benchmark::RegisterBenchmark(Key(e.name, s).c_str(),
                                   [&e, &s](benchmark::State& state) {
                                     Images& im = ImagesOf(s);
                                     DibImage* d = im.Destination(s, e.name, im.*e.initial);
                                     for (auto _ : state) {
                                       e.run(s, im, d);
                                       benchmark::ClobberMemory();
                                     }
                                     state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                                                             static_cast<std::int64_t>(im.pixels * 4));
                                   })
          ->UseRealTime()
          ->Unit(benchmark::kMicrosecond);
    }
  }
  iu::bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintTable(reporter.medians);
  benchmark::Shutdown();
  return 0;
}
