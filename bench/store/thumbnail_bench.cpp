// A 256-pixel thumbnail of a 6000 x 4000 JPEG, three ways on the same file in
// one run: the full decode then CreateScaledImage (bilinear), the
// shrink-on-load decode (IImageFiles, smallest DCT scale at least 256 x 171)
// then CreateScaledImage, and vipsthumbnail run as a whole process with one
// thread (VIPS_CONCURRENCY=1). Each way ends by writing the thumbnail as a
// JPEG, as vipsthumbnail does. After the runs a table gives the medians and
// their ratios.
//
//   thumbnail_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <imageutility/imageutility.h>

#include "support/median_reporter.h"

// Times thumbnail making on one generated JPEG and prints a comparison table. A single Setup,
// built on first use and reached through S(), owns the component's interfaces, the temporary
// folder and the photo that the benchmarks read. Two benchmarks call Setup::Thumbnail in-process
// with different minimum sizes, and the third starts a shell command on the same photo. main runs
// them through a reporter that collects medians by function name, then hands that map to
// PrintTable, so the table has to come after the run.
extern "C" HRESULT IMAGEUTILITY_CALL DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);

namespace {

namespace fs = std::filesystem;

constexpr LONG kWidth = 6000, kHeight = 4000;
// Multiplies before dividing: 256 * 4000 / 6000 is 1024000 / 6000, cut to 170, whereas 4000 / 6000
// first would give 0.
constexpr LONG kThumbWidth = 256, kThumbHeight = kThumbWidth * kHeight / kWidth;  // 170, as vipsthumbnail
constexpr LONG kBilinear = 1;

struct Setup {
  IImageUtility* utility = nullptr;
  IImageFiles* files = nullptr;
  fs::path folder, photo, thumb;
  std::u16string photoW, thumbW;
  bool vips = false;

  Setup() {
    IClassFactory* factory = nullptr;
    if (DllGetClassObject(CLSID_ImageUtilityObject, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK)
      std::abort();
    factory->CreateInstance(nullptr, IID_IImageUtility, reinterpret_cast<void**>(&utility));
    factory->Release();
    // CreateInstance's result is not looked at; utility starts null, so a failed creation is
    // caught here.
    if (!utility || utility->QueryInterface(IID_IImageFiles, reinterpret_cast<void**>(&files)) != S_OK) std::abort();
    folder = fs::temp_directory_path() / ("iu_thumbnail_bench_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    photo = folder / "photo.jpg";
    thumb = folder / "thumb.jpg";
    // The UTF-16 paths are members so that the pointers passed to the component stay valid; photoW
    // must be set before MakePhoto, which saves to it.
    photoW = photo.u16string();
    thumbW = thumb.u16string();
    MakePhoto();
    vips = std::system("vipsthumbnail --vips-version >/dev/null 2>&1") == 0;
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~Setup() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  // A photo-like picture: smooth colour fields with fine texture, quality 90, 4:2:0.
  void MakePhoto() {
    DibImage* image = utility->CreateImage(kWidth, -kHeight, 24);
    if (!image) std::abort();
    auto* base = static_cast<std::uint8_t*>(image->bits);
    std::uint32_t noise = 12345;
    for (LONG y = 0; y < kHeight; ++y) {
      std::uint8_t* row = base + static_cast<std::size_t>(y) * image->stride;
      for (LONG x = 0; x < kWidth; ++x) {
        noise = noise * 1664525u + 1013904223u;
        // The top four bits give 0 to 15, so n runs from -8 to 7. The fixed seed makes the same
        // picture on each run.
        const int n = static_cast<int>(noise >> 28) - 8;
        // The mask wraps instead of clamping: at x = 0 with n = -8 the byte is 248.
        row[x * 3] = static_cast<std::uint8_t>((x * 255 / kWidth + n) & 0xFF);
        row[x * 3 + 1] = static_cast<std::uint8_t>((y * 255 / kHeight + n) & 0xFF);
        row[x * 3 + 2] = static_cast<std::uint8_t>(((x + y) * 128 / kHeight + n) & 0xFF);
      }
    }
    ImageSaveOptions o{};
    o.cbSize = sizeof(o);
    o.format = IU_IMAGE_FORMAT_JPEG;
    o.quality = 90;
    o.compression = -1;
    if (files->SaveFileImage(reinterpret_cast<const WCHAR*>(photoW.c_str()), image, &o) != S_OK) std::abort();
    utility->DestroyImage(image);
  }

  // Does one whole load, scale and save; a failed step aborts, so it can't pass as a fast run.
  // Both images are destroyed here, which keeps memory level over many iterations.
  void Thumbnail(LONG minWidth, LONG minHeight) {
    ImageLoadOptions o{sizeof(ImageLoadOptions), 32, 0, 0, minWidth, minHeight};
    DibImage* full = nullptr;
    if (files->LoadFileImage(reinterpret_cast<const WCHAR*>(photoW.c_str()), &o, &full, nullptr) != S_OK) std::abort();
    DibImage* small = utility->CreateScaledImage(full, kThumbWidth, kThumbHeight, kBilinear, 0);
    ImageSaveOptions s{};
    s.cbSize = sizeof(s);
    s.format = IU_IMAGE_FORMAT_JPEG;
    s.compression = -1;
    if (!small || files->SaveFileImage(reinterpret_cast<const WCHAR*>(thumbW.c_str()), small, &s) != S_OK) std::abort();
    utility->DestroyImage(small);
    utility->DestroyImage(full);
  }
};

Setup& S() {
  static Setup setup;
  return setup;
}

void BM_FullLoadThenScale(benchmark::State& state) {
  for (auto _ : state) S().Thumbnail(0, 0);
}

void BM_ShrinkOnLoadThenScale(benchmark::State& state) {
  // The minimum is the thumbnail's own size, so the final scale never enlarges. At one eighth, for
  // example, the photo is 750 x 500, which still meets it.
  for (auto _ : state) S().Thumbnail(kThumbWidth, kThumbHeight);
}

void BM_Vipsthumbnail(benchmark::State& state) {
  Setup& s = S();
  if (!s.vips) {
    state.SkipWithError("vipsthumbnail not found (Debian libvips-tools)");
    return;
  }
  // Built before the loop, so only the process run is timed.
  const std::string command = "VIPS_CONCURRENCY=1 vipsthumbnail '" + s.photo.string() + "' --size " +
                              std::to_string(kThumbWidth) + " -o '" + (s.folder / "vips.jpg").string() + "'";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("vipsthumbnail failed");
}

BENCHMARK(BM_FullLoadThenScale)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShrinkOnLoadThenScale)->Unit(benchmark::kMillisecond)->UseRealTime();
// Real time matters here because the work happens in a child process. The table's heading relies
// on the millisecond unit.
BENCHMARK(BM_Vipsthumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrintTable(const std::map<std::string, double>& medians) {
  const auto find = [&](const char* name) {
    const auto it = medians.find(name);
    // A benchmark that was filtered out has no entry and reads as 0, which the checks below use to
    // drop its ratios and avoid dividing by zero.
    return it == medians.end() ? 0.0 : it->second;
  };
  const double full = find("BM_FullLoadThenScale"), shrink = find("BM_ShrinkOnLoadThenScale"),
               vips = find("BM_Vipsthumbnail");
  std::printf("\nmedians in milliseconds, a %ld x %ld thumbnail of one %ld x %ld JPEG\n",
              static_cast<long>(kThumbWidth), static_cast<long>(kThumbHeight), static_cast<long>(kWidth),
              static_cast<long>(kHeight));
  std::printf("full load + scale     %9.2f\n", full);
  std::printf("shrink-on-load + scale %8.2f\n", shrink);
  if (vips > 0) std::printf("vipsthumbnail (1 thread, whole process) %8.2f\n", vips);
  if (full > 0 && shrink > 0) std::printf("full / shrink-on-load           %6.2f\n", full / shrink);
  if (vips > 0 && shrink > 0) std::printf("vipsthumbnail / shrink-on-load  %6.2f\n", vips / shrink);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize takes out the flags it knows; anything left over ends the program before a
  // benchmark runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  iu::bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintTable(reporter.medians);
  benchmark::Shutdown();
  return 0;
}
