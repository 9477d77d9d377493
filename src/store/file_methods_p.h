// The image-file methods after the file has been read: the same code that
// GetImageFileInfo and LoadImageFile run on a file's bytes, for the fuzz
// targets, which feed it memory directly.
#ifndef IU_STORE_FILE_METHODS_P_H
#define IU_STORE_FILE_METHODS_P_H

#include <cstddef>
#include <cstdint>

#include "base/types.h"
#include "store/codec/codec.h"

namespace iu::store {

// Fills the 44-byte header block from a file image: S_OK, or E_FAIL with the
// block untouched.
HRESULT InfoFromFileImage(const std::uint8_t* data, std::size_t size, BITMAPINFO* header,
                          codec::FileKind kind = codec::FileKind::kSniff);

// Decodes a file image into a new record at `bitsPerPixel` and, for a file of
// 24 bits or less (`fileHeader` from InfoFromFileImage), makes a 32-bit
// record opaque with SetAlpha through `self`. Null on any failure, with
// nothing left behind.
DibImage* LoadFromFileImage(IImageUtility& self, const std::uint8_t* data, std::size_t size, LONG bitsPerPixel,
                            const BITMAPINFOHEADER& fileHeader, codec::FileKind kind = codec::FileKind::kSniff);

// Turns a decoded bitmap into a new record (taking over its section) and,
// for a file of 24 bits or less, makes a 32-bit record opaque with SetAlpha
// through `self`. Null on failure, with nothing left behind.
DibImage* RecordFromBitmap(IImageUtility& self, codec::Bitmap* bitmap, int fileBitCount);

}  // namespace iu::store

#endif  // IU_STORE_FILE_METHODS_P_H
