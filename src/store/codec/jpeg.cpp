// JPEG through libjpeg-turbo, reading from and writing to memory.
//
// Decoding writes scan lines straight into the DIB section through the
// library's BGR/BGRA output (grey is spread to BGR); CMYK and YCCK files are
// converted here, inverted as Adobe writes them when the Adobe marker says so.
// A file whose scan data is cut short or damaged is refused rather than
// padded out with grey.
#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

#include <jerror.h>  // after jpeglib.h: its message list depends on jconfig.h

#include <csetjmp>
#include <cstdlib>
#include <new>

#include "store/codec/libraries.h"

namespace iu::store::codec {
namespace {

// Progressive files with absurd scan counts cost time without adding pixels.
constexpr int kMaxScans = 500;
// Memory the decoder may take beyond the output rows (whole-image
// coefficient buffers of progressive files).
constexpr long kMaxWorkingMemory = 1L << 30;

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// Callbacks: plain functions, since they may leave by longjmp.
void OnErrorExit(j_common_ptr c) {
  std::longjmp(reinterpret_cast<ErrorManager*>(c->err)->jump, 1);
}

// Warnings that mean scan data was lost or made up (the file ends early, a
// marker or a bad code cuts a scan short, the progression is inconsistent)
// fail the decoding: the library would go on with grey or stale coefficients.
// Warnings about metadata and stray bytes between markers do not.
bool LosesPixels(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
#if JPEG_LIB_VERSION >= 70 || defined(C_ARITH_CODING_SUPPORTED) || defined(D_ARITH_CODING_SUPPORTED)
    case JWRN_ARITH_BAD_CODE:
#endif
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_NOT_SEQUENTIAL:
      return true;
    default:
      return false;
  }
}

void OnEmitMessage(j_common_ptr c, int level) {
  if (level < 0 && LosesPixels(c->err->msg_code)) OnErrorExit(c);
}

void OnOutputMessage(j_common_ptr) {}

void OnProgress(j_common_ptr c) {
  if (c->is_decompressor && reinterpret_cast<j_decompress_ptr>(c)->input_scan_number > kMaxScans) OnErrorExit(c);
}

void QuietErrors(ErrorManager* err) {
  jpeg_std_error(&err->pub);
  err->pub.error_exit = OnErrorExit;
  err->pub.emit_message = OnEmitMessage;
  err->pub.output_message = OnOutputMessage;
}

struct Decompressor {
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  jpeg_progress_mgr progress{};

  Decompressor() {
    QuietErrors(&err);
    cinfo.err = &err.pub;
  }
  ~Decompressor() { jpeg_destroy_decompress(&cinfo); }  // harmless before creation
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
};

struct Compressor {
  jpeg_compress_struct cinfo{};
  ErrorManager err{};
  unsigned char* buffer = nullptr;  // malloc'd by the library's memory destination
  unsigned long size = 0;

  Compressor() {
    QuietErrors(&err);
    cinfo.err = &err.pub;
  }
  ~Compressor() {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
};

// --- setjmp regions: no object with a destructor lives in these frames ---

bool ReadHeader(jpeg_decompress_struct* cinfo, ErrorManager* err, jpeg_progress_mgr* progress, const std::uint8_t* data,
                std::size_t size) {
  if (setjmp(err->jump)) return false;
  jpeg_create_decompress(cinfo);
  progress->progress_monitor = OnProgress;
  cinfo->progress = progress;
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  return jpeg_read_header(cinfo, TRUE) == JPEG_HEADER_OK && cinfo->data_precision == 8;
}

// Converts a CMYK scan line to BGR(A).
void CmykToBgr(const JSAMPLE* cmyk, std::uint8_t* to, JDIMENSION width, int pixelBytes, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x) {
    const JSAMPLE* s = cmyk + x * 4;
    const int c = inverted ? s[0] : 255 - s[0], m = inverted ? s[1] : 255 - s[1];
    const int y = inverted ? s[2] : 255 - s[2], k = inverted ? s[3] : 255 - s[3];
    std::uint8_t* q = to + x * pixelBytes;
    q[0] = static_cast<std::uint8_t>((y * k + 127) / 255);
    q[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
    q[2] = static_cast<std::uint8_t>((c * k + 127) / 255);
    if (pixelBytes == 4) q[3] = 255;
  }
}

bool ReadPixels(jpeg_decompress_struct* cinfo, ErrorManager* err, JSAMPROW* rows, JSAMPROW cmykScratch,
                int pixelBytes) {
  if (setjmp(err->jump)) return false;
  jpeg_start_decompress(cinfo);
  // The rows were made for the picture's full size at these many bytes a pixel.
  const int expected = cmykScratch ? 4 : pixelBytes;
  if (cinfo->output_components != expected || cinfo->output_width != cinfo->image_width ||
      cinfo->output_height != cinfo->image_height)
    return false;
  while (cinfo->output_scanline < cinfo->output_height) {
    const JDIMENSION y = cinfo->output_scanline;
    if (cmykScratch) {
      if (jpeg_read_scanlines(cinfo, &cmykScratch, 1) != 1) return false;
      CmykToBgr(cmykScratch, rows[y], cinfo->output_width, pixelBytes, cinfo->saw_Adobe_marker != 0);
    } else if (jpeg_read_scanlines(cinfo, rows + y, cinfo->output_height - y) == 0) {
      return false;
    }
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

bool Compress(Compressor* c, const Picture* p, const EncodeSettings* s) {
  if (setjmp(c->err.jump)) return false;
  jpeg_create_compress(&c->cinfo);
  jpeg_mem_dest(&c->cinfo, &c->buffer, &c->size);
  c->cinfo.image_width = static_cast<JDIMENSION>(p->width);
  c->cinfo.image_height = static_cast<JDIMENSION>(p->rows);
  c->cinfo.input_components = p->bitCount / 8;
  c->cinfo.in_color_space = p->bitCount == 32 ? JCS_EXT_BGRX : JCS_EXT_BGR;
  jpeg_set_defaults(&c->cinfo);  // YCbCr 4:2:0, Huffman tables not optimised
  jpeg_set_quality(&c->cinfo, s->quality, TRUE);
  if (s->fullChroma) c->cinfo.comp_info[0].h_samp_factor = c->cinfo.comp_info[0].v_samp_factor = 1;
  if (s->progressive) jpeg_simple_progression(&c->cinfo);
  // Without a stated resolution the defaults stand: density unit 0, aspect 1:1.
  if (StatesResolution(*p)) {
    const double x = p->xPelsPerMeter * kMetresPerInch + 0.5, y = p->yPelsPerMeter * kMetresPerInch + 0.5;
    c->cinfo.density_unit = 1;  // dots per inch
    c->cinfo.X_density = static_cast<UINT16>(x < 1 ? 1 : (x > 65535 ? 65535 : x));
    c->cinfo.Y_density = static_cast<UINT16>(y < 1 ? 1 : (y > 65535 ? 65535 : y));
  }
  jpeg_start_compress(&c->cinfo, TRUE);
  while (c->cinfo.next_scanline < c->cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(p->top + static_cast<std::ptrdiff_t>(c->cinfo.next_scanline) * p->step);
    jpeg_write_scanlines(&c->cinfo, &row, 1);
  }
  jpeg_finish_compress(&c->cinfo);
  return true;
}

double DpiOf(const jpeg_decompress_struct& cinfo, bool vertical) {
  const double density = vertical ? cinfo.Y_density : cinfo.X_density;
  if (cinfo.density_unit == 1) return density;
  if (cinfo.density_unit == 2) return density * 2.54;
  return 0;
}

}  // namespace

bool JpegDescribe(const std::uint8_t* data, std::size_t size, FileInfo* info) {
  Decompressor d;
  if (!ReadHeader(&d.cinfo, &d.err, &d.progress, data, size)) return false;
  info->width = static_cast<LONG>(d.cinfo.image_width);
  info->height = static_cast<LONG>(d.cinfo.image_height);
  info->bitsPerPixel = d.cinfo.num_components * 8;
  info->dpiX = RecordDpi(DpiOf(d.cinfo, false));
  info->dpiY = RecordDpi(DpiOf(d.cinfo, true));
  return true;
}

bool JpegDecode(const std::uint8_t* data, std::size_t size, DibTarget* target) {
  Decompressor d;
  if (!ReadHeader(&d.cinfo, &d.err, &d.progress, data, size)) return false;
  const int pixelBytes = target->BitCount() / 8;
  const J_COLOR_SPACE space = d.cinfo.jpeg_color_space;
  const bool cmyk = space == JCS_CMYK || space == JCS_YCCK;
  if (cmyk)
    d.cinfo.out_color_space = JCS_CMYK;
  else if (space == JCS_GRAYSCALE || space == JCS_YCbCr || space == JCS_RGB)
    d.cinfo.out_color_space = pixelBytes == 4 ? JCS_EXT_BGRA : JCS_EXT_BGR;
  else
    return false;
  d.cinfo.mem->max_memory_to_use = kMaxWorkingMemory;
  const JDIMENSION width = d.cinfo.image_width, height = d.cinfo.image_height;
  if (!target->Allocate(static_cast<LONG>(width), static_cast<LONG>(height), DpiOf(d.cinfo, false),
                        DpiOf(d.cinfo, true)))
    return false;
  auto* rows = new (std::nothrow) JSAMPROW[height];
  JSAMPLE* scratch = cmyk ? new (std::nothrow) JSAMPLE[std::size_t{width} * 4] : nullptr;
  bool ok = rows && (!cmyk || scratch);
  if (ok) {
    for (JDIMENSION y = 0; y < height; ++y) rows[y] = target->Row(static_cast<LONG>(y));
    ok = ReadPixels(&d.cinfo, &d.err, rows, scratch, pixelBytes);
  }
  delete[] rows;
  delete[] scratch;
  return ok;
}

bool JpegEncode(const Picture& picture, const EncodeSettings& settings, EncodedBlock* out) {
  Compressor c;
  if (!Compress(&c, &picture, &settings) || !c.buffer) return false;
  out->Adopt(c.buffer, c.size, c.buffer, [](void* p) { std::free(p); });
  c.buffer = nullptr;
  return true;
}

}  // namespace iu::store::codec
