// libFuzzer target for every save path: SaveImageFile and SaveAlphaMaskFile
// through the interface, with records whose headers take every shape (bit
// counts, extents near the limits, either orientation, compression, colour
// counts) over pixels fenced by inaccessible pages, and the encoders called
// directly with pictures of any row step and palette. A save of a record the
// methods cannot take must fail and leave no file; a save that succeeds must
// read back: exactly for the lossless formats, at its size for the others.
#include <dirent.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <imageutility/imageutility.h>

#include "guarded_memory.h"
#include "store/codec/codec.h"

extern "C" HRESULT IMAGEUTILITY_CALL DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);

namespace {

using iu::fuzz::GuardedMemory;
namespace codec = iu::store::codec;

// Records up to this many pixel bytes are saved; larger valid ones are not
// made (the fuzz run would spend its time encoding).
constexpr std::int64_t kMaxPixelBytes = 1 << 20;

IImageUtility* g_utility = nullptr;
std::string g_folder;

IImageUtility* MakeUtility() {
  IClassFactory* factory = nullptr;
  if (DllGetClassObject(CLSID_ImageUtilityObject, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK)
    return nullptr;
  IImageUtility* utility = nullptr;
  factory->CreateInstance(nullptr, IID_IImageUtility, reinterpret_cast<void**>(&utility));
  factory->Release();
  return utility;
}

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

std::u16string Wide(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}
const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

// The number of entries in the target's folder (temporary files included).
int FolderEntries() {
  DIR* dir = ::opendir(g_folder.c_str());
  Check(dir != nullptr);
  int count = 0;
  while (const dirent* e = ::readdir(dir))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++count;
  ::closedir(dir);
  return count;
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::uint8_t chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof(chunk), f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
  }
  return bytes;
}

// An extent: mostly small, sometimes an edge value.
LONG Extent(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return in.ConsumeIntegralInRange<LONG>(1, 40);
  static constexpr LONG kEdges[] = {0, 1, 2, 3, 4, 5, 7, 255, 4096, 65536, 0x40000000, INT_MAX, INT_MIN, -1};
  return in.PickValueInArray(kEdges);
}

// Fills `bytes` from the input, then with a generator seeded by it.
void FillBytes(FuzzedDataProvider& in, std::uint8_t* bytes, std::size_t count) {
  std::uint32_t seed = in.ConsumeIntegral<std::uint32_t>();
  const std::size_t given = in.ConsumeData(bytes, in.ConsumeIntegralInRange<std::size_t>(0, count));
  for (std::size_t i = given; i < count; ++i) {
    seed = seed * 1664525u + 1013904223u;
    bytes[i] = static_cast<std::uint8_t>(seed >> 24);
  }
}

std::int64_t DibStride(std::int64_t width, int bits) {
  return ((width * bits + 31) / 32) * 4;
}

// Picture pixel (x, y from the top) of a 24/32-bit DIB as BGRA (alpha 255 at 24 bits).
std::uint32_t PixelAt(const BITMAPINFOHEADER& h, const std::uint8_t* bits, std::int64_t x, std::int64_t y) {
  const std::int64_t rows = h.biHeight < 0 ? -std::int64_t{h.biHeight} : h.biHeight;
  const std::int64_t row = h.biHeight < 0 ? y : rows - 1 - y;
  const std::uint8_t* p = bits + row * DibStride(h.biWidth, h.biBitCount) + x * (h.biBitCount / 8);
  const std::uint32_t alpha = h.biBitCount == 32 ? p[3] : 255;
  return p[0] | (p[1] << 8) | (p[2] << 16) | (alpha << 24);
}

// Checks a loaded file against the saved record: its size and, for a
// lossless format, every pixel (colour only where alpha is not 0, since
// encoders may drop the colour of clear pixels; alpha only at 32 bits).
void CheckLoaded(const DibImage& record, const std::u16string& path, bool lossless) {
  const BITMAPINFOHEADER& h = record.info.bmiHeader;
  DibImage* loaded = g_utility->LoadImageFile(W(path), 32);
  Check(loaded != nullptr);
  const BITMAPINFOHEADER& l = loaded->info.bmiHeader;
  const std::int64_t rows = h.biHeight < 0 ? -std::int64_t{h.biHeight} : h.biHeight;
  Check(l.biWidth == h.biWidth && l.biHeight == rows && l.biBitCount == 32);
  if (lossless) {
    const auto* from = static_cast<const std::uint8_t*>(record.bits);
    const auto* to = static_cast<const std::uint8_t*>(loaded->bits);
    for (std::int64_t y = 0; y < rows; ++y) {
      for (std::int64_t x = 0; x < h.biWidth; ++x) {
        const std::uint32_t a = PixelAt(h, from, x, y), b = PixelAt(l, to, x, y);
        if (h.biBitCount == 32) Check((a >> 24) == (b >> 24));
        if ((a >> 24) != 0 || h.biBitCount == 24) Check((a & 0xFFFFFF) == (b & 0xFFFFFF));
      }
    }
  }
  g_utility->DestroyImage(loaded);
}

// The alpha mask files: an 8-bit grey BMP of the picture's alpha, or the
// raw file (width, rows, then memory rows last first, one byte a pixel).
void CheckMask(const DibImage& record, const std::u16string& path, LONG format) {
  const BITMAPINFOHEADER& h = record.info.bmiHeader;
  const auto* bits = static_cast<const std::uint8_t*>(record.bits);
  const std::int64_t width = h.biWidth, rows = h.biHeight < 0 ? -std::int64_t{h.biHeight} : h.biHeight;
  auto alphaAt = [&](std::int64_t x, std::int64_t y) { return h.biBitCount == 32 ? PixelAt(h, bits, x, y) >> 24 : 0; };
  if (format == IU_MASK_FORMAT_BMP) {
    DibImage* loaded = g_utility->LoadImageFile(W(path), 32);
    Check(loaded != nullptr);
    const BITMAPINFOHEADER& l = loaded->info.bmiHeader;
    Check(l.biWidth == width && l.biHeight == rows);
    const auto* to = static_cast<const std::uint8_t*>(loaded->bits);
    for (std::int64_t y = 0; y < rows; ++y)
      for (std::int64_t x = 0; x < width; ++x) Check((PixelAt(l, to, x, y) & 0xFF) == alphaAt(x, y));
    g_utility->DestroyImage(loaded);
    return;
  }
  const std::vector<std::uint8_t> file = ReadFile(std::string(path.begin(), path.end()));
  Check(file.size() == 8 + static_cast<std::size_t>(width * rows));
  auto le32 = [&](std::size_t at) {
    return file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) | (std::uint32_t{file[at + 3]} << 24);
  };
  Check(le32(0) == static_cast<std::uint32_t>(width) && le32(4) == static_cast<std::uint32_t>(rows));
  for (std::int64_t k = 0; k < rows; ++k) {
    // Memory row rows - 1 - k is picture row k of a bottom-up image.
    const std::int64_t y = h.biHeight < 0 ? rows - 1 - k : k;
    for (std::int64_t x = 0; x < width; ++x) Check(file[8 + k * width + x] == alphaAt(x, y));
  }
}

// SaveImageFile or SaveAlphaMaskFile on a host-made record.
void SaveRecord(FuzzedDataProvider& in, bool mask) {
  BITMAPINFOHEADER h{};
  static constexpr WORD kBits[] = {24, 32, 24, 32, 8, 0, 1, 4, 16, 48, 64, 0xFFFF};
  h.biSize = in.ConsumeBool() ? 40 : in.ConsumeIntegral<DWORD>();
  h.biWidth = Extent(in);
  const LONG height = Extent(in);
  h.biHeight = in.ConsumeBool() && height != INT_MIN ? -height : height;
  h.biPlanes = in.ConsumeBool() ? 1 : in.ConsumeIntegral<WORD>();
  h.biBitCount = in.PickValueInArray(kBits);
  h.biCompression = in.ConsumeBool() ? 0 : in.ConsumeIntegral<DWORD>();
  h.biSizeImage = in.ConsumeIntegral<DWORD>();
  h.biXPelsPerMeter = in.ConsumeIntegral<LONG>();
  h.biYPelsPerMeter = in.ConsumeIntegral<LONG>();
  h.biClrUsed = in.ConsumeBool() ? 0 : in.ConsumeIntegral<DWORD>();
  h.biClrImportant = in.ConsumeIntegral<DWORD>();

  // The pixels a host would hold for this header by the DIB row rule; the
  // methods may touch nothing else. A header beyond what a DIB may hold
  // (2^31 - 1 bytes) gets no pixels at all: it must be refused unread.
  const std::int64_t width = h.biWidth, rows = h.biHeight < 0 ? -std::int64_t{h.biHeight} : h.biHeight;
  const bool shaped = width > 0 && rows > 0 && h.biBitCount > 0 && h.biBitCount <= 64;
  const std::int64_t stride = shaped ? DibStride(width, h.biBitCount) : 0;
  const bool beyond = shaped && (stride > INT_MAX || rows > INT_MAX / stride);
  const std::int64_t bytes = shaped && !beyond ? stride * rows : 0;
  if (bytes > kMaxPixelBytes) return;
  const bool depth = h.biBitCount == 24 || h.biBitCount == 32;
  // Masks read the pixels whatever the compression field says, as the pixel
  // methods do; the encoders take plain DIBs only.
  const bool saveable = shaped && !beyond && depth && (mask || h.biCompression == 0);
  GuardedMemory pixels(static_cast<std::size_t>(bytes));
  FillBytes(in, pixels.data(), pixels.size());

  // The record is exactly a record: nothing past it may be read.
  auto* record = new DibImage{};
  record->info.bmiHeader = h;
  record->info.bmiColors[0] = RGBQUAD{0x11, 0x22, 0x33, 0x44};
  record->bits = in.ConsumeIntegralInRange(0, 15) == 0 ? nullptr : pixels.data();
  record->stride = in.ConsumeIntegral<DWORD>();

  // Every selector, the lossless ones twice, and refused values.
  static constexpr LONG kFormats[] = {IU_FILE_FORMAT_BMP,
                                      IU_FILE_FORMAT_JPEG,
                                      IU_FILE_FORMAT_PNG,
                                      IU_FILE_FORMAT_TIFF,
                                      IU_FILE_FORMAT_WEBP,
                                      IU_FILE_FORMAT_JPEG_PROGRESSIVE,
                                      IU_FILE_FORMAT_BMP,
                                      IU_FILE_FORMAT_PNG,
                                      IU_FILE_FORMAT_TIFF,
                                      -1,
                                      6,
                                      INT_MIN,
                                      INT_MAX};
  static constexpr LONG kMaskFormats[] = {
      IU_MASK_FORMAT_BMP, IU_MASK_FORMAT_RAW, IU_MASK_FORMAT_BMP, IU_MASK_FORMAT_RAW, 1, 2, -1, 4, INT_MAX};
  const LONG format = mask ? in.PickValueInArray(kMaskFormats) : in.PickValueInArray(kFormats);
  const LONG quality = in.ConsumeIntegral<LONG>();
  const std::u16string path = Wide(g_folder + "/saved");

  const HRESULT result = mask ? g_utility->SaveAlphaMaskFile(W(path), record, format, quality)
                              : g_utility->SaveImageFile(W(path), record, format, quality);
  const bool known = mask ? (format == IU_MASK_FORMAT_BMP || format == IU_MASK_FORMAT_RAW)
                          : (format >= IU_FILE_FORMAT_BMP && format <= IU_FILE_FORMAT_JPEG_PROGRESSIVE);
  if ((!saveable || !known || !record->bits) && result == S_OK) {
    std::fprintf(stderr, "saved a record it cannot take: %s, format %ld, %ld x %ld, %u bits, compression %u\n",
                 mask ? "mask" : "image", static_cast<long>(format), static_cast<long>(h.biWidth),
                 static_cast<long>(h.biHeight), h.biBitCount, static_cast<unsigned>(h.biCompression));
    __builtin_trap();
  }
  if (result == S_OK) {
    Check(FolderEntries() == 1);
    if (mask)
      CheckMask(*record, path, format);
    else
      CheckLoaded(*record, path,
                  format == IU_FILE_FORMAT_BMP || format == IU_FILE_FORMAT_PNG || format == IU_FILE_FORMAT_TIFF);
    ::unlink(std::string(g_folder + "/saved").c_str());
  }
  // Nothing is left behind by a failed save, temporary files included.
  Check(FolderEntries() == 0);
  delete record;
}

// The encoders called directly, with pictures of any row step (up or down,
// rows spaced apart) and palette pictures with any number of colours; what
// a lossless encoder writes must decode to the same picture.
void EncodePicture(FuzzedDataProvider& in) {
  codec::Picture p;
  static constexpr int kBits[] = {8, 24, 32};
  p.bitCount = in.PickValueInArray(kBits);
  p.width = in.ConsumeIntegralInRange<LONG>(1, 40);
  p.rows = in.ConsumeIntegralInRange<LONG>(1, 40);
  const std::size_t rowBytes = static_cast<std::size_t>(p.width) * (p.bitCount / 8);
  const std::size_t gap = in.ConsumeIntegralInRange<std::size_t>(0, 9);
  const std::size_t pitch = rowBytes + gap;
  GuardedMemory pixels(pitch * static_cast<std::size_t>(p.rows));
  FillBytes(in, pixels.data(), pixels.size());
  const bool down = in.ConsumeBool();
  p.top = down ? pixels.data() : pixels.data() + pitch * static_cast<std::size_t>(p.rows - 1);
  p.step = down ? static_cast<std::ptrdiff_t>(pitch) : -static_cast<std::ptrdiff_t>(pitch);
  p.colorCount = p.bitCount == 8 ? in.ConsumeIntegralInRange(1, 256) : 0;
  GuardedMemory colors(static_cast<std::size_t>(p.colorCount) * sizeof(RGBQUAD));
  FillBytes(in, colors.data(), colors.size());
  p.colors = p.bitCount == 8 ? reinterpret_cast<const RGBQUAD*>(colors.data()) : nullptr;
  p.xPelsPerMeter = in.ConsumeIntegral<LONG>();
  p.yPelsPerMeter = in.ConsumeIntegral<LONG>();

  static constexpr int kCodes[] = {codec::kFormatBmp,
                                   codec::kFormatJpeg,
                                   codec::kFormatPng,
                                   codec::kFormatTiffLzw,
                                   codec::kFormatWebp,
                                   codec::kFormatJpegProgressive,
                                   0,
                                   -1};
  const int code = in.PickValueInArray(kCodes);
  static constexpr int kDepths[] = {24, 32, 8, 0, 16};
  const int depth = in.PickValueInArray(kDepths);
  const int factor = in.ConsumeIntegral<int>();
  codec::EncodedBlock block;
  if (!codec::EncodeImage(p, code, depth, factor, &block)) return;
  Check(block.data() != nullptr && block.size() > 0);

  const bool lossless = code == codec::kFormatBmp || code == codec::kFormatPng || code == codec::kFormatTiffLzw;
  codec::Bitmap decoded;
  Check(codec::DecodeFileImage(block.data(), block.size(), 32, &decoded));
  const BITMAPINFOHEADER& d = decoded.info().bmiHeader;
  Check(d.biWidth == p.width && d.biHeight == p.rows);
  if (!lossless) return;
  const auto* bits = static_cast<const std::uint8_t*>(decoded.bits());
  for (LONG y = 0; y < p.rows; ++y) {
    const std::uint8_t* row = p.top + y * p.step;
    for (LONG x = 0; x < p.width; ++x) {
      std::uint32_t want;
      if (p.bitCount == 8) {
        const int index = row[x];
        const RGBQUAD c = index < p.colorCount ? p.colors[index] : RGBQUAD{0, 0, 0, 0};
        want = c.rgbBlue | (c.rgbGreen << 8) | (c.rgbRed << 16) | 0xFF000000u;
      } else {
        const std::uint8_t* s = row + x * (p.bitCount / 8);
        const std::uint32_t alpha = p.bitCount == 32 && depth == 32 ? s[3] : 255;
        want = s[0] | (s[1] << 8) | (s[2] << 16) | (alpha << 24);
      }
      const std::uint32_t got = PixelAt(d, bits, x, y);
      Check((got >> 24) == (want >> 24));
      if ((want >> 24) != 0) Check((got & 0xFFFFFF) == (want & 0xFFFFFF));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_utility = MakeUtility();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!g_utility) __builtin_trap();
  // A folder of its own for each input, gone again after it (libFuzzer's
  // exit runs no clean-up).
  const char* temp = std::getenv("TMPDIR");
  const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (temp ? temp : "/tmp");
  std::string folder = std::string(base) + "/iu-fuzz-encode-XXXXXX";
  if (!::mkdtemp(folder.data())) __builtin_trap();
  g_folder = folder;
  FuzzedDataProvider in(data, size);
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
      SaveRecord(in, false);
      break;
    case 1:
      SaveRecord(in, true);
      break;
    default:
      EncodePicture(in);
      break;
  }
  if (::rmdir(g_folder.c_str()) != 0) __builtin_trap();
  return 0;
}
