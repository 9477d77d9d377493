// libFuzzer target for IImageFiles' memory load with options: the first four
// bytes choose the options (bits, orientation, metadata, frame, shrink hint),
// the rest is the file image, whose decoder is sniffed as a host's would be.
#include <cstdint>
#include <cstring>

#include <imageutility/imageutility.h>

#include "store/codec/codec.h"

extern "C" HRESULT IMAGEUTILITY_CALL DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);

namespace {

// Pictures up to a megapixel, as in the decoder targets.
constexpr std::uint64_t kPixelLimit = 1u << 20;

IImageUtility* g_utility = nullptr;
IImageFiles* g_files = nullptr;

void MakeObject() {
  IClassFactory* factory = nullptr;
  if (DllGetClassObject(CLSID_ImageUtilityObject, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK)
    return;
  factory->CreateInstance(nullptr, IID_IImageUtility, reinterpret_cast<void**>(&g_utility));
  factory->Release();
  if (g_utility) g_utility->QueryInterface(IID_IImageFiles, reinterpret_cast<void**>(&g_files));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  iu::store::codec::SetPixelLimitForTesting(kPixelLimit);
  MakeObject();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!g_files) __builtin_trap();
  if (size < 4) return 0;
  ImageLoadOptions options{
      sizeof(ImageLoadOptions), (data[0] & 4) ? 24 : 32, data[1] & 3, data[0] & 3u, data[2], data[3]};
  const std::uint8_t* file = data + 4;
  const auto fileSize = static_cast<ULONG>(size - 4);
  ImageFileInfo info{};
  info.cbSize = sizeof(info);
  g_files->GetMemoryImageInfo(file, fileSize, options.frame, &info);
  ImageMetadata metadata{};
  metadata.cbSize = sizeof(metadata);
  DibImage* image = nullptr;
  if (g_files->LoadMemoryImage(file, fileSize, &options, &image, &metadata) != S_OK) return 0;
  // Touch every byte of the result and of the blocks so that short buffers show.
  unsigned sum = 0;
  const auto* p = static_cast<const std::uint8_t*>(image->bits);
  for (DWORD i = 0; i < image->info.bmiHeader.biSizeImage; ++i) sum += p[i];
  for (ULONG i = 0; i < metadata.iccSize; ++i) sum += metadata.icc[i];
  for (ULONG i = 0; i < metadata.exifSize; ++i) sum += metadata.exif[i];
  if (sum == 0xFFFFFFFFu) __builtin_trap();
  g_files->FreeMemory(metadata.icc);
  g_files->FreeMemory(metadata.exif);
  g_utility->DestroyImage(image);
  return 0;
}
