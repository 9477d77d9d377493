// WebP through libwebp, reading from and writing to memory. Still images
// only (animations are refused). Decoding writes straight into the DIB
// section, flipped into its bottom-up order, scaled down by the decoder when
// a shrink-on-load hint allows; encoding is lossy with the alpha plane
// compressed losslessly, or lossless; metadata chunks are added with libwebpmux.
#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cmath>

#include "store/codec/libraries.h"

namespace iu::store::codec {

namespace {

// Rewrites a simple file as an extended one holding the ICC and EXIF chunks.
bool Embed(const std::uint8_t* data, std::size_t size, const EncodeSettings& s, EncodedBlock* out) {
  const WebPData image{data, size};
  WebPMux* mux = WebPMuxCreate(&image, 0);
  if (!mux) return false;
  bool ok = true;
  if (s.iccSize) {
    const WebPData icc{s.icc, s.iccSize};
    ok = WebPMuxSetChunk(mux, "ICCP", &icc, 0) == WEBP_MUX_OK;
  }
  if (ok && s.exifSize) {
    const WebPData exif{s.exif, s.exifSize};
    ok = WebPMuxSetChunk(mux, "EXIF", &exif, 0) == WEBP_MUX_OK;
  }
  WebPData assembled;
  WebPDataInit(&assembled);
  ok = ok && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
  WebPMuxDelete(mux);
  if (!ok) {
    WebPDataClear(&assembled);
    return false;
  }
  out->Adopt(assembled.bytes, assembled.size, const_cast<std::uint8_t*>(assembled.bytes), WebPFree);
  return true;
}

}  // namespace

bool WebpDescribe(const std::uint8_t* data, std::size_t size, FileInfo* info) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK || features.has_animation) return false;
  info->width = features.width;
  info->height = features.height;
  info->bitsPerPixel = features.has_alpha ? 32 : 24;
  info->dpiX = info->dpiY = 96;
  return true;
}

bool WebpDecode(const std::uint8_t* data, std::size_t size, DibTarget* target) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return false;
  if (WebPGetFeatures(data, size, &config.input) != VP8_STATUS_OK || config.input.has_animation) return false;
  // The scaled size keeps the aspect and meets the hint on both axes.
  int width = config.input.width, height = config.input.height;
  const LONG minWidth = target->MinWidth(), minHeight = target->MinHeight();
  if ((minWidth > 0 || minHeight > 0) && minWidth < width && minHeight < height) {
    const double scale = std::max(static_cast<double>(minWidth) / width, static_cast<double>(minHeight) / height);
    const int w = std::max(static_cast<int>(std::ceil(width * scale)), 1);
    const int h = std::max(static_cast<int>(std::ceil(height * scale)), 1);
    if (w >= minWidth && h >= minHeight && (w < width || h < height)) {
      config.options.use_scaling = 1;
      config.options.scaled_width = width = w;
      config.options.scaled_height = height = h;
    }
  }
  if (!target->Allocate(width, height, 0, 0)) return false;
  if (config.input.has_alpha) target->MarkTransparent();
  config.output.colorspace = target->BitCount() == 32 ? MODE_BGRA : MODE_BGR;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = target->Base();
  config.output.u.RGBA.stride = static_cast<int>(target->Stride());
  config.output.u.RGBA.size = target->Stride() * static_cast<std::size_t>(target->Rows());
  config.options.flip = 1;  // the picture's top row goes to the buffer's last row
  const VP8StatusCode status = WebPDecode(data, size, &config);
  WebPFreeDecBuffer(&config.output);
  return status == VP8_STATUS_OK;
}

bool WebpEncode(const Picture& p, const EncodeSettings& s, EncodedBlock* out) {
  WebPConfig config;
  if (!WebPConfigInit(&config)) return false;
  config.quality = static_cast<float>(s.quality);
  config.lossless = s.lossless ? 1 : 0;
  if (s.lossless) config.exact = 1;  // keep the colour of transparent pixels
  if (!WebPValidateConfig(&config)) return false;
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return false;
  picture.width = p.width;
  picture.height = p.rows;
  picture.use_argb = s.lossless ? 1 : 0;  // lossless works on ARGB; YUV would lose colour
  const int step = static_cast<int>(p.step);
  int imported;
  if (p.bitCount == 24)
    imported = WebPPictureImportBGR(&picture, p.top, step);
  else if (s.bitsPerPixel == 32)
    imported = WebPPictureImportBGRA(&picture, p.top, step);
  else
    imported = WebPPictureImportBGRX(&picture, p.top, step);
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  const bool ok = imported && WebPEncode(&config, &picture);
  WebPPictureFree(&picture);
  if (!ok || !writer.mem) {
    WebPMemoryWriterClear(&writer);
    return false;
  }
  if (s.iccSize == 0 && s.exifSize == 0) {
    out->Adopt(writer.mem, writer.size, writer.mem, WebPFree);
    return true;
  }
  const bool embedded = Embed(writer.mem, writer.size, s, out);
  WebPMemoryWriterClear(&writer);
  return embedded;
}

}  // namespace iu::store::codec
