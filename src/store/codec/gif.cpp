// GIF through giflib, reading from memory. Only the first image is decoded,
// line by line, onto a canvas of the logical screen's size (the image's own
// when the screen states none); the rest of the canvas is black with alpha 0.
// Pixels of the transparent index keep their palette colour with alpha 0 at
// 32 bits, as the imaging component on Windows decodes them, and stay black
// at 24 bits. Every GIF reports 8 bits per pixel, as the imaging component
// does.
#include <gif_lib.h>

#include <cstring>
#include <new>

#include "store/codec/libraries.h"

namespace iu::store::codec {
namespace {

struct MemoryReader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int count) {
  auto* r = static_cast<MemoryReader*>(gif->UserData);
  if (count <= 0) return 0;
  const std::size_t left = r->size - r->position;
  const std::size_t n = static_cast<std::size_t>(count) < left ? static_cast<std::size_t>(count) : left;
  std::memcpy(out, r->data + r->position, n);
  r->position += n;
  return static_cast<int>(n);
}

// The most pixels an LZW stream of `bytes` bytes can produce: at most eight
// codes a byte (codes are at least one bit wide), the i-th code after a clear
// at most i pixels (each table entry is one longer than the last at most),
// and no code more than the 4096 pixels of a full table's longest entry.
std::uint64_t MostLzwPixels(std::uint64_t bytes) {
  const std::uint64_t codes = bytes * 8;
  return codes < 8192 ? codes * (codes + 1) / 2 : codes * 4096;
}

struct Frame {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  const ColorMapObject* colors = nullptr;
  int transparent = -1;
  LONG canvasWidth = 0, canvasHeight = 0;
};

class GifReader {
 public:
  GifReader(const std::uint8_t* data, std::size_t size) : memory_{data, size, 0} {
    int error = 0;
    gif_ = DGifOpen(&memory_, ReadFromMemory, &error);
  }
  ~GifReader() {
    int error = 0;
    if (gif_) DGifCloseFile(gif_, &error);
  }
  GifReader(const GifReader&) = delete;
  GifReader& operator=(const GifReader&) = delete;

  // Reads the records up to the first image's descriptor.
  bool FirstFrame(Frame* f) {
    if (!gif_) return false;
    for (;;) {
      GifRecordType type = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(gif_, &type) == GIF_ERROR) return false;
      if (type == IMAGE_DESC_RECORD_TYPE) {
        if (DGifGetImageDesc(gif_) == GIF_ERROR) return false;
        const GifImageDesc& d = gif_->Image;
        f->left = d.Left, f->top = d.Top, f->width = d.Width, f->height = d.Height;
        f->interlaced = d.Interlace;
        f->colors = d.ColorMap ? d.ColorMap : gif_->SColorMap;
        const bool screen = gif_->SWidth > 0 && gif_->SHeight > 0;
        f->canvasWidth = screen ? gif_->SWidth : d.Width;
        f->canvasHeight = screen ? gif_->SHeight : d.Height;
        // The image's own size bounds the work of decoding it, clipped or not,
        // and the data left in the file bounds the image: a frame that the
        // LZW data cannot fill is refused before anything is allocated.
        const std::uint64_t left = memory_.size - memory_.position;
        return f->colors && f->colors->Colors && SizeAllowed(f->width, f->height) &&
               SizeAllowed(f->canvasWidth, f->canvasHeight) &&
               std::uint64_t(f->width) * std::uint64_t(f->height) <= MostLzwPixels(left);
      }
      if (type == EXTENSION_RECORD_TYPE) {
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR) return false;
        // Graphic control: block[0] is the length, bit 0 of block[1] flags block[4] as transparent.
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 && (block[1] & 1)) f->transparent = block[4];
        while (block)
          if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR) return false;
        continue;
      }
      return false;  // end of file before any image
    }
  }

  bool ReadLine(GifPixelType* line, int width) { return DGifGetLine(gif_, line, width) != GIF_ERROR; }

 private:
  MemoryReader memory_;
  GifFileType* gif_ = nullptr;
};

}  // namespace

bool GifDescribe(const std::uint8_t* data, std::size_t size, FileInfo* info) {
  GifReader reader(data, size);
  Frame f;
  if (!reader.FirstFrame(&f)) return false;
  info->width = f.canvasWidth;
  info->height = f.canvasHeight;
  info->bitsPerPixel = 8;
  info->dpiX = info->dpiY = 96;
  return true;
}

bool GifDecode(const std::uint8_t* data, std::size_t size, DibTarget* target) {
  GifReader reader(data, size);
  Frame f;
  if (!reader.FirstFrame(&f) || !target->Allocate(f.canvasWidth, f.canvasHeight, 0, 0)) return false;
  target->Clear(0);
  if (f.transparent >= 0) target->MarkTransparent();
  auto* line = new (std::nothrow) GifPixelType[static_cast<std::size_t>(f.width)];
  if (!line) return false;
  const int pixelBytes = target->BitCount() / 8;
  // Interlaced images come in four passes: every 8th row from 0, every 8th
  // from 4, every 4th from 2, every 2nd from 1.
  static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  const int passes = f.interlaced ? 4 : 1;
  bool ok = true;
  for (int pass = 0; pass < passes && ok; ++pass) {
    const int start = f.interlaced ? kStart[pass] : 0, step = f.interlaced ? kStep[pass] : 1;
    for (int r = start; r < f.height && ok; r += step) {
      ok = reader.ReadLine(line, f.width);
      const std::int64_t y = std::int64_t{f.top} + r;
      if (!ok || y >= f.canvasHeight) continue;
      std::uint8_t* row = target->Row(static_cast<LONG>(y));
      for (int x = 0; x < f.width; ++x) {
        const std::int64_t cx = std::int64_t{f.left} + x;
        if (cx >= f.canvasWidth) break;
        const int index = line[x];
        if (index == f.transparent && pixelBytes == 3) continue;
        std::uint8_t* q = row + cx * pixelBytes;
        if (index < f.colors->ColorCount) {
          const GifColorType& c = f.colors->Colors[index];
          q[0] = c.Blue, q[1] = c.Green, q[2] = c.Red;
        } else {
          q[0] = q[1] = q[2] = 0;
        }
        if (pixelBytes == 4) q[3] = index == f.transparent ? 0 : 255;
      }
    }
  }
  delete[] line;
  return ok;
}

}  // namespace iu::store::codec
