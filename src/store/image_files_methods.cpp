// IImageFiles over the codec layer: the same describing, decoding, encoding,
// limits and replacing saves as GetImageFileInfo, LoadImageFile and
// SaveImageFile, with the options those methods cannot take.
#include "store/image_files_methods.h"

#include <cstring>

#include "platform/file_image.h"
#include "platform/memory.h"
#include "store/codec/codec.h"
#include "store/dib_image.h"
#include "store/file_methods_p.h"
#include "store/replacing_file.h"

namespace iu::store {
namespace {

// A metadata block that cannot be read (a damaged profile or EXIF segment).
constexpr HRESULT kInvalidData = static_cast<HRESULT>(0x8007000DL);  // HRESULT_FROM_WIN32(ERROR_INVALID_DATA)

// A flag bit outside these masks is refused with E_INVALIDARG, so a host learns that an option is
// not known instead of having it ignored.
constexpr DWORD kKnownLoadFlags = IU_LOAD_APPLY_ORIENTATION | IU_LOAD_READ_METADATA;
constexpr DWORD kKnownSaveFlags = IU_SAVE_PROGRESSIVE | IU_SAVE_LOSSLESS | IU_SAVE_RESET_ORIENTATION;
constexpr LONG kDefaultJpegQuality = 90;
constexpr LONG kDefaultWebpQuality = 80;
constexpr int kDefaultZlibLevel = 6;

// Copies the prefix of a host's record that this version knows: false when
// the record is null or shorter than the first version.
template <class Record>
bool ReadRecord(const Record* from, Record* to) {
  if (!from || from->cbSize < sizeof(Record)) return false;
  std::memcpy(to, from, sizeof(Record));
  return true;
}

// A block of host memory, freed unless handed over.
class HostBlock {
 public:
  HostBlock() = default;
  ~HostBlock() { platform::FreeHostMemory(p_); }
  HostBlock(const HostBlock&) = delete;
  HostBlock& operator=(const HostBlock&) = delete;

  // False when the bytes do not fit a ULONG or no memory is obtained.
  bool Fill(const std::uint8_t* data, std::size_t size) {
    // An empty block succeeds with a null pointer and size 0, so a file without a profile is not
    // taken for a lack of memory. Fill at most once: a second call would overwrite p_ and lose the
    // first block.
    if (size == 0) return true;
    if (size > 0xFFFFFFFFu) return false;
    p_ = platform::AllocateHostMemory(size);
    if (!p_) return false;
    std::memcpy(p_, data, size);
    size_ = static_cast<ULONG>(size);
    return true;
  }
  BYTE* Take() {
    // Clearing p_ keeps the destructor from freeing what the caller now owns; size_ stays, so
    // size() can be read before or after.
    void* p = p_;
    p_ = nullptr;
    return static_cast<BYTE*>(p);
  }
  ULONG size() const { return size_; }

 private:
  void* p_ = nullptr;
  ULONG size_ = 0;
};

LONG FormatOf(codec::FileKind kind) {
  switch (kind) {
    case codec::FileKind::kBmp:
      return IU_IMAGE_FORMAT_BMP;
    case codec::FileKind::kJpeg:
      return IU_IMAGE_FORMAT_JPEG;
    case codec::FileKind::kPng:
      return IU_IMAGE_FORMAT_PNG;
    case codec::FileKind::kTiff:
      return IU_IMAGE_FORMAT_TIFF;
    case codec::FileKind::kWebp:
      return IU_IMAGE_FORMAT_WEBP;
    case codec::FileKind::kGif:
      return IU_IMAGE_FORMAT_GIF;
    default:
      return -1;
  }
}

// Describes frame `frame`: E_FAIL for bytes no decoder reads, E_INVALIDARG
// for a frame beyond the last.
HRESULT DescribeFrame(const std::uint8_t* data, std::size_t size, LONG frame, codec::FileInfo* info) {
  // Frame 0 is described first because its failure means unreadable bytes, and its frameCount
  // bounds the request: with 3 frames, frame 2 is described and frame 3 gives E_INVALIDARG.
  // Callers have already refused negative frames.
  codec::FileInfo first;
  if (!codec::DescribeFileFrame(data, size, 0, &first)) return E_FAIL;
  if (frame >= first.frameCount) return E_INVALIDARG;
  if (frame == 0) {
    *info = first;
    return S_OK;
  }
  if (!codec::DescribeFileFrame(data, size, frame, info)) return E_FAIL;
  info->frameCount = first.frameCount;
  return S_OK;
}

HRESULT InfoOf(const std::uint8_t* data, std::size_t size, LONG frame, ImageFileInfo* out) {
  codec::FileInfo info;
  if (const HRESULT hr = DescribeFrame(data, size, frame, &info); hr != S_OK) return hr;
  ImageFileInfo result{};
  // The host's cbSize is kept, and the copy below covers sizeof(ImageFileInfo) bytes only, so the
  // tail of a longer record stays untouched. Nothing is written to out on failure.
  result.cbSize = out->cbSize;
  result.width = info.width;
  result.height = info.height;
  result.bitsPerPixel = info.bitsPerPixel;
  result.dpiX = info.dpiX;
  result.dpiY = info.dpiY;
  result.frameCount = info.frameCount;
  result.orientation = info.orientation;
  result.format = FormatOf(codec::SniffKind(data, size));
  std::memcpy(out, &result, sizeof(result));
  return S_OK;
}

// The arguments of a load, checked before anything is read.
HRESULT CheckLoad(const ImageLoadOptions* given, DibImage** image, ImageMetadata* metadata, ImageLoadOptions* options) {
  // The image pointer is cleared before the other checks, so a host finds null after every failure
  // past this one.
  if (!image) return E_POINTER;
  *image = nullptr;
  if (given) {
    if (!ReadRecord(given, options)) return E_INVALIDARG;
  } else {
    *options = ImageLoadOptions{sizeof(ImageLoadOptions), 32, 0, 0, 0, 0};
  }
  if ((options->bitsPerPixel != 24 && options->bitsPerPixel != 32) || options->frame < 0 ||
      (options->flags & ~kKnownLoadFlags) || options->minWidth < 0 || options->minHeight < 0)
    return E_INVALIDARG;
  if (metadata) {
    // The size is checked before the fields are written, since a shorter record may not have room
    // for them. Without IU_LOAD_READ_METADATA the record comes back with these empty values.
    if (metadata->cbSize < sizeof(ImageMetadata)) return E_INVALIDARG;
    metadata->iccSize = metadata->exifSize = 0;
    metadata->icc = metadata->exif = nullptr;
  } else if (options->flags & IU_LOAD_READ_METADATA) {
    return E_POINTER;
  }
  return S_OK;
}

// Works in the order describe, metadata, decode, orient, record. Outputs are written only after
// the last step that can fail, and until then the locals own everything, so an early return leaves
// nothing with the host.
HRESULT Load(IImageUtility& utility, const std::uint8_t* data, std::size_t size, const ImageLoadOptions& options,
             DibImage** image, ImageMetadata* metadata) {
  codec::FileInfo info;
  if (const HRESULT hr = DescribeFrame(data, size, options.frame, &info); hr != S_OK) return hr;
  // Orientation 1 is already upright. Values 5 to 8 also exchange rows and columns, so the stored
  // width is the upright height.
  const bool orient = (options.flags & IU_LOAD_APPLY_ORIENTATION) && info.orientation != 1;
  const bool swap = orient && info.orientation >= 5;

  // Metadata first, so that a damaged block fails the load before any image exists.
  HostBlock icc, exif;
  if (options.flags & IU_LOAD_READ_METADATA) {
    codec::Metadata read;
    const codec::MetadataResult r = codec::ReadMetadata(data, size, options.frame, &read);
    if (r == codec::MetadataResult::kUnsupported) return E_NOTIMPL;
    if (r != codec::MetadataResult::kOk) return kInvalidData;
    // Pixels turned upright carry an EXIF body that says so.
    if (orient && !read.exif.empty()) codec::ResetOrientation(&read.exif);
    if (!icc.Fill(read.icc.data(), read.icc.size()) || !exif.Fill(read.exif.data(), read.exif.size()))
      return E_OUTOFMEMORY;
  }

  codec::DecodeRequest request;
  request.frame = options.frame;
  // The hint names the upright size; the decoder works in the stored one.
  request.minWidth = swap ? options.minHeight : options.minWidth;
  // With orientation 6, a hint of 400 by 300 upright is passed to the decoder as 300 by 400.
  request.minHeight = swap ? options.minWidth : options.minHeight;
  codec::Bitmap bitmap;
  if (!codec::DecodeFileFrame(data, size, options.bitsPerPixel, request, &bitmap)) return E_FAIL;
  // Turning comes before the record is made, because RecordFromBitmap takes the header, stride and
  // section as they are at that moment.
  if (orient && !codec::OrientBitmap(&bitmap, info.orientation)) return E_OUTOFMEMORY;
  // The file's depth is passed, not the requested one: a 24-bit file loaded at 32 bits has its
  // alpha set to 255, unless the bitmap is marked transparent or already opaque.
  DibImage* record = RecordFromBitmap(utility, &bitmap, info.bitsPerPixel);
  if (!record) return E_FAIL;
  if (metadata) {
    // Nothing below can fail, so the host receives the metadata blocks together with the image or
    // not at all.
    metadata->iccSize = icc.size();
    metadata->icc = icc.Take();
    metadata->exifSize = exif.size();
    metadata->exif = exif.Take();
  }
  *image = record;
  return S_OK;
}

// The settings of a save, checked before anything is encoded, and the EXIF
// body to embed (its "Exif\0\0" prefix removed, its orientation reset when asked).
HRESULT SettingsOf(const DibImage* record, const ImageSaveOptions* given, codec::EncodeSettings* s,
                   std::vector<std::uint8_t>* exif, codec::Picture* picture) {
  ImageSaveOptions o;
  if (!record || !ReadRecord(given, &o)) return E_INVALIDARG;
  const int bitCount = record->info.bmiHeader.biBitCount;
  if ((bitCount != 24 && bitCount != 32) || !codec::PictureFromDib(&record->info, record->bits, picture))
    return E_INVALIDARG;
  // Zero is valid for quality and chroma and -1 for compression: each leaves the choice to the
  // defaults below. A size without a pointer is refused before the block is read.
  if (o.quality < 0 || o.quality > 100 || (o.flags & ~kKnownSaveFlags) || o.compression < -1 || o.compression > 9 ||
      (o.chroma != 0 && o.chroma != IU_CHROMA_420 && o.chroma != IU_CHROMA_422 && o.chroma != IU_CHROMA_444) ||
      o.xPelsPerMeter < 0 || o.yPelsPerMeter < 0 || (o.iccSize && !o.icc) || (o.exifSize && !o.exif))
    return E_INVALIDARG;
  s->strict = true;
  s->bitsPerPixel = bitCount;
  switch (o.format) {
    case IU_IMAGE_FORMAT_BMP:
      s->encoder = codec::Encoder::kBmp;
      break;
    case IU_IMAGE_FORMAT_JPEG:
      s->encoder = codec::Encoder::kJpeg;
      s->bitsPerPixel = 24;  // alpha dropped
      s->quality = o.quality ? o.quality : kDefaultJpegQuality;
      s->progressive = (o.flags & IU_SAVE_PROGRESSIVE) != 0;
      s->fullChroma = o.chroma == IU_CHROMA_444;
      s->halfChroma = o.chroma == IU_CHROMA_422;
      // Once the default is filled in, a chosen 90 looks the same as none; this keeps the
      // difference.
      s->optionsGiven = o.quality != 0 || o.chroma != 0;
      break;
    case IU_IMAGE_FORMAT_PNG:
      s->encoder = codec::Encoder::kPng;
      // Level 0 is a choice too, so the default applies only to -1.
      s->zlibLevel = o.compression >= 0 ? o.compression : kDefaultZlibLevel;
      s->optionsGiven = o.compression >= 0;
      break;
    case IU_IMAGE_FORMAT_TIFF:
      s->encoder = codec::Encoder::kTiff;
      break;
    case IU_IMAGE_FORMAT_WEBP:
      s->encoder = codec::Encoder::kWebp;
      s->quality = o.quality ? o.quality : kDefaultWebpQuality;
      s->lossless = (o.flags & IU_SAVE_LOSSLESS) != 0;
      break;
    default:
      return E_INVALIDARG;
  }
  // Options that belong to another format are refused, not ignored.
  if ((s->encoder != codec::Encoder::kJpeg && ((o.flags & IU_SAVE_PROGRESSIVE) || o.chroma)) ||
      (s->encoder != codec::Encoder::kWebp && (o.flags & IU_SAVE_LOSSLESS)))
    return E_INVALIDARG;
  // The resolution is used only when both axes are given: 3780 and 0 becomes 0 and 0.
  picture->xPelsPerMeter = o.xPelsPerMeter > 0 && o.yPelsPerMeter > 0 ? o.xPelsPerMeter : 0;
  picture->yPelsPerMeter = o.xPelsPerMeter > 0 && o.yPelsPerMeter > 0 ? o.yPelsPerMeter : 0;
  if (o.exifSize) {
    static constexpr std::uint8_t kPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};
    const BYTE* body = o.exif;
    std::size_t n = o.exifSize;
    // A body of 106 bytes that starts with the prefix is embedded as its last 100; one that is
    // only the prefix ends up empty and is passed as none.
    if (n >= 6 && std::memcmp(body, kPrefix, 6) == 0) body += 6, n -= 6;
    exif->assign(body, body + n);
    if (o.flags & IU_SAVE_RESET_ORIENTATION) codec::ResetOrientation(exif);
  }
  // The profile is borrowed from the host and the EXIF pointer points into the vector, so both
  // must live until the encoding is over. The pointer is taken after the last change to the
  // vector, which may move its storage.
  s->icc = o.icc;
  s->iccSize = o.iccSize;
  s->exif = exif->empty() ? nullptr : exif->data();
  s->exifSize = exif->size();
  return S_OK;
}

HRESULT Encode(DibImage* image, const ImageSaveOptions* options, codec::EncodedBlock* block) {
  codec::EncodeSettings settings;
  std::vector<std::uint8_t> exif;
  codec::Picture picture;
  if (const HRESULT hr = SettingsOf(RecordOf(image), options, &settings, &exif, &picture); hr != S_OK) return hr;
  switch (codec::EncodeImageWith(picture, settings, block)) {
    case codec::EncodeResult::kOk:
      return S_OK;
    case codec::EncodeResult::kUnsupported:
      return E_NOTIMPL;
    default:
      return E_FAIL;
  }
}

}  // namespace

HRESULT GetMemoryImageInfo(IImageFiles&, const void* data, ULONG size, LONG frame, ImageFileInfo* info) {
  if (!info) return E_POINTER;
  // A null pointer with a size is a wrong argument; no bytes at all is E_FAIL, as for an empty
  // file.
  if (info->cbSize < sizeof(ImageFileInfo) || frame < 0 || (!data && size)) return E_INVALIDARG;
  if (size == 0) return E_FAIL;
  return InfoOf(static_cast<const std::uint8_t*>(data), size, frame, info);
}

HRESULT LoadMemoryImage(IImageFiles&, IImageUtility& utility, const void* data, ULONG size,
                        const ImageLoadOptions* options, DibImage** image, ImageMetadata* metadata) {
  ImageLoadOptions o;
  // Run first, so that the outputs are already cleared when the data arguments are refused.
  if (const HRESULT hr = CheckLoad(options, image, metadata, &o); hr != S_OK) return hr;
  if (!data && size) return E_INVALIDARG;
  if (size == 0) return E_FAIL;
  return Load(utility, static_cast<const std::uint8_t*>(data), size, o, image, metadata);
}

HRESULT GetFileImageInfo(IImageFiles&, const WCHAR* path, LONG frame, ImageFileInfo* info) {
  if (!info) return E_POINTER;
  if (!path || info->cbSize < sizeof(ImageFileInfo) || frame < 0) return E_INVALIDARG;
  platform::FileImage file;
  if (!file.Open(path) || file.size() == 0) return E_FAIL;
  return InfoOf(file.data(), file.size(), frame, info);
}

HRESULT LoadFileImage(IImageFiles&, IImageUtility& utility, const WCHAR* path, const ImageLoadOptions* options,
                      DibImage** image, ImageMetadata* metadata) {
  ImageLoadOptions o;
  if (const HRESULT hr = CheckLoad(options, image, metadata, &o); hr != S_OK) return hr;
  if (!path) return E_INVALIDARG;
  platform::FileImage file;
  if (!file.Open(path) || file.size() == 0) return E_FAIL;
  return Load(utility, file.data(), file.size(), o, image, metadata);
}

HRESULT SaveFileImage(IImageFiles&, const WCHAR* path, DibImage* image, const ImageSaveOptions* options) {
  if (!path) return E_INVALIDARG;
  // Encoding finishes in memory before the path is touched, so bad options or a failed encoder
  // leave an existing file alone.
  codec::EncodedBlock block;
  if (const HRESULT hr = Encode(image, options, &block); hr != S_OK) return hr;
  return WriteFileReplacing(path, block.data(), block.size()) ? S_OK : E_FAIL;
}

HRESULT SaveMemoryImage(IImageFiles&, DibImage* image, const ImageSaveOptions* options, void** data, ULONG* size) {
  if (!data || !size) return E_POINTER;
  *data = nullptr;
  *size = 0;
  codec::EncodedBlock block;
  if (const HRESULT hr = Encode(image, options, &block); hr != S_OK) return hr;
  // The encoded bytes are copied because the block may carry its encoder's own release function,
  // while the host frees with FreeMemory.
  HostBlock bytes;
  // Tested apart from Fill so that too many bytes give E_FAIL and a false from Fill can only mean
  // no memory.
  if (block.size() > 0xFFFFFFFFu) return E_FAIL;
  if (!bytes.Fill(block.data(), block.size())) return E_OUTOFMEMORY;
  *size = bytes.size();
  *data = bytes.Take();
  return S_OK;
}

// Takes back the bytes from SaveMemoryImage and the icc and exif blocks of a load, which come from
// the same host allocator.
HRESULT FreeMemory(IImageFiles&, void* block) {
  platform::FreeHostMemory(block);
  return S_OK;
}

}  // namespace iu::store
