// WebP through libwebp, reading from and writing to memory. Still images
// only (animations are refused). Decoding writes straight into the DIB
// section, flipped into its bottom-up order; encoding is lossy with the
// alpha plane compressed losslessly.
#include <webp/decode.h>
#include <webp/encode.h>

#include "store/codec/libraries.h"

namespace iu::store::codec {

// Writes to info only after the checks pass, so a refused file leaves it as it was. The bitstream
// features carry no resolution, so both axes are given 96 dots per inch.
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
  // Allocate needs the size from the features and has to come before the output setup below, which
  // points libwebp at the section's memory.
  if (!target->Allocate(config.input.width, config.input.height, 0, 0)) return false;
  if (config.input.has_alpha) target->MarkTransparent();
  // MODE_BGR writes no alpha, so a file with alpha decoded into a 24-bit section loses it here.
  config.output.colorspace = target->BitCount() == 32 ? MODE_BGRA : MODE_BGR;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = target->Base();
  config.output.u.RGBA.stride = static_cast<int>(target->Stride());
  config.output.u.RGBA.size = target->Stride() * static_cast<std::size_t>(target->Rows());
  config.options.flip = 1;  // the picture's top row goes to the buffer's last row
  const VP8StatusCode status = WebPDecode(data, size, &config);
  // With external memory this releases only what libwebp allocated for itself; the pixels stay
  // with target.
  WebPFreeDecBuffer(&config.output);
  return status == VP8_STATUS_OK;
}

bool WebpEncode(const Picture& p, const EncodeSettings& s, EncodedBlock* out) {
  WebPConfig config;
  if (!WebPConfigInit(&config)) return false;
  config.quality = static_cast<float>(s.quality);
  config.lossless = 0;
  if (!WebPValidateConfig(&config)) return false;
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return false;
  picture.width = p.width;
  picture.height = p.rows;
  // The import then converts to YUV with a separate alpha plane, the form the lossy encoder works
  // on.
  picture.use_argb = 0;
  const int step = static_cast<int>(p.step);
  int imported;
  // A 32-bit picture saved at 24 bits goes through BGRX, which ignores the fourth byte of each
  // pixel.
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
  // On success the writer is not cleared: the block takes over its buffer, with WebPFree as the
  // matching release.
  out->Adopt(writer.mem, writer.size, writer.mem, WebPFree);
  return true;
}

}  // namespace iu::store::codec
