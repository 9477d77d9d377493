// GIF through giflib, reading from memory. Images are decoded line by line
// onto a canvas of the logical screen's size (the image's own when the screen
// states none); the rest of the canvas is black with alpha 0. In the first
// image, pixels of the transparent index keep their palette colour with alpha
// 0 at 32 bits, as the imaging component on Windows decodes them, and stay
// black at 24 bits; in later images they leave the canvas as it was. Every GIF
// reports 8 bits per pixel, as the imaging component does.
#include <gif_lib.h>

#include <algorithm>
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
  int disposal = 0;  // 2: cleared after showing, 3: the canvas before it restored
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

  // Reads the records up to the next image's descriptor. False at the end of
  // the file (ended() then tells it from an error) or for a damaged image.
  bool NextFrame(Frame* f) {
    if (!gif_) return false;
    *f = Frame();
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
        // Graphic control: block[0] is the length, bits 2-4 of block[1] the
        // disposal, bit 0 flags block[4] as transparent.
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
          f->disposal = (block[1] >> 2) & 7;
          if (block[1] & 1) f->transparent = block[4];
        }
        while (block)
          if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR) return false;
        continue;
      }
      ended_ = type == TERMINATE_RECORD_TYPE;
      return false;  // end of file
    }
  }

  // Passes over the current image's data without decoding it.
  bool SkipImage() {
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif_, &codeSize, &block) == GIF_ERROR) return false;
    while (block)
      if (DGifGetCodeNext(gif_, &block) == GIF_ERROR) return false;
    return true;
  }

  bool ReadLine(GifPixelType* line, int width) { return DGifGetLine(gif_, line, width) != GIF_ERROR; }
  bool ended() const { return ended_; }

 private:
  MemoryReader memory_;
  GifFileType* gif_ = nullptr;
  bool ended_ = false;
};

// Decodes the current image over the canvas. Transparent pixels of the first
// image are its colour with alpha 0 (32 bits); those of later images leave
// the canvas as it was. Each index goes through a table of the BGRA bytes
// it writes (indices beyond the colour map give black).
bool DrawFrame(GifReader* reader, const Frame& f, bool first, DibTarget* target) {
  auto* line = new (std::nothrow) GifPixelType[static_cast<std::size_t>(f.width)];
  if (!line) return false;
  const int pixelBytes = target->BitCount() / 8;
  std::uint8_t table[256][4] = {};
  for (int i = 0; i < 256; ++i) {
    if (i < f.colors->ColorCount) {
      const GifColorType& c = f.colors->Colors[i];
      table[i][0] = c.Blue, table[i][1] = c.Green, table[i][2] = c.Red;
    }
    table[i][3] = i == f.transparent ? 0 : 255;
  }
  // The transparent index writes nothing, but in the first image at 32 bits.
  const bool skips = f.transparent >= 0 && (!first || pixelBytes == 3);
  // Columns past the canvas's right edge are cut off.
  const std::int64_t room = std::int64_t{f.canvasWidth} - f.left;
  const int columns = room <= 0 ? 0 : (room < f.width ? static_cast<int>(room) : f.width);
  // Interlaced images come in four passes: every 8th row from 0, every 8th
  // from 4, every 4th from 2, every 2nd from 1.
  static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  const int passes = f.interlaced ? 4 : 1;
  bool ok = true;
  for (int pass = 0; pass < passes && ok; ++pass) {
    const int start = f.interlaced ? kStart[pass] : 0, step = f.interlaced ? kStep[pass] : 1;
    for (int r = start; r < f.height && ok; r += step) {
      ok = reader->ReadLine(line, f.width);
      const std::int64_t y = std::int64_t{f.top} + r;
      if (!ok || y >= f.canvasHeight) continue;
      std::uint8_t* q = target->Row(static_cast<LONG>(y)) + static_cast<std::size_t>(f.left) * pixelBytes;
      if (skips) {
        for (int x = 0; x < columns; ++x, q += pixelBytes)
          if (line[x] != f.transparent) std::memcpy(q, table[line[x]], static_cast<std::size_t>(pixelBytes));
      } else if (pixelBytes == 4) {
        for (int x = 0; x < columns; ++x, q += 4) std::memcpy(q, table[line[x]], 4);
      } else {
        for (int x = 0; x < columns; ++x, q += 3) std::memcpy(q, table[line[x]], 3);
      }
    }
  }
  delete[] line;
  return ok;
}

// The part of the canvas an image covers, as byte ranges of rows.
struct CanvasRect {
  LONG top = 0, rows = 0;
  std::size_t offset = 0, bytes = 0;
};

CanvasRect RectOf(const Frame& f, const DibTarget& target) {
  CanvasRect r;
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{f.left} + f.width, target.Width());
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{f.top} + f.height, target.Rows());
  if (right <= f.left || bottom <= f.top) return r;
  const int pixelBytes = target.BitCount() / 8;
  r.top = f.top;
  r.rows = static_cast<LONG>(bottom - f.top);
  r.offset = static_cast<std::size_t>(f.left) * pixelBytes;
  r.bytes = static_cast<std::size_t>(right - f.left) * pixelBytes;
  return r;
}

}  // namespace

bool GifDescribe(const std::uint8_t* data, std::size_t size, FileInfo* info, int frame, bool details) {
  GifReader reader(data, size);
  Frame f, first;
  if (!reader.NextFrame(&first)) return false;
  int count = 1;
  // Later frames are counted (and checked) only when asked for.
  if (frame > 0 || details) {
    for (;;) {
      if (!reader.SkipImage()) return false;
      if (!reader.NextFrame(&f)) {
        if (!reader.ended()) return false;
        break;
      }
      ++count;
      if (!details && count > frame) break;
    }
  }
  if (frame >= count) return false;
  info->width = first.canvasWidth;
  info->height = first.canvasHeight;
  info->bitsPerPixel = 8;
  info->dpiX = info->dpiY = 96;
  info->frameCount = count;
  return true;
}

// Frame n is shown as a viewer shows it: frames 0 ... n drawn in turn over a
// transparent black canvas, each earlier one disposed of as it asks (kept,
// cleared to transparent black, or the canvas before it restored).
bool GifDecode(const std::uint8_t* data, std::size_t size, DibTarget* target) {
  GifReader reader(data, size);
  Frame f;
  if (!reader.NextFrame(&f) || !target->Allocate(f.canvasWidth, f.canvasHeight, 0, 0)) return false;
  const int wanted = target->Frame();
  // The canvas starts transparent black, unless the first image alone is
  // wanted and writes every pixel of it.
  const bool covers = f.left == 0 && f.top == 0 && f.width >= f.canvasWidth && f.height >= f.canvasHeight &&
                      (f.transparent < 0 || target->BitCount() == 32);
  if (wanted > 0 || !covers) target->Clear(0);
  // The canvas shows through transparent pixels and cleared frames.
  bool transparent = false;
  std::uint8_t* saved = nullptr;
  bool ok = true;
  for (int i = 0; ok; ++i) {
    const CanvasRect r = RectOf(f, *target);
    if (i < wanted && f.disposal == 3 && r.rows > 0) {
      delete[] saved;
      saved = new (std::nothrow) std::uint8_t[r.bytes * static_cast<std::size_t>(r.rows)];
      if (!saved) ok = false;
      for (LONG y = 0; ok && y < r.rows; ++y)
        std::memcpy(saved + r.bytes * y, target->Row(r.top + y) + r.offset, r.bytes);
    }
    transparent |= f.transparent >= 0;
    ok = ok && DrawFrame(&reader, f, i == 0, target);
    if (!ok || i == wanted) break;
    transparent |= f.disposal == 2;
    if (f.disposal == 2 || f.disposal == 3) {
      for (LONG y = 0; y < r.rows; ++y) {
        std::uint8_t* row = target->Row(r.top + y) + r.offset;
        if (f.disposal == 3)
          std::memcpy(row, saved + r.bytes * y, r.bytes);
        else
          std::memset(row, 0, r.bytes);
      }
    }
    const LONG canvasWidth = f.canvasWidth, canvasHeight = f.canvasHeight;
    ok = reader.NextFrame(&f) && f.canvasWidth == canvasWidth && f.canvasHeight == canvasHeight;
  }
  delete[] saved;
  if (ok && transparent) target->MarkTransparent();
  return ok;
}

}  // namespace iu::store::codec
