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

// Each thread keeps one decompressor and one compressor for its calls:
// making them (the memory manager, the marker reader, the first pools) costs
// as much as describing a small file. Every use starts and ends in the
// library's start state (jpeg_abort_*), so an error that left by longjmp
// mid-decode leaves nothing behind for the next file but the permanent pool.
// The thread's owner destroys them when the thread ends. No call of this
// file re-enters another on the same thread, so one of each is enough.
//
// The decompressor keeps the quantisation and Huffman tables of a file in
// its permanent pool, and a later file that lacks a table would decode with
// them. Each use clears those pointers, so every file sees only its own
// tables (a missing quantisation table fails, as with a new decompressor);
// the tables it leaves behind stay allocated until the decompressor goes,
// so it is made anew after kUsesPerDecompressor uses.
constexpr int kUsesPerDecompressor = 16;

struct Decompressor {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  jpeg_progress_mgr progress;
  bool created = false;
  int uses = 0;

  ~Decompressor() { Destroy(); }
  void Destroy() {
    if (created) jpeg_destroy_decompress(&cinfo);
    created = false;
  }
};

// Receives the encoded bytes in a ByteBuffer, whose operations never throw
// and which owns the bytes on every path, errors included.
struct BufferDestination {
  jpeg_destination_mgr pub;
  ByteBuffer* buffer;
};

struct Compressor {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  BufferDestination destination;
  bool created = false;
  // The standard Huffman tables as jpeg_set_defaults first installed them.
  // It installs them only into empty slots, and optimised coding (every
  // progressive file) overwrites the slots with its own tables, so each
  // encode puts these back.
  JHUFF_TBL standardDc[2], standardAc[2];
  bool haveStandard = false;

  ~Compressor() {
    if (created) jpeg_destroy_compress(&cinfo);
  }
};

// --- setjmp regions: no object with a destructor lives in these frames ---

bool CreateDecompressor(Decompressor* d) {
  QuietErrors(&d->err);
  d->cinfo.err = &d->err.pub;
  if (setjmp(d->err.jump)) {
    jpeg_destroy_decompress(&d->cinfo);  // frees what the failed creation made
    return false;
  }
  jpeg_create_decompress(&d->cinfo);
  d->progress.progress_monitor = OnProgress;
  d->cinfo.progress = &d->progress;
  d->created = true;
  d->uses = 0;
  return true;
}

bool ReadHeader(jpeg_decompress_struct* cinfo, ErrorManager* err, const std::uint8_t* data, std::size_t size) {
  if (setjmp(err->jump)) return false;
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

bool ReadPixels(jpeg_decompress_struct* cinfo, ErrorManager* err, JSAMPROW* rows, JSAMPROW cmykScratch, int pixelBytes,
                JDIMENSION width, JDIMENSION height) {
  if (setjmp(err->jump)) return false;
  jpeg_start_decompress(cinfo);
  // The rows were made for the output size that ChooseScale found, at these
  // many bytes a pixel.
  const int expected = cmykScratch ? 4 : pixelBytes;
  if (cinfo->output_components != expected || cinfo->output_width != width || cinfo->output_height != height)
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

// Picks the smallest DCT scale (1/8, 1/4, 1/2 or whole) whose output is at
// least the hint on both axes, and computes the output size.
bool ChooseScale(jpeg_decompress_struct* cinfo, ErrorManager* err, LONG minWidth, LONG minHeight) {
  if (setjmp(err->jump)) return false;
  cinfo->scale_num = 1;
  cinfo->scale_denom = 1;
  if (minWidth > 0 || minHeight > 0) {
    for (unsigned denom = 8; denom > 1; denom /= 2) {
      cinfo->scale_denom = denom;
      jpeg_calc_output_dimensions(cinfo);
      if (cinfo->output_width >= static_cast<JDIMENSION>(minWidth) &&
          cinfo->output_height >= static_cast<JDIMENSION>(minHeight))
        return true;
    }
    cinfo->scale_denom = 1;
  }
  jpeg_calc_output_dimensions(cinfo);
  return true;
}

void StartDestination(j_compress_ptr c) {
  auto* d = reinterpret_cast<BufferDestination*>(c->dest);
  // About a tenth of the raw picture holds most files at once; the
  // buffer doubles when it does not.
  const std::size_t guess = std::size_t{c->image_width} * c->image_height * c->input_components / 10;
  if (!d->buffer->Reserve(guess < 16384 ? 16384 : guess)) ERREXIT1(c, JERR_OUT_OF_MEMORY, 0);
  d->pub.next_output_byte = d->buffer->data;
  d->pub.free_in_buffer = d->buffer->capacity;
}

// Called with the whole buffer full.
boolean GrowDestination(j_compress_ptr c) {
  auto* d = reinterpret_cast<BufferDestination*>(c->dest);
  ByteBuffer* b = d->buffer;
  b->size = b->capacity;
  if (!b->Reserve(b->capacity + 1)) ERREXIT1(c, JERR_OUT_OF_MEMORY, 0);
  d->pub.next_output_byte = b->data + b->size;
  d->pub.free_in_buffer = b->capacity - b->size;
  return TRUE;
}

void EndDestination(j_compress_ptr c) {
  auto* d = reinterpret_cast<BufferDestination*>(c->dest);
  d->buffer->size = d->buffer->capacity - d->pub.free_in_buffer;
}

bool CreateCompressor(Compressor* c) {
  QuietErrors(&c->err);
  c->cinfo.err = &c->err.pub;
  if (setjmp(c->err.jump)) {
    jpeg_destroy_compress(&c->cinfo);
    return false;
  }
  jpeg_create_compress(&c->cinfo);
  c->destination.pub.init_destination = StartDestination;
  c->destination.pub.empty_output_buffer = GrowDestination;
  c->destination.pub.term_destination = EndDestination;
  c->cinfo.dest = &c->destination.pub;
  c->created = true;
  return true;
}

// Every setting comes from jpeg_set_defaults and the lines after it, so
// nothing of the compressor's previous file carries over.
bool Compress(Compressor* c, const Picture* p, const EncodeSettings* s) {
  if (setjmp(c->err.jump)) return false;
  c->cinfo.image_width = static_cast<JDIMENSION>(p->width);
  c->cinfo.image_height = static_cast<JDIMENSION>(p->rows);
  c->cinfo.input_components = p->bitCount / 8;
  c->cinfo.in_color_space = p->bitCount == 32 ? JCS_EXT_BGRX : JCS_EXT_BGR;
  jpeg_set_defaults(&c->cinfo);  // YCbCr 4:2:0, Huffman tables not optimised
  for (int i = 0; i < 2; ++i) {
    JHUFF_TBL*& dc = c->cinfo.dc_huff_tbl_ptrs[i];
    JHUFF_TBL*& ac = c->cinfo.ac_huff_tbl_ptrs[i];
    if (!dc || !ac) ERREXIT1(&c->cinfo, JERR_NO_HUFF_TABLE, i);
    if (c->haveStandard)
      *dc = c->standardDc[i], *ac = c->standardAc[i];
    else
      c->standardDc[i] = *dc, c->standardAc[i] = *ac;
  }
  c->haveStandard = true;
  // The library sets this from a scan script and jpeg_set_defaults leaves
  // it: a baseline file after a progressive one would come out progressive.
  c->cinfo.progressive_mode = FALSE;
  jpeg_set_quality(&c->cinfo, s->quality, TRUE);
  if (s->fullChroma) c->cinfo.comp_info[0].h_samp_factor = c->cinfo.comp_info[0].v_samp_factor = 1;
  if (s->halfChroma) c->cinfo.comp_info[0].h_samp_factor = 2, c->cinfo.comp_info[0].v_samp_factor = 1;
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

// The thread's decompressor for one file: ready at the start state with no
// tables, and returned to the start state (its image pools freed) after
// use, however the use ended.
class DecompressorUse {
 public:
  DecompressorUse() {
    thread_local Decompressor owner;
    if (owner.created && owner.uses >= kUsesPerDecompressor) owner.Destroy();
    if (!owner.created && !CreateDecompressor(&owner)) return;
    ++owner.uses;
    jpeg_decompress_struct& c = owner.cinfo;
    for (JQUANT_TBL*& table : c.quant_tbl_ptrs) table = nullptr;
    for (JHUFF_TBL*& table : c.dc_huff_tbl_ptrs) table = nullptr;
    for (JHUFF_TBL*& table : c.ac_huff_tbl_ptrs) table = nullptr;
    c.mem->max_memory_to_use = kMaxWorkingMemory;
    d_ = &owner;
  }
  ~DecompressorUse() {
    if (d_) jpeg_abort_decompress(&d_->cinfo);
  }
  DecompressorUse(const DecompressorUse&) = delete;
  DecompressorUse& operator=(const DecompressorUse&) = delete;

  explicit operator bool() const { return d_ != nullptr; }
  Decompressor* operator->() const { return d_; }

 private:
  Decompressor* d_ = nullptr;
};

}  // namespace

bool JpegDescribe(const std::uint8_t* data, std::size_t size, FileInfo* info) {
  DecompressorUse d;
  if (!d || !ReadHeader(&d->cinfo, &d->err, data, size)) return false;
  info->width = static_cast<LONG>(d->cinfo.image_width);
  info->height = static_cast<LONG>(d->cinfo.image_height);
  info->bitsPerPixel = d->cinfo.num_components * 8;
  info->dpiX = RecordDpi(DpiOf(d->cinfo, false));
  info->dpiY = RecordDpi(DpiOf(d->cinfo, true));
  return true;
}

bool JpegDecode(const std::uint8_t* data, std::size_t size, DibTarget* target) {
  DecompressorUse d;
  if (!d || !ReadHeader(&d->cinfo, &d->err, data, size)) return false;
  jpeg_decompress_struct& cinfo = d->cinfo;
  const int pixelBytes = target->BitCount() / 8;
  const J_COLOR_SPACE space = cinfo.jpeg_color_space;
  const bool cmyk = space == JCS_CMYK || space == JCS_YCCK;
  if (cmyk)
    cinfo.out_color_space = JCS_CMYK;
  else if (space == JCS_GRAYSCALE || space == JCS_YCbCr || space == JCS_RGB)
    cinfo.out_color_space = pixelBytes == 4 ? JCS_EXT_BGRA : JCS_EXT_BGR;  // BGRA: alpha 255
  else
    return false;
  if (!ChooseScale(&cinfo, &d->err, target->MinWidth(), target->MinHeight())) return false;
  const JDIMENSION width = cinfo.output_width, height = cinfo.output_height;
  if (!target->Allocate(static_cast<LONG>(width), static_cast<LONG>(height), DpiOf(cinfo, false), DpiOf(cinfo, true)))
    return false;
  auto* rows = new (std::nothrow) JSAMPROW[height];
  JSAMPLE* scratch = cmyk ? new (std::nothrow) JSAMPLE[std::size_t{width} * 4] : nullptr;
  bool ok = rows && (!cmyk || scratch);
  if (ok) {
    for (JDIMENSION y = 0; y < height; ++y) rows[y] = target->Row(static_cast<LONG>(y));
    ok = ReadPixels(&cinfo, &d->err, rows, scratch, pixelBytes, width, height);
  }
  delete[] rows;
  delete[] scratch;
  // Every pixel was written with alpha 255 (the CMYK conversion sets it too).
  if (ok && pixelBytes == 4) target->MarkOpaque();
  return ok;
}

bool JpegEncode(const Picture& picture, const EncodeSettings& settings, EncodedBlock* out) {
  thread_local Compressor c;
  if (!c.created && !CreateCompressor(&c)) return false;
  ByteBuffer buffer;
  c.destination.buffer = &buffer;
  const bool ok = Compress(&c, &picture, &settings);
  jpeg_abort_compress(&c.cinfo);  // the start state again, after an error too
  c.destination.buffer = nullptr;
  if (!ok || buffer.size == 0) return false;
  buffer.MoveTo(out);
  return true;
}

}  // namespace iu::store::codec
