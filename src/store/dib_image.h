// The image record (DibImage) and the helpers every creating method uses.
//
// A record holds a BITMAPINFO with one colour entry, the HBITMAP of the DIB
// section holding the pixels, the pixel pointer (memory row 0) and the row
// stride. Its address is the handle hosts receive; the conversion from handle
// to record is the identity, and only a null handle is refused.
#ifndef IU_STORE_DIB_IMAGE_H
#define IU_STORE_DIB_IMAGE_H

#include <cstdint>

#include "base/types.h"

namespace iu::store {

// The record a handle stands for (null for a null handle).
inline DibImage* RecordOf(DibImage* handle) {
  return handle;
}

// Header values of every record the component creates: 40-byte header, one
// plane, BI_RGB, biSizeImage = stride * |height|, 100 pixels per metre, no
// colours used. The colour entry is left zero. Returns false when the pixel
// buffer's size does not fit the header's 32-bit fields.
bool FillCreatedHeader(BITMAPINFO* info, LONG width, LONG height, int bitCount, DWORD* stride);

// Allocates a record whose DIB section is described by FillCreatedHeader.
// Pixels are zeroed when `zeroFill`. Returns null, with nothing left behind,
// on an unsupported bit count, a size the system cannot make, or no memory.
DibImage* NewImageRecord(LONG width, LONG height, int bitCount, bool zeroFill);

// Frees a record's memory only (its bitmap is left alone).
void FreeRecordMemory(DibImage* record);

// Deletes a record's bitmap, when it has one, and frees the record.
void DestroyRecord(DibImage* record);

// Allocates an empty record (all fields zero); null on failure.
DibImage* AllocateRecord();

}  // namespace iu::store

#endif  // IU_STORE_DIB_IMAGE_H
