// Host threads: each method family run by 1, 2, 4, 8 and all cores' threads
// at once, every thread on its own small images, over one object shared by
// all threads and over one object per thread, beside N threads of memcpy
// (the machine's all-core bandwidth). After the runs a table gives each
// figure's throughput as a multiple of the one-thread figure.
//
//   threads_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <imageutility/imageutility.h>

#include "support/median_reporter.h"

namespace {

constexpr LONG kSide = 256;

IImageUtility* NewObject() {
  IClassFactory* factory = nullptr;
  if (DllGetClassObject(CLSID_ImageUtilityObject, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK)
    return nullptr;
  IImageUtility* utility = nullptr;
  factory->CreateInstance(nullptr, IID_IImageUtility, reinterpret_cast<void**>(&utility));
  factory->Release();
  return utility;
}

IImageUtility* g_shared = nullptr;

// One thread's images and, for the per-thread runs, its own object.
struct Workspace {
  IImageUtility* own = nullptr;
  DibImage *src = nullptr, *dst = nullptr, *big = nullptr;
  std::vector<std::uint8_t> a, b;  // for memcpy
  std::string file;                // for the codec round trip
};

std::mutex g_mutex;
std::map<int, Workspace> g_spaces;

Workspace& SpaceOf(int thread) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Workspace& w = g_spaces[thread];
  if (!w.own) {
    w.own = NewObject();
    w.src = g_shared->CreateImage(kSide, kSide, 32);
    w.dst = g_shared->CreateImage(kSide, kSide, 32);
    w.big = g_shared->CreateImage(2 * kSide, 2 * kSide, 32);
    std::mt19937 rng(static_cast<std::uint32_t>(thread) + 1);
    for (DibImage* image : {w.src, w.dst, w.big}) {
      auto* p = static_cast<std::uint32_t*>(image->bits);
      const LONG h = image->info.bmiHeader.biHeight;
      const std::size_t words = image->stride / 4 * static_cast<std::size_t>(h < 0 ? -h : h);
      for (std::size_t i = 0; i < words; ++i) p[i] = rng();
    }
    w.a.assign(std::size_t{8} << 20, 1);
    w.b.assign(std::size_t{8} << 20, 2);
    w.file = "/tmp/iu-threads-bench-" + std::to_string(::getpid()) + "-" + std::to_string(thread) + ".png";
  }
  return w;
}

std::u16string Wide(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

struct Family {
  const char* name;
  void (*run)(IImageUtility& u, Workspace& w);
};

const POINT kQuad[4] = {{10, 20}, {240, 5}, {30, 250}, {220, 230}};

const Family kFamilies[] = {
    {"memcpy", [](IImageUtility&, Workspace& w) { std::memcpy(w.b.data(), w.a.data(), w.a.size()); }},
    {"blend", [](IImageUtility& u, Workspace& w) { u.BlendImage(w.dst, 0, 0, kSide, kSide, w.src, 0, 0); }},
    {"bilinear",
     [](IImageUtility& u, Workspace& w) {
       u.CopyImageScaled(w.dst, 0, 0, kSide, kSide, w.big, 0, 0, 2 * kSide - 37, 2 * kSide - 11, 1, 0);
     }},
    {"warp", [](IImageUtility& u, Workspace& w) { u.WarpImage(w.dst, kQuad, 4, w.src, 0, 0, kSide, kSide, 1, 0); }},
    {"blur",
     [](IImageUtility& u, Workspace& w) {
       if (DibImage* r = u.ApplyImageEffect(w.src, 3, 6, 0x00123456, 0, 0, 0)) u.DestroyImage(r);
     }},
    {"shadow",
     [](IImageUtility& u, Workspace& w) {
       if (DibImage* r = u.ApplyImageEffect(w.src, 1, 8, 8, 0x00123456, 0, 160)) u.DestroyImage(r);
     }},
    {"text",
     [](IImageUtility& u, Workspace&) {
       LOGFONTW font{};
       font.lfHeight = -24;
       font.lfWeight = 400;
       const char16_t face[] = u"DejaVu Sans";
       std::memcpy(font.lfFaceName, face, sizeof face);
       const std::u16string text = u"Hello, threads: the quick brown fox";
       if (DibImage* r = u.CreateTextImage(400, 100, W(text), 0, 0xFFFFFF, 0, 1, &font, 100, 0, 255)) u.DestroyImage(r);
     }},
    {"png save+load",
     [](IImageUtility& u, Workspace& w) {
       const std::u16string path = Wide(w.file);
       u.SaveImageFile(W(path), w.src, 2, 1);
       if (DibImage* r = u.LoadImageFile(W(path), 32)) u.DestroyImage(r);
     }},
};

const int kThreadCounts[] = {1, 2, 4, 8};

std::string Key(const Family& f, bool shared, int threads) {
  return std::string(f.name) + (shared ? "/shared" : "/own") + "/threads:" + std::to_string(threads);
}

void PrintTable(const std::map<std::string, double>& medians, const std::vector<int>& counts) {
  std::printf("\nthroughput with N threads as a multiple of one thread's (medians; ideal: N)\n%-26s", "family");
  for (int n : counts) std::printf(" %7d", n);
  std::printf("\n");
  for (const Family& f : kFamilies) {
    for (bool shared : {true, false}) {
      if (std::strcmp(f.name, "memcpy") == 0 && shared) continue;
      std::printf("%-26s", (std::string(f.name) + (shared ? ", shared object" : ", own object")).c_str());
      const auto one = medians.find(Key(f, shared, 1));
      for (int n : counts) {
        const auto it = medians.find(Key(f, shared, n));
        // Times are wall time per iteration of all threads together, so
        // the ratio of times is the ratio of throughputs.
        const double x =
            one == medians.end() || it == medians.end() || it->second <= 0 ? 0.0 : one->second / it->second;
        std::printf(" %7.2f", x);
      }
      std::printf("\n");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  g_shared = NewObject();
  if (!g_shared) {
    std::fprintf(stderr, "threads_bench: cannot create the component\n");
    return 1;
  }
  std::vector<int> counts(std::begin(kThreadCounts), std::end(kThreadCounts));
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  if (cores > counts.back()) counts.push_back(cores);
  for (const Family& f : kFamilies) {
    for (bool shared : {true, false}) {
      if (std::strcmp(f.name, "memcpy") == 0 && shared) continue;
      for (int n : counts) {
        benchmark::RegisterBenchmark(Key(f, shared, n).c_str(),
                                     [&f, shared](benchmark::State& state) {
                                       Workspace& w = SpaceOf(state.thread_index());
                                       IImageUtility& u = shared ? *g_shared : *w.own;
                                       for (auto _ : state) f.run(u, w);
                                     })
            ->Threads(n)
            ->UseRealTime();
      }
    }
  }
  iu::bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The reporter keys by name without the thread suffix Google Benchmark adds.
  PrintTable(reporter.medians, counts);
  for (auto& [thread, w] : g_spaces) std::remove(w.file.c_str());
  benchmark::Shutdown();
  return 0;
}
