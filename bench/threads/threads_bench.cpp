// Host threads: each method family run by 1, 2, 4, 8 and all cores' threads
// at once, every thread on its own small images, over one object shared by
// all threads and over one object per thread, beside N threads of memcpy.
// After the runs a table gives each figure's throughput as a multiple of the
// one-thread figure, a second the CPU time of one call as a multiple of one
// thread's (what sharing adds, even on a machine busy with other work), and
// the memcpy rows give the machine's all-core copy bandwidth, the bound of
// the memory-bound rows.
//
// Two rows touch neither the component nor shared memory: a chain of
// dependent multiplies in registers and a vector loop over 64 KiB of the
// thread's own (held in its core's L1 and L2). What they reach on N threads
// is what N threads can get on this machine at all (cores sharing a clock
// budget, SMT siblings, a hypervisor's share); a last table gives every
// family's scaling as a fraction of the register chain's.
//
// The images are 256 x 256 (256 KiB at 32 bits), so most calls touch two or
// three of them and stay in their core's own cache (1 MiB of L2 per core
// here); the scaling families read most of a 512 x 512 source as well, over
// 1 MiB in all, partly served by the shared L3. A family that scales less
// than N is held back by something shared, by memory only there. memcpy runs
// at the images' size (what cache-resident work gets on the machine at hand)
// and at 32 MiB, which on every thread count goes to DRAM. Each thread saves its
// files in a folder of its own, as a host's threads writing their own
// outputs would.
//
//   threads_bench                          (about two and a half minutes)
//   threads_bench --benchmark_filter=text  (one family)
//
// Without arguments of its own it runs 5 repetitions of 0.05 s each,
// randomly interleaved, and prints only the aggregates.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <imageutility/imageutility.h>

#include "support/median_reporter.h"

namespace {

constexpr LONG kSide = 256;
constexpr COLORREF kKey = 0x00FF00FF;
constexpr std::size_t kSmallCopy = std::size_t{kSide} * kSide * 4;
constexpr std::size_t kLargeCopy = std::size_t{32} << 20;
constexpr std::size_t kLoopBytes = std::size_t{64} << 10;

// An object and the two other interfaces it serves.
struct Object {
  IImageUtility* utility = nullptr;
  IImageBounds* bounds = nullptr;
  IImageFiles* files = nullptr;
};

Object NewObject() {
  Object o;
  IClassFactory* factory = nullptr;
  if (DllGetClassObject(CLSID_ImageUtilityObject, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK)
    return o;
  factory->CreateInstance(nullptr, IID_IImageUtility, reinterpret_cast<void**>(&o.utility));
  factory->Release();
  if (!o.utility) return o;
  o.utility->QueryInterface(IID_IImageBounds, reinterpret_cast<void**>(&o.bounds));
  o.utility->QueryInterface(IID_IImageFiles, reinterpret_cast<void**>(&o.files));
  if (!o.bounds || !o.files) o.utility = nullptr;
  return o;
}

Object g_shared;

std::u16string Wide(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

// One thread's images and files and, for the per-thread runs, its own object.
struct Workspace {
  Object own;
  // src: random pixels; keyed: random with every third pixel the key colour
  // (source of the keyed methods, mask of the masked ones); sparse: the key
  // colour at alpha 0 but for a 16 x 16 block in the middle, so that the
  // bounds scans read the whole image; big: twice the side, for scaling down.
  DibImage *src = nullptr, *dst = nullptr, *keyed = nullptr, *sparse = nullptr, *big = nullptr;
  std::vector<std::uint8_t> copyFrom, copyTo;  // the memcpy rows' buffers, made by the row that uses them
  std::vector<std::uint8_t> loop;              // the cache-resident vector loop's buffer
  std::uint64_t seed = 1;                      // the register chain's start, carried from call to call
  // Each thread saves in a folder of its own, as a host whose threads write
  // their own outputs would; the one-folder file sits beside every thread's.
  std::string folder;
  std::u16string pngFile, jpegFile, sharedFolderJpegFile;
};

std::mutex g_mutex;
std::map<int, Workspace> g_spaces;

std::uint32_t* Words(DibImage* image, std::size_t* count) {
  const LONG h = image->info.bmiHeader.biHeight;
  *count = image->stride / 4 * static_cast<std::size_t>(h < 0 ? -h : h);
  return static_cast<std::uint32_t*>(image->bits);
}

void FillImages(Workspace& w, int thread) {
  std::mt19937 rng(static_cast<std::uint32_t>(thread) + 1);
  std::size_t n = 0;
  for (DibImage* image : {w.src, w.dst, w.keyed, w.big}) {
    std::uint32_t* p = Words(image, &n);
    for (std::size_t i = 0; i < n; ++i) p[i] = rng();
  }
  std::uint32_t* k = Words(w.keyed, &n);
  for (std::size_t i = 0; i < n; i += 3) k[i] = kKey | (k[i] & 0xFF000000u);
  std::uint32_t* s = Words(w.sparse, &n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t x = i % kSide, y = i / kSide;
    const bool block = x >= 120 && x < 136 && y >= 120 && y < 136;
    s[i] = block ? rng() | 0xFF000000u : kKey;
  }
}

Workspace& SpaceOf(int thread) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Workspace& w = g_spaces[thread];
  if (!w.own.utility) {
    w.own = NewObject();
    IImageUtility& u = *g_shared.utility;
    w.src = u.CreateImage(kSide, kSide, 32);
    w.dst = u.CreateImage(kSide, kSide, 32);
    w.keyed = u.CreateImage(kSide, kSide, 32);
    w.sparse = u.CreateImage(kSide, kSide, 32);
    w.big = u.CreateImage(2 * kSide, 2 * kSide, 32);
    FillImages(w, thread);
    const std::string stem = "/tmp/iu-threads-bench-" + std::to_string(::getpid());
    w.folder = stem + "-" + std::to_string(thread);
    if (::mkdir(w.folder.c_str(), 0700) != 0) std::fprintf(stderr, "threads_bench: cannot make %s\n", w.folder.c_str());
    w.pngFile = Wide(w.folder + "/image.png");
    w.jpegFile = Wide(w.folder + "/image.jpg");
    w.sharedFolderJpegFile = Wide(stem + "-" + std::to_string(thread) + ".jpg");
  }
  return w;
}

const POINT kQuad[4] = {{10, 20}, {240, 5}, {30, 250}, {220, 230}};
const POINT kTrapezoid[4] = {{60, 10}, {196, 10}, {0, 250}, {255, 250}};

LOGFONTW Font(LONG height, LONG weight) {
  LOGFONTW font{};
  font.lfHeight = height;
  font.lfWeight = weight;
  const char16_t face[] = u"DejaVu Sans";
  std::memcpy(font.lfFaceName, face, sizeof face);
  return font;
}

const std::u16string kText = u"Hello, threads: the quick brown fox\r\njumps over the lazy dog 0123456789";

// Each family's call says whether it did what it was asked, so that a run
// that measures an error path instead is reported.
bool Ok(HRESULT hr) {
  return hr == S_OK;
}
bool Ok(bool done) {
  return done;
}

bool DestroyMade(IImageUtility& u, DibImage* image) {
  if (image) u.DestroyImage(image);
  return image != nullptr;
}

bool Text(IImageUtility& u, LONG shadow) {
  static const LOGFONTW font = Font(-24, 400);
  return DestroyMade(u, u.CreateTextImage(400, 200, W(kText), 0, 0xFFFFFF, 0x000000, shadow, &font, 100, 0, 200));
}

bool Measure(IImageUtility& u) {
  static const LOGFONTW font = Font(-18, 700);
  SIZE size;
  GlyphInfo glyphs[128];
  LONG count = 0;
  return Ok(u.MeasureText(300, 200, W(kText), 0, 0, 0, 0, &font, 100, 0, &size, glyphs, 128, &count));
}

// The bounds scans: 0 alpha range, 1 key, 2 content.
bool Bounds(const Object& o, const Workspace& w, int scan) {
  RECT r;
  switch (scan) {
    case 0:
      return Ok(o.bounds->GetAlphaBounds(w.sparse, 0, 0, kSide, kSide, 1, 255, &r));
    case 1:
      return Ok(o.bounds->GetKeyBounds(w.sparse, 0, 0, kSide, kSide, kKey, &r));
    default:
      return Ok(o.bounds->GetContentBounds(w.sparse, 0, 0, kSide, kSide, kKey, 1, 255, &r));
  }
}

bool FileRoundTrip(const Object& o, const Workspace& w, const std::u16string& path, LONG format) {
  return Ok(o.utility->SaveImageFile(W(path), w.src, format, 85)) &&
         DestroyMade(*o.utility, o.utility->LoadImageFile(W(path), 32));
}

bool MemoryRoundTrip(const Object& o, const Workspace& w, LONG format) {
  ImageSaveOptions save{};
  save.cbSize = sizeof save;
  save.format = format;
  save.quality = 85;
  save.compression = -1;
  void* data = nullptr;
  ULONG size = 0;
  if (o.files->SaveMemoryImage(w.src, &save, &data, &size) != S_OK) return false;
  DibImage* image = nullptr;
  const bool loaded = o.files->LoadMemoryImage(data, size, nullptr, &image, nullptr) == S_OK;
  if (loaded) o.utility->DestroyImage(image);
  o.files->FreeMemory(data);
  return loaded;
}

// A host's mixed request: a caption composited over a scaled picture, an
// effect, bounds, and the result encoded into memory.
bool Mix(const Object& o, Workspace& w) {
  IImageUtility& u = *o.utility;
  bool ok = Ok(u.CopyImageScaled(w.dst, 0, 0, kSide, kSide, w.big, 0, 0, 2 * kSide, 2 * kSide, 1, 0));
  static const LOGFONTW font = Font(-16, 700);
  DibImage* caption = u.CreateTextImage(240, 60, W(kText), 0, 0xFFFFFF, 0, 1, &font, 100, 1, 160);
  ok = ok && caption &&
       Ok(u.BlendImage(w.dst, 8, 8, caption->info.bmiHeader.biWidth, std::abs(caption->info.bmiHeader.biHeight),
                       caption, 0, 0));
  ok = DestroyMade(u, caption) && ok;
  ok = DestroyMade(u, u.ApplyImageEffect(w.keyed, IU_EFFECT_DROP_SHADOW, 6, 6, kKey, 0, 128)) && ok;
  ok = Bounds(o, w, 0) && ok;
  return MemoryRoundTrip(o, w, IU_IMAGE_FORMAT_JPEG) && ok;
}

bool Copy(const Object&, Workspace& w) {
  std::memcpy(w.copyTo.data(), w.copyFrom.data(), w.copyFrom.size());
  return true;
}

// Eight lanes of 16 bits: GCC's vector extension, multiplied with pmullw.
using Lanes16 = std::uint16_t __attribute__((vector_size(16)));

// Registers only: four dependent 64-bit multiply chains beside two
// dependent 16-bit vector multiply chains, about 100 000 cycles a call. The
// result is carried to the next call so that nothing can be folded away.
bool RegisterChain(const Object&, Workspace& w) {
  std::uint64_t a = w.seed, b = a ^ 1, c = a ^ 2, d = a ^ 3;
  Lanes16 u = {1, 3, 5, 7, 9, 11, 13, 15}, v = u + static_cast<std::uint16_t>(a);
  const Lanes16 k = {0x6D2B, 0x79F3, 0x4F1D, 0x3C6F, 0x5A35, 0x2B9D, 0x61C5, 0x7F4B};
  for (int i = 0; i < 1 << 15; ++i) {
    a = a * 0x5851F42D4C957F2Dull + 1;
    b = b * 0x5851F42D4C957F2Dull + 3;
    c = c * 0x5851F42D4C957F2Dull + 5;
    d = d * 0x5851F42D4C957F2Dull + 7;
    u = u * k + 1;
    v = v * k + 3;
  }
  w.seed = a ^ b ^ c ^ d ^ static_cast<std::uint64_t>(u[0] ^ v[7]);
  return true;
}

// A vector loop over the thread's own 64 KiB: each 16 bytes multiplied and
// stored back, eight passes a call (a core's L1 and L2 hold the buffer).
bool CacheLoop(const Object&, Workspace& w) {
  const Lanes16 k = {0x6D2B, 0x79F3, 0x4F1D, 0x3C6F, 0x5A35, 0x2B9D, 0x61C5, 0x7F4B};
  std::uint8_t* p = w.loop.data();
  for (int pass = 0; pass < 8; ++pass) {
    for (std::size_t i = 0; i < kLoopBytes; i += sizeof(Lanes16)) {
      Lanes16 x;
      std::memcpy(&x, p + i, sizeof x);
      x = x * k + 1;
      std::memcpy(p + i, &x, sizeof x);
    }
    benchmark::ClobberMemory();
  }
  return true;
}

struct Family {
  const char* name;
  bool (*run)(const Object& o, Workspace& w);
  std::size_t copyBytes = 0;  // memcpy, a reference row: no object takes part
  bool limit = false;         // a machine-limit row: no object, no shared memory
};

// Rows run once, not once per object kind.
bool Alone(const Family& f) {
  return f.copyBytes || f.limit;
}

#define IU_FAMILY(name, ...)                                                                              \
  {                                                                                                       \
    name, []([[maybe_unused]] const Object& o, [[maybe_unused]] Workspace& w) { return Ok(__VA_ARGS__); } \
  }

const Family kFamilies[] = {
    {"limit: multiply chains (registers)", RegisterChain, 0, true},
    {"limit: vector loop over 64 KiB", CacheLoop, 0, true},
    {"memcpy 256 KiB", Copy, kSmallCopy},
    {"memcpy 32 MiB", Copy, kLargeCopy},
    // Images.
    IU_FAMILY("create+destroy 64x64", DestroyMade(*o.utility, o.utility->CreateImage(64, 64, 32))),
    IU_FAMILY("duplicate image", DestroyMade(*o.utility, o.utility->DuplicateImage(w.src))),
    // Compositing.
    IU_FAMILY("copy rect", o.utility->CopyImageRect(w.dst, 0, 0, kSide, kSide, w.src, 0, 0)),
    IU_FAMILY("blend", o.utility->BlendImage(w.dst, 0, 0, kSide, kSide, w.src, 0, 0)),
    IU_FAMILY("keyed blend", o.utility->BlendImageKeyed(w.dst, 0, 0, kSide, kSide, w.keyed, 0, 0, kKey)),
    IU_FAMILY("keyed copy", o.utility->CopyImageKeyed(w.dst, 0, 0, kSide, kSide, w.keyed, 0, 0, kKey)),
    IU_FAMILY("masked blend", o.utility->BlendImageMasked(w.dst, 0, 0, kSide, kSide, w.src, w.keyed, 0, 0, kKey)),
    IU_FAMILY("masked copy", o.utility->CopyImageMasked(w.dst, 0, 0, kSide, kSide, w.src, w.keyed, 0, 0, kKey)),
    IU_FAMILY("composite over", o.utility->CompositeOver(w.dst, 0, 0, kSide, kSide, w.src, 0, 0)),
    // Alpha and bounds.
    IU_FAMILY("set alpha", o.utility->SetAlpha(w.dst, 0, 0, kSide, kSide, 200)),
    IU_FAMILY("invert alpha", o.utility->InvertAlpha(w.dst, 0, 0, kSide, kSide)),
    IU_FAMILY("soften key edges", o.utility->SoftenKeyEdges(w.keyed, 0, 0, kSide, kSide, kKey)),
    IU_FAMILY("alpha bounds", Bounds(o, w, 0)),
    IU_FAMILY("key bounds", Bounds(o, w, 1)),
    IU_FAMILY("content bounds", Bounds(o, w, 2)),
    // Fills.
    IU_FAMILY("fill rect", o.utility->FillRect(w.dst, 0, 0, kSide, kSide, 0x00336699, 128)),
    IU_FAMILY("fill shape", o.utility->FillShape(w.dst, 0, 0, kSide, kSide, w.keyed, 0, 0, 0x00336699, 200, kKey)),
    // Scaling.
    IU_FAMILY("point scale",
              o.utility->CopyImageScaled(w.dst, 0, 0, kSide, kSide, w.big, 0, 0, 2 * kSide - 37, 2 * kSide - 11, 0, 0)),
    IU_FAMILY("bilinear scale copy",
              o.utility->CopyImageScaled(w.dst, 0, 0, kSide, kSide, w.big, 0, 0, 2 * kSide - 37, 2 * kSide - 11, 1, 0)),
    IU_FAMILY("bilinear scale blend", o.utility->BlendImageScaled(w.dst, 0, 0, kSide, kSide, w.big, 0, 0,
                                                                  2 * kSide - 37, 2 * kSide - 11, 1, 0)),
    IU_FAMILY("keyed bilinear copy",
              o.utility->CopyImageScaledKeyed(w.dst, 0, 0, kSide, kSide, w.keyed, 0, 0, 181, 173, 1, 0, kKey, kKey)),
    IU_FAMILY("scaled new image", DestroyMade(*o.utility, o.utility->CreateScaledImage(w.big, 200, 150, 1, 0))),
    // Warps.
    IU_FAMILY("warp nearest", o.utility->WarpImage(w.dst, kQuad, 4, w.src, 0, 0, kSide, kSide, 0, 0)),
    IU_FAMILY("warp bilinear", o.utility->WarpImage(w.dst, kQuad, 4, w.src, 0, 0, kSide, kSide, 1, 0)),
    IU_FAMILY("warp keyed bilinear",
              o.utility->WarpImageKeyed(w.dst, kQuad, 4, w.keyed, 0, 0, kSide, kSide, 1, 0, kKey, kKey)),
    IU_FAMILY("perspective nearest",
              o.files->WarpImagePerspective(w.dst, kTrapezoid, 4, w.src, 0, 0, kSide, kSide, 0, 0, kKey, kKey)),
    IU_FAMILY("perspective bilinear",
              o.files->WarpImagePerspective(w.dst, kTrapezoid, 4, w.src, 0, 0, kSide, kSide, 1, 0, kKey, kKey)),
    // Effects.
    IU_FAMILY(
        "blur (silhouette r6)",
        DestroyMade(*o.utility, o.utility->ApplyImageEffect(w.src, IU_EFFECT_BLURRED_SILHOUETTE, 6, kKey, 0, 0, 0))),
    IU_FAMILY("drop shadow", DestroyMade(*o.utility, o.utility->ApplyImageEffect(w.keyed, IU_EFFECT_DROP_SHADOW, 8, 8,
                                                                                 kKey, 0x00123456, 160))),
    IU_FAMILY("bevel", DestroyMade(*o.utility,
                                   o.utility->ApplyImageEffect(w.src, IU_EFFECT_BEVEL, 6, 80, IU_BEVEL_RAISED, 0, 0))),
    // Text.
    IU_FAMILY("text", Text(*o.utility, 0)),
    IU_FAMILY("text with shadow", Text(*o.utility, 1)),
    IU_FAMILY("measure text", Measure(*o.utility)),
    // Codecs, through files and through memory.
    IU_FAMILY("png file save+load", FileRoundTrip(o, w, w.pngFile, IU_FILE_FORMAT_PNG)),
    IU_FAMILY("jpeg file save+load", FileRoundTrip(o, w, w.jpegFile, IU_FILE_FORMAT_JPEG)),
    // The same with every thread's file in one folder: what sharing the
    // folder costs (its lock, taken by every create and rename in it).
    IU_FAMILY("jpeg file save+load, one folder", FileRoundTrip(o, w, w.sharedFolderJpegFile, IU_FILE_FORMAT_JPEG)),
    IU_FAMILY("png memory save+load", MemoryRoundTrip(o, w, IU_IMAGE_FORMAT_PNG)),
    IU_FAMILY("jpeg memory save+load", MemoryRoundTrip(o, w, IU_IMAGE_FORMAT_JPEG)),
    // Everything together.
    IU_FAMILY("mix", Mix(o, w)),
};

#undef IU_FAMILY

const int kThreadCounts[] = {1, 2, 4, 8};

// The median reporter, keeping the CPU time's median beside the wall time's.
class Reporter : public iu::bench::MedianReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    MedianReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        cpuMedians[run.run_name.function_name] = run.GetAdjustedCPUTime();
  }
  std::map<std::string, double> cpuMedians;
};

std::string Key(const Family& f, bool shared, int threads) {
  return std::string(f.name) + (Alone(f) ? "" : shared ? "/shared" : "/own") + "/threads:" + std::to_string(threads);
}

// Each family's median at N threads against its median at one thread:
// one / N (a throughput ratio) or N / one (a cost ratio).
void PrintRatios(const char* title, const std::map<std::string, double>& medians, const std::vector<int>& counts,
                 bool throughput) {
  std::printf("\n%s\n%-46s", title, "family");
  for (int n : counts) std::printf(" %7d", n);
  std::printf("\n");
  for (const Family& f : kFamilies) {
    for (bool shared : {true, false}) {
      const auto one = medians.find(Key(f, shared, 1));
      if ((Alone(f) && !shared) || one == medians.end()) continue;  // not run
      std::printf("%-46s", (std::string(f.name) + (Alone(f) ? ""
                                                   : shared ? ", shared object"
                                                            : ", own object"))
                               .c_str());
      for (int n : counts) {
        const auto it = medians.find(Key(f, shared, n));
        const bool known = it != medians.end() && one->second > 0 && it->second > 0;
        std::printf(" %7.2f", !known ? 0.0 : throughput ? one->second / it->second : it->second / one->second);
      }
      std::printf("\n");
    }
  }
}

// Google Benchmark divides a multi-threaded run's wall time and its threads'
// CPU time by the iterations of all threads: a median is the wall time per
// call of the N threads together (so the ratio of times is the ratio of
// throughputs) and the CPU time one call took.
// Each family's scaling at N threads divided by the register chain's, the
// most N threads reach here with nothing shared (ideal: 1.00).
void PrintFractions(const std::map<std::string, double>& medians, const std::vector<int>& counts) {
  const Family& limit = kFamilies[0];
  const auto scaling = [&](const Family& f, bool shared, int n) {
    const auto one = medians.find(Key(f, shared, 1)), it = medians.find(Key(f, shared, n));
    if (one == medians.end() || it == medians.end() || one->second <= 0 || it->second <= 0) return 0.0;
    return one->second / it->second;
  };
  if (scaling(limit, true, 1) == 0) return;  // the limit rows were not run
  std::printf("\nthroughput scaling with N threads as a fraction of the register chain's (medians; ideal: 1.00)\n%-46s",
              "family");
  for (int n : counts) std::printf(" %7d", n);
  std::printf("\n%-46s", "(the register chain's scaling)");
  for (int n : counts) std::printf(" %7.2f", scaling(limit, true, n));
  std::printf("\n");
  for (const Family& f : kFamilies) {
    for (bool shared : {true, false}) {
      if (&f == &limit || (Alone(f) && !shared) || scaling(f, shared, 1) == 0) continue;
      std::printf("%-46s", (std::string(f.name) + (Alone(f) ? ""
                                                   : shared ? ", shared object"
                                                            : ", own object"))
                               .c_str());
      for (int n : counts) {
        const double l = scaling(limit, true, n);
        std::printf(" %7.2f", l > 0 ? scaling(f, shared, n) / l : 0.0);
      }
      std::printf("\n");
    }
  }
}

void PrintTable(const std::map<std::string, double>& medians, const std::map<std::string, double>& cpuMedians,
                const std::vector<int>& counts) {
  PrintRatios("throughput with N threads as a multiple of one thread's (medians; ideal: N)", medians, counts, true);
  PrintFractions(medians, counts);
  // Work that sharing adds shows here whatever else the machine runs: on a
  // busy machine the threads get fewer cores and the first table falls short
  // of N, but each call's CPU time stays that of one thread alone unless
  // the threads slow one another (contended locks spinning, cache lines
  // passed between cores, page faults, a shared memory bus).
  PrintRatios("CPU time per call with N threads as a multiple of one thread's (medians; ideal: 1.00)", cpuMedians,
              counts, false);
  // Copy bandwidth: a median is the wall time of one thread's iteration with
  // all N threads running (Google Benchmark divides by every thread's
  // iterations), and each iteration reads and writes its buffer once.
  std::printf("\nmemcpy bandwidth of N threads together, GB/s read + written\n");
  for (const Family& f : kFamilies) {
    if (!f.copyBytes || medians.find(Key(f, true, 1)) == medians.end()) continue;
    const double bytes = 2.0 * static_cast<double>(f.copyBytes);
    std::printf("%-46s", f.name);
    for (int n : counts) {
      const auto it = medians.find(Key(f, true, n));
      std::printf(" %7.1f", it == medians.end() || it->second <= 0 ? 0.0 : bytes / it->second);
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Defaults first, so that the caller's own flags override them.
  std::vector<char*> args{argv[0]};
  char repetitions[] = "--benchmark_repetitions=5";
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  char aggregates[] = "--benchmark_report_aggregates_only=true";
  char minTime[] = "--benchmark_min_time=0.05";
  for (char* flag : {repetitions, interleave, aggregates, minTime}) args.push_back(flag);
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  g_shared = NewObject();
  if (!g_shared.utility) {
    std::fprintf(stderr, "threads_bench: cannot create the component\n");
    return 1;
  }
  // One call of each family first: a figure of a call that fails measures
  // nothing worth having.
  int failing = 0;
  for (const Family& f : kFamilies) {
    Workspace& w = SpaceOf(0);
    if (f.copyBytes) {
      w.copyFrom.assign(f.copyBytes, 1);
      w.copyTo.assign(f.copyBytes, 2);
    }
    if (f.limit) w.loop.assign(kLoopBytes, 1);
    if (!f.run(g_shared, w)) {
      std::fprintf(stderr, "threads_bench: %s fails\n", f.name);
      ++failing;
    }
  }
  std::vector<int> counts(std::begin(kThreadCounts), std::end(kThreadCounts));
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  if (cores > counts.back()) counts.push_back(cores);
  for (const Family& f : kFamilies) {
    for (bool shared : {true, false}) {
      if (Alone(f) && !shared) continue;
      for (int n : counts) {
        benchmark::RegisterBenchmark(Key(f, shared, n).c_str(),
                                     [&f, shared](benchmark::State& state) {
                                       Workspace& w = SpaceOf(state.thread_index());
                                       if (f.copyBytes) {
                                         w.copyFrom.assign(f.copyBytes, 1);
                                         w.copyTo.assign(f.copyBytes, 2);
                                       }
                                       if (f.limit) w.loop.assign(kLoopBytes, 1);
                                       const Object& o = shared ? g_shared : w.own;
                                       for (auto _ : state) f.run(o, w);
                                     })
            ->Threads(n)
            ->UseRealTime();
      }
    }
  }
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The reporter keys by name without the thread suffix Google Benchmark adds.
  PrintTable(reporter.medians, reporter.cpuMedians, counts);
  for (auto& [thread, w] : g_spaces) {
    for (const std::u16string* name : {&w.pngFile, &w.jpegFile, &w.sharedFolderJpegFile})
      std::remove(std::string(name->begin(), name->end()).c_str());
    ::rmdir(w.folder.c_str());
  }
  benchmark::Shutdown();
  return failing == 0 ? 0 : 1;
}
