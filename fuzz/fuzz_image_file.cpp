// libFuzzer target for one decoder path: what GetImageFileInfo and then
// LoadImageFile (at 24 and 32 bits) do with a file's bytes once they are read,
// with the decoder forced to IU_FUZZ_KIND so that every input reaches it.
#include <sanitizer/asan_interface.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include <imageutility/imageutility.h>

#include "guarded_memory.h"
#include "store/codec/codec.h"
#include "store/file_methods_p.h"

extern "C" HRESULT IMAGEUTILITY_CALL DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);

namespace {

using iu::store::codec::FileKind;

constexpr FileKind kKind = FileKind::IU_FUZZ_KIND;
// Pictures up to a megapixel: enough for every code path, small enough
// that no input costs more than a moment or a few dozen megabytes.
constexpr std::uint64_t kPixelLimit = 1u << 20;

IImageUtility* g_utility = nullptr;

IImageUtility* MakeUtility() {
  IClassFactory* factory = nullptr;
  if (DllGetClassObject(CLSID_ImageUtilityObject, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK)
    return nullptr;
  IImageUtility* utility = nullptr;
  factory->CreateInstance(nullptr, IID_IImageUtility, reinterpret_cast<void**>(&utility));
  factory->Release();
  return utility;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  iu::store::codec::SetPixelLimitForTesting(kPixelLimit);
  g_utility = MakeUtility();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!g_utility) __builtin_trap();
  // The methods hand the decoders a view of the file that ends where the
  // file does (a mapping); here the bytes end at an inaccessible page, so a
  // read past the end faults at once instead of finding slack.
  iu::fuzz::GuardedMemory file(size);
  if (size) std::memcpy(file.data(), data, size);
  const std::uint8_t* view = file.data();

  BITMAPINFO header;
  std::memset(&header, 0, sizeof(header));
  if (iu::store::InfoFromFileImage(view, size, &header, kKind) != S_OK) return 0;
  for (const LONG bits : {24, 32}) {
    DibImage* image = iu::store::LoadFromFileImage(*g_utility, view, size, bits, header.bmiHeader, kKind);
    if (!image) continue;
    // The whole result must be addressable: a short buffer shows here. One
    // check of the shadow memory, not a loop over every byte, so that the
    // run's time goes to the decoders.
    if (__asan_region_is_poisoned(image->bits, image->info.bmiHeader.biSizeImage)) __builtin_trap();
    g_utility->DestroyImage(image);
  }
  return 0;
}
