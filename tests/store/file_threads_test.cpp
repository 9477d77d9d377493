// Eight threads loading and saving different files at once, good and bad
// ones mixed, get exactly what one thread gets alone: the codecs keep
// per-thread state (the JPEG decompressor and compressor), which must carry
// nothing from one file to the next, errors included, and (under
// ThreadSanitizer) share nothing unsynchronised.
#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "component.h"
#include "file_support.h"

namespace iu::test {
namespace {

constexpr int kThreads = 8;
// One round under wine, where the imaging component decodes (slowly) and no
// per-thread codec state of ours exists.
constexpr int kRounds = kWindows ? 1 : 3;

class FileThreads : public ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    ASSERT_EQ(utility->QueryInterface(IID_IImageFiles, reinterpret_cast<void**>(&files)), S_OK);
  }
  void TearDown() override {
    if (files) files->Release();
    ComponentTest::TearDown();
  }
  IImageFiles* files = nullptr;
};

// A load's outcome: the record's header and pixels, or nothing.
struct Loaded {
  bool ok = false;
  LONG width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  bool operator==(const Loaded&) const = default;
};

Loaded Load(IImageFiles* files, IImageUtility* utility, const Bytes& file, LONG bits) {
  const ImageLoadOptions options{sizeof(ImageLoadOptions), bits, 0, 0, 0, 0};
  DibImage* image = nullptr;
  Loaded out;
  if (files->LoadMemoryImage(file.data(), static_cast<ULONG>(file.size()), &options, &image, nullptr) != S_OK)
    return out;
  out.ok = true;
  out.width = image->info.bmiHeader.biWidth;
  out.height = image->info.bmiHeader.biHeight;
  out.pixels = RecordPixels(image);
  utility->DestroyImage(image);
  return out;
}

Bytes Save(IImageFiles* files, DibImage* image, LONG format, LONG quality, DWORD flags, LONG chroma) {
  ImageSaveOptions o{};
  o.cbSize = sizeof(o);
  o.format = format, o.quality = quality, o.flags = flags, o.chroma = chroma, o.compression = -1;
  void* data = nullptr;
  ULONG size = 0;
  if (files->SaveMemoryImage(image, &o, &data, &size) != S_OK) return {};
  Bytes bytes(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
  files->FreeMemory(data);
  return bytes;
}

TEST_F(FileThreads, ResultsMatchOneThreadAlone) {
  // Every test file and every must-fail file, and each good file cut in half.
  std::vector<Bytes> inputs;
  for (const char* folder : {"files", "corpus", "crashers"})
    for (const std::string& name : DataFolderNames(folder)) {
      if (name.ends_with(".rgba")) continue;
      Bytes bytes;
      ASSERT_TRUE(ReadAll(DataPath(std::string(folder) + "/" + name), &bytes)) << name;
      if (std::string(folder) != "crashers" && bytes.size() > 64)
        inputs.emplace_back(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
      inputs.push_back(std::move(bytes));
    }
  ASSERT_GT(inputs.size(), 40u);

  DibImage* images[] = {PatternImage(utility, 37, 19, 32), PatternImage(utility, 64, -9, 24)};
  struct SaveCase {
    LONG format, quality;
    DWORD flags;
    LONG chroma;
  };
  const SaveCase saves[] = {{IU_IMAGE_FORMAT_JPEG, 90, 0, 0},
                            {IU_IMAGE_FORMAT_JPEG, 30, IU_SAVE_PROGRESSIVE, IU_CHROMA_444},
                            {IU_IMAGE_FORMAT_JPEG, 75, 0, IU_CHROMA_422},
                            {IU_IMAGE_FORMAT_PNG, 0, 0, 0},
                            {IU_IMAGE_FORMAT_TIFF, 0, 0, 0},
                            {IU_IMAGE_FORMAT_WEBP, 50, 0, 0}};

  std::vector<Loaded> expectedLoads;
  for (const Bytes& input : inputs)
    for (const LONG bits : {24, 32}) expectedLoads.push_back(Load(files, utility, input, bits));
  std::vector<Bytes> expectedSaves;
  for (DibImage* image : images)
    for (const SaveCase& s : saves) expectedSaves.push_back(Save(files, image, s.format, s.quality, s.flags, s.chroma));

  // Each thread walks the work in its own order, loads and saves interleaved
  // (a stride prime to the amount of work visits every item once a round).
  std::atomic<int> mismatches{0};
  const std::size_t loads = expectedLoads.size(), work = loads + expectedSaves.size();
  std::size_t stride = 7;
  while (std::gcd(stride, work) != 1) ++stride;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round)
        for (std::size_t k = 0; k < work; ++k) {
          const std::size_t i =
              (k * stride + static_cast<std::size_t>(t) * 13 + static_cast<std::size_t>(round)) % work;
          if (i < loads) {
            if (!(Load(files, utility, inputs[i / 2], i % 2 ? 32 : 24) == expectedLoads[i])) ++mismatches;
          } else {
            const std::size_t j = i - loads;
            const SaveCase& s = saves[j % std::size(saves)];
            if (Save(files, images[j / std::size(saves)], s.format, s.quality, s.flags, s.chroma) != expectedSaves[j])
              ++mismatches;
          }
        }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
  for (DibImage* image : images) utility->DestroyImage(image);
}

}  // namespace
}  // namespace iu::test
