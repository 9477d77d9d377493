// Bitmaps: DIB sections and bitmap handles.
//
// Windows: real GDI objects (CreateDIBSection on the screen DC, DeleteObject,
// GetObject, GetDIBits, SetDIBits). Linux: the component's own bitmap objects
// on aligned heap memory; an HBITMAP names a slot of our table of live
// bitmaps (never an address), every call that takes a handle first checks
// that it names a live one, and a deleted handle is never honoured again.
#ifndef IU_PLATFORM_BITMAP_H
#define IU_PLATFORM_BITMAP_H

#include "base/types.h"

namespace iu::platform {

// Creates a DIB section described by `info` (biBitCount 8 with a colour table
// of biClrUsed entries, or 256 when that is 0; or 24 or 32 with BI_RGB). The
// pixels are not cleared. Returns null on failure; otherwise *bits receives
// the first byte of memory row 0.
HBITMAP CreateDibSection(const BITMAPINFO* info, void** bits);

// Deletes a bitmap. False when the system refuses (on Linux: a value that is
// not a live bitmap of ours).
bool DeleteBitmap(HBITMAP bitmap);

struct BitmapDescription {
  LONG width = 0;
  LONG height = 0;  // signed as the system reports it
  WORD bitCount = 0;
};

// Describes a bitmap; false when the handle is not a bitmap.
bool DescribeBitmap(HBITMAP bitmap, BitmapDescription* out);

// Reads `lines` scan lines of `bitmap` starting at scan line `first` into
// `bits`, converted into the 24- or 32-bit layout that `info` describes
// (orientation taken from info->bmiHeader.biHeight). Scan lines count from
// the bottom of the picture for a bottom-up layout and from the top for a
// top-down one, as GetDIBits does. Returns the number of lines read, 0 on
// failure.
int ReadBitmapBits(HBITMAP bitmap, UINT first, UINT lines, void* bits, BITMAPINFO* info);

// Sets `lines` scan lines of a DIB section from pixels laid out as `info`
// describes (same bit count as the section). Returns the lines set.
int WriteBitmapBits(HBITMAP bitmap, UINT first, UINT lines, const void* bits, const BITMAPINFO* info);

}  // namespace iu::platform

#endif  // IU_PLATFORM_BITMAP_H
