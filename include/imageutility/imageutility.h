// Orvane Image Utility: the interfaces, identifiers and records a host uses.
//
// One class, ImageUtilityObject, serves three COM interfaces: IImageUtility and
// IImageBounds, and IImageFiles (memory, options, metadata, frames). On Windows the library is an in-process COM server
// (imageutility.dll); on Linux it is libimageutility.so with the same four
// exports, interfaces and records.
//
// On Windows this header includes the system headers and uses their types. On
// other systems it defines fixed-width equivalents: LONG and HRESULT are 32-bit,
// WCHAR is a 16-bit UTF-16 code unit (char16_t), BOOL is a 32-bit int.
//
// The DibImage record is read by hosts directly. On 32-bit Windows it is
// 56 bytes (bitmap at 44, bits at 48, stride at 52). On 64-bit systems the
// fields keep their order with natural alignment and no packing: info at 0,
// bitmap at 48, bits at 56, stride at 64, 72 bytes in all.
//
// The selector constants below are plain C: a C host that declares its own
// method tables can include this header for them alone. Everything after
// them is C++ (C hosts on Windows use the header generated from the IDL).
#ifndef IMAGEUTILITY_IMAGEUTILITY_H
#define IMAGEUTILITY_IMAGEUTILITY_H

// The numbers that methods take as selectors. Methods take them as LONG.

// `mode` of the scale and warp methods.
typedef enum IU_FilterMode {
  IU_FILTER_POINT = 0,    // point sampling (nearest source pixel)
  IU_FILTER_BILINEAR = 1  // bilinear filter; the keyed methods use their keys only here
} IU_FilterMode;

// `format` of SaveImageFile.
typedef enum IU_FileFormat {
  IU_FILE_FORMAT_BMP = 0,
  IU_FILE_FORMAT_JPEG = 1,  // baseline, 24 bits
  IU_FILE_FORMAT_PNG = 2,
  IU_FILE_FORMAT_TIFF = 3,  // LZW
  IU_FILE_FORMAT_WEBP = 4,  // lossy, alpha kept
  IU_FILE_FORMAT_JPEG_PROGRESSIVE = 5
} IU_FileFormat;

// `quality` of SaveImageFile (JPEG, PNG and WebP); any other value is taken as best.
typedef enum IU_Quality { IU_QUALITY_BEST = 1, IU_QUALITY_SMALLEST = 2, IU_QUALITY_MEDIUM = 3 } IU_Quality;

// `format` of SaveAlphaMaskFile.
typedef enum IU_MaskFormat {
  IU_MASK_FORMAT_BMP = 0,  // 8-bit greyscale BMP
  IU_MASK_FORMAT_RAW = 3   // width, row count (32-bit little-endian), then the rows of alpha bytes
} IU_MaskFormat;

// `effect` of ApplyImageEffect.
typedef enum IU_Effect {
  IU_EFFECT_DROP_SHADOW = 1,        // p1 dx, p2 dy, p3 key, p4 shadow colour, p5 shadow alpha
  IU_EFFECT_BEVEL = 2,              // p1 frame width, p2 amount, p3 IU_BevelStyle
  IU_EFFECT_BLURRED_SILHOUETTE = 3  // p1 blur radius, p2 key
} IU_Effect;

// The bevel's style (p3 of IU_EFFECT_BEVEL).
typedef enum IU_BevelStyle {
  IU_BEVEL_RAISED = 0,  // top and left edges lightened, bottom and right darkened
  IU_BEVEL_SUNKEN = 1,  // the opposite
  IU_BEVEL_FLAT = 2     // every edge lightened; any other value does the same
} IU_BevelStyle;

// `alignment` of CreateTextImage and MeasureText: flags, other bits ignored.
// The right flag wins over the centre flag.
typedef enum IU_TextAlign { IU_TEXT_ALIGN_LEFT = 0, IU_TEXT_ALIGN_CENTER = 1, IU_TEXT_ALIGN_RIGHT = 2 } IU_TextAlign;

// `shadow` of CreateTextImage and MeasureText: any non-zero value asks for a shadow.
typedef enum IU_TextShadow { IU_TEXT_SHADOW_NONE = 0, IU_TEXT_SHADOW_SOFT = 1 } IU_TextShadow;

// IImageFiles: ImageLoadOptions.flags.
typedef enum IU_LoadFlags {
  IU_LOAD_APPLY_ORIENTATION = 1,  // turn the pixels upright by the file's orientation (1-8)
  IU_LOAD_READ_METADATA = 2       // hand out the ICC profile and EXIF block
} IU_LoadFlags;

// IImageFiles: ImageSaveOptions.format and ImageFileInfo.format (progressive
// JPEG is a save flag there, not a format).
typedef enum IU_ImageFormat {
  IU_IMAGE_FORMAT_BMP = 0,
  IU_IMAGE_FORMAT_JPEG = 1,
  IU_IMAGE_FORMAT_PNG = 2,
  IU_IMAGE_FORMAT_TIFF = 3,
  IU_IMAGE_FORMAT_WEBP = 4,
  IU_IMAGE_FORMAT_GIF = 5  // read only
} IU_ImageFormat;

// IImageFiles: ImageSaveOptions.chroma (JPEG; 0 chooses 4:2:0).
typedef enum IU_Chroma { IU_CHROMA_420 = 420, IU_CHROMA_422 = 422, IU_CHROMA_444 = 444 } IU_Chroma;

// IImageFiles: ImageSaveOptions.flags.
typedef enum IU_SaveFlags {
  IU_SAVE_PROGRESSIVE = 1,       // progressive JPEG
  IU_SAVE_LOSSLESS = 2,          // lossless WebP (quality then sets the effort)
  IU_SAVE_RESET_ORIENTATION = 4  // write the EXIF block with its orientation set to 1
} IU_SaveFlags;

#ifdef __cplusplus

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <unknwn.h>
#include <windows.h>

// Every interface method uses the COM calling convention (stdcall on 32-bit x86).
#define IMAGEUTILITY_CALL STDMETHODCALLTYPE

#else  // !_WIN32

#define IMAGEUTILITY_CALL

typedef std::int32_t LONG;
typedef std::uint32_t ULONG;
typedef std::uint32_t DWORD;
typedef std::uint16_t WORD;
typedef std::uint8_t BYTE;
typedef std::int32_t BOOL;
typedef std::int32_t INT;
typedef std::uint32_t UINT;
typedef std::int32_t HRESULT;
typedef char16_t WCHAR;
typedef DWORD COLORREF;
typedef void* LPVOID;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// A bitmap handle. On Linux it points to one of the component's own bitmap
// objects; deleting a value that is not one of them is refused.
typedef struct HBITMAP__* HBITMAP;

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
inline bool operator!=(const GUID& a, const GUID& b) {
  return !(a == b);
}

struct POINT {
  LONG x;
  LONG y;
};

struct SIZE {
  LONG cx;
  LONG cy;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

#define LF_FACESIZE 32

struct LOGFONTW {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
};

struct TEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};
typedef TEXTMETRICA TEXTMETRIC;

struct ABC {
  int abcA;
  UINT abcB;
  int abcC;
};

// Result codes.
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_POINTER ((HRESULT)0x80004003L)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111L)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

// The COM base interface. No virtual destructor: it would add vtable slots.
struct IUnknown {
  virtual HRESULT IMAGEUTILITY_CALL QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG IMAGEUTILITY_CALL AddRef() = 0;
  virtual ULONG IMAGEUTILITY_CALL Release() = 0;
};

struct IClassFactory : public IUnknown {
  virtual HRESULT IMAGEUTILITY_CALL CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
  virtual HRESULT IMAGEUTILITY_CALL LockServer(BOOL lock) = 0;
};

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

#endif  // _WIN32

// The image record. Its address is the image handle that methods take and
// return; it begins with a BITMAPINFO, so it is also a valid BITMAPINFOHEADER
// pointer. `bits` is the first byte of memory row 0; `stride` is bytes per row.
struct DibImage {
  BITMAPINFO info;
  HBITMAP bitmap;
  void* bits;
  DWORD stride;
};

// One laid-out character as MeasureText reports it.
struct GlyphInfo {
  DWORD code;      // UTF-16 code unit, zero-extended
  WORD line;       // line index
  WORD unused;     // left as the caller had it
  LONG x;          // left edge from the left of the block, alignment included
  LONG y;          // baseline from the top of the block
  LONG width;      // advance width
  LONG height;     // character cell height
  LONG x2;         // the same as x
  LONG y2;         // the same as y
  DWORD reserved;  // 0
};

// {879F8437-39EC-496A-82C3-5EC1F4C9BD18}
inline constexpr CLSID CLSID_ImageUtilityObject = {
    0x879F8437, 0x39EC, 0x496A, {0x82, 0xC3, 0x5E, 0xC1, 0xF4, 0xC9, 0xBD, 0x18}};
// {8F1F51ED-8EB4-4617-8C58-04529D176CD4}
inline constexpr IID IID_IImageUtility = {0x8F1F51ED, 0x8EB4, 0x4617, {0x8C, 0x58, 0x04, 0x52, 0x9D, 0x17, 0x6C, 0xD4}};
// {E045A89E-51A5-49DE-8A87-212DB127A918}
inline constexpr IID IID_IImageBounds = {0xE045A89E, 0x51A5, 0x49DE, {0x8A, 0x87, 0x21, 0x2D, 0xB1, 0x27, 0xA9, 0x18}};
// {D3BB6FC4-79DB-4E81-8E50-9A01142AB518}: the type library (version 1.0) of the
// IDL, embedded in the Windows DLL as resource TYPELIB 1 and registered by
// DllRegisterServer.
inline constexpr GUID LIBID_ImageUtilityLibrary = {
    0xD3BB6FC4, 0x79DB, 0x4E81, {0x8E, 0x50, 0x9A, 0x01, 0x14, 0x2A, 0xB5, 0x18}};

// The image interface. Methods are in vtable order; do not reorder. Methods
// ending in Raw take the image they write as (bits, header); their twins take a
// DibImage handle there. Creating methods return 0 on failure.
struct IImageUtility : public IUnknown {
  virtual HBITMAP IMAGEUTILITY_CALL CreateDibBitmap(LONG width, LONG height, void** bits, BITMAPINFO* header,
                                                    LONG bitCount) = 0;
  virtual HRESULT IMAGEUTILITY_CALL DeleteDibBitmap(HBITMAP bitmap) = 0;
  virtual DibImage* IMAGEUTILITY_CALL CreateImageFromBitmap(HBITMAP bitmap, LONG bitCount) = 0;
  virtual DibImage* IMAGEUTILITY_CALL CreateImage(LONG width, LONG height, LONG bitCount) = 0;
  virtual DibImage* IMAGEUTILITY_CALL DuplicateImage(DibImage* src) = 0;
  virtual DibImage* IMAGEUTILITY_CALL LoadImageFile(const WCHAR* path, LONG bitsPerPixel) = 0;
  virtual HRESULT IMAGEUTILITY_CALL SaveImageFile(const WCHAR* path, DibImage* image, LONG format, LONG quality) = 0;
  virtual HRESULT IMAGEUTILITY_CALL SaveAlphaMaskFile(const WCHAR* path, DibImage* image, LONG format,
                                                      LONG ignored) = 0;
  virtual HRESULT IMAGEUTILITY_CALL DestroyImage(DibImage* image) = 0;
  virtual DibImage* IMAGEUTILITY_CALL WrapImage(HBITMAP bitmap, void* bits, const BITMAPINFO* header) = 0;
  virtual HRESULT IMAGEUTILITY_CALL FreeImageWrapper(DibImage* image) = 0;
  virtual HRESULT IMAGEUTILITY_CALL GetImageFileInfo(const WCHAR* path, BITMAPINFO* header) = 0;
  virtual HRESULT IMAGEUTILITY_CALL GetImageHeader(DibImage* image, BITMAPINFO* header) = 0;
  virtual HBITMAP IMAGEUTILITY_CALL GetImageBitmap(DibImage* image) = 0;
  virtual DibImage* IMAGEUTILITY_CALL CreateScaledImageKeyed(DibImage* src, LONG width, LONG height, LONG mode,
                                                             LONG reserved, COLORREF key1, COLORREF key2) = 0;
  virtual DibImage* IMAGEUTILITY_CALL CreateScaledImage(DibImage* src, LONG width, LONG height, LONG mode,
                                                        LONG reserved) = 0;
  virtual DibImage* IMAGEUTILITY_CALL CreateAspectFillImageKeyed(DibImage* src, LONG width, LONG height,
                                                                 LONG aspectWidth, LONG aspectHeight, LONG mode,
                                                                 LONG reserved, COLORREF key1, COLORREF key2) = 0;
  virtual DibImage* IMAGEUTILITY_CALL CreateAspectFitImage(DibImage* src, LONG width, LONG height, LONG aspectWidth,
                                                           LONG aspectHeight, LONG mode, LONG reserved) = 0;
  virtual DibImage* IMAGEUTILITY_CALL WarpToNewImageKeyed(DibImage* src, LONG width, LONG height, const POINT* points,
                                                          LONG count, LONG mode, LONG reserved, COLORREF key1,
                                                          COLORREF key2) = 0;
  virtual DibImage* IMAGEUTILITY_CALL WarpToNewImage(DibImage* src, LONG width, LONG height, const POINT* points,
                                                     LONG count, LONG mode, LONG reserved) = 0;
  virtual DibImage* IMAGEUTILITY_CALL ApplyImageEffect(DibImage* image, LONG effect, LONG p1, LONG p2, LONG p3, LONG p4,
                                                       LONG p5) = 0;
  virtual HRESULT IMAGEUTILITY_CALL BlendImage(DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src,
                                               LONG sx, LONG sy) = 0;
  virtual HRESULT IMAGEUTILITY_CALL BlendImageRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                                                  LONG width, LONG height, DibImage* src, LONG sx, LONG sy) = 0;
  virtual HRESULT IMAGEUTILITY_CALL BlendImageMasked(DibImage* dst, LONG x, LONG y, LONG width, LONG height,
                                                     DibImage* src, DibImage* mask, LONG sx, LONG sy, COLORREF key) = 0;
  virtual HRESULT IMAGEUTILITY_CALL BlendImageKeyed(DibImage* dst, LONG x, LONG y, LONG width, LONG height,
                                                    DibImage* src, LONG sx, LONG sy, COLORREF key) = 0;
  virtual HRESULT IMAGEUTILITY_CALL BlendImageMaskedRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x,
                                                        LONG y, LONG width, LONG height, DibImage* src, DibImage* mask,
                                                        LONG sx, LONG sy, COLORREF key) = 0;
  virtual HRESULT IMAGEUTILITY_CALL BlendImageKeyedRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                                                       LONG width, LONG height, DibImage* src, LONG sx, LONG sy,
                                                       COLORREF key) = 0;
  virtual HRESULT IMAGEUTILITY_CALL BlendImageScaledEx(DibImage* dst, LONG x, LONG y, LONG dw, LONG dh, DibImage* src,
                                                       LONG sx, LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved,
                                                       LONG ignored1, LONG ignored2) = 0;
  virtual HRESULT IMAGEUTILITY_CALL BlendImageScaled(DibImage* dst, LONG x, LONG y, LONG dw, LONG dh, DibImage* src,
                                                     LONG sx, LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved) = 0;
  virtual HRESULT IMAGEUTILITY_CALL BlendImageScaledExRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x,
                                                          LONG y, LONG dw, LONG dh, DibImage* src, LONG sx, LONG sy,
                                                          LONG sw, LONG sh, LONG mode, LONG reserved, LONG ignored1,
                                                          LONG ignored2) = 0;
  virtual HRESULT IMAGEUTILITY_CALL BlendImageScaledRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x,
                                                        LONG y, LONG dw, LONG dh, DibImage* src, LONG sx, LONG sy,
                                                        LONG sw, LONG sh, LONG mode, LONG reserved) = 0;
  virtual HRESULT IMAGEUTILITY_CALL CopyImageRect(DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src,
                                                  LONG sx, LONG sy) = 0;
  virtual HRESULT IMAGEUTILITY_CALL CopyImageRectRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                                                     LONG width, LONG height, DibImage* src, LONG sx, LONG sy) = 0;
  virtual HRESULT IMAGEUTILITY_CALL BlendImageMaskedAlpha(DibImage* dst, LONG x, LONG y, LONG width, LONG height,
                                                          DibImage* src, DibImage* mask, LONG sx, LONG sy, COLORREF key,
                                                          LONG alpha) = 0;
  virtual HRESULT IMAGEUTILITY_CALL BlendImageKeyedAlpha(DibImage* dst, LONG x, LONG y, LONG width, LONG height,
                                                         DibImage* src, LONG sx, LONG sy, COLORREF key, LONG alpha) = 0;
  virtual HRESULT IMAGEUTILITY_CALL CopyImageMasked(DibImage* dst, LONG x, LONG y, LONG width, LONG height,
                                                    DibImage* src, DibImage* mask, LONG sx, LONG sy, COLORREF key) = 0;
  virtual HRESULT IMAGEUTILITY_CALL CopyImageKeyed(DibImage* dst, LONG x, LONG y, LONG width, LONG height,
                                                   DibImage* src, LONG sx, LONG sy, COLORREF key) = 0;
  virtual HRESULT IMAGEUTILITY_CALL BlendImageMaskedAlphaRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x,
                                                             LONG y, LONG width, LONG height, DibImage* src,
                                                             DibImage* mask, LONG sx, LONG sy, COLORREF key,
                                                             LONG alpha) = 0;
  virtual HRESULT IMAGEUTILITY_CALL BlendImageKeyedAlphaRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x,
                                                            LONG y, LONG width, LONG height, DibImage* src, LONG sx,
                                                            LONG sy, COLORREF key, LONG alpha) = 0;
  virtual HRESULT IMAGEUTILITY_CALL CopyImageMaskedRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                                                       LONG width, LONG height, DibImage* src, DibImage* mask, LONG sx,
                                                       LONG sy, COLORREF key) = 0;
  virtual HRESULT IMAGEUTILITY_CALL CopyImageKeyedRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                                                      LONG width, LONG height, DibImage* src, LONG sx, LONG sy,
                                                      COLORREF key) = 0;
  virtual HRESULT IMAGEUTILITY_CALL CopyImageScaledKeyed(DibImage* dst, LONG x, LONG y, LONG dw, LONG dh, DibImage* src,
                                                         LONG sx, LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved,
                                                         COLORREF key1, COLORREF key2) = 0;
  virtual HRESULT IMAGEUTILITY_CALL CopyImageScaled(DibImage* dst, LONG x, LONG y, LONG dw, LONG dh, DibImage* src,
                                                    LONG sx, LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved) = 0;
  virtual HRESULT IMAGEUTILITY_CALL CopyImageScaledKeyedRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x,
                                                            LONG y, LONG dw, LONG dh, DibImage* src, LONG sx, LONG sy,
                                                            LONG sw, LONG sh, LONG mode, LONG reserved, COLORREF key1,
                                                            COLORREF key2) = 0;
  virtual HRESULT IMAGEUTILITY_CALL CopyImageScaledRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                                                       LONG dw, LONG dh, DibImage* src, LONG sx, LONG sy, LONG sw,
                                                       LONG sh, LONG mode, LONG reserved) = 0;
  virtual HRESULT IMAGEUTILITY_CALL WarpImageKeyed(DibImage* dst, const POINT* points, LONG count, DibImage* src,
                                                   LONG sx, LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved,
                                                   COLORREF key1, COLORREF key2) = 0;
  virtual HRESULT IMAGEUTILITY_CALL WarpImageKeyedRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader,
                                                      const POINT* points, LONG count, DibImage* src, LONG sx, LONG sy,
                                                      LONG sw, LONG sh, LONG mode, LONG reserved, COLORREF key1,
                                                      COLORREF key2) = 0;
  virtual HRESULT IMAGEUTILITY_CALL WarpImage(DibImage* dst, const POINT* points, LONG count, DibImage* src, LONG sx,
                                              LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved) = 0;
  virtual HRESULT IMAGEUTILITY_CALL WarpImageRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, const POINT* points,
                                                 LONG count, DibImage* src, LONG sx, LONG sy, LONG sw, LONG sh,
                                                 LONG mode, LONG reserved) = 0;
  virtual HRESULT IMAGEUTILITY_CALL FillShapeAlphaRange(DibImage* dst, LONG x, LONG y, LONG width, LONG height,
                                                        DibImage* src, LONG sx, LONG sy, COLORREF color, LONG alpha,
                                                        COLORREF key, LONG low, LONG high) = 0;
  virtual HRESULT IMAGEUTILITY_CALL FillShapeAlphaRangeRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x,
                                                           LONG y, LONG width, LONG height, DibImage* src, LONG sx,
                                                           LONG sy, COLORREF color, LONG alpha, COLORREF key, LONG low,
                                                           LONG high) = 0;
  virtual HRESULT IMAGEUTILITY_CALL FillShape(DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src,
                                              LONG sx, LONG sy, COLORREF color, LONG alpha, COLORREF key) = 0;
  virtual HRESULT IMAGEUTILITY_CALL FillShapeRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                                                 LONG width, LONG height, DibImage* src, LONG sx, LONG sy,
                                                 COLORREF color, LONG alpha, COLORREF key) = 0;
  virtual HRESULT IMAGEUTILITY_CALL FillRect(DibImage* image, LONG x, LONG y, LONG width, LONG height, COLORREF color,
                                             LONG alpha) = 0;
  virtual HRESULT IMAGEUTILITY_CALL FillRectRaw(void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width,
                                                LONG height, COLORREF color, LONG alpha) = 0;
  virtual HRESULT IMAGEUTILITY_CALL SoftenKeyEdges(DibImage* image, LONG x, LONG y, LONG width, LONG height,
                                                   COLORREF key) = 0;
  virtual HRESULT IMAGEUTILITY_CALL SoftenKeyEdgesRaw(void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y,
                                                      LONG width, LONG height, COLORREF key) = 0;
  virtual HRESULT IMAGEUTILITY_CALL CompositeOver(DibImage* dst, LONG x, LONG y, LONG width, LONG height, DibImage* src,
                                                  LONG sx, LONG sy) = 0;
  virtual HRESULT IMAGEUTILITY_CALL CompositeOverRaw(void* dstBits, const BITMAPINFOHEADER* dstHeader, LONG x, LONG y,
                                                     LONG width, LONG height, DibImage* src, LONG sx, LONG sy) = 0;
  virtual HRESULT IMAGEUTILITY_CALL SetAlpha(DibImage* image, LONG x, LONG y, LONG width, LONG height, LONG alpha) = 0;
  virtual HRESULT IMAGEUTILITY_CALL SetAlphaRaw(void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y, LONG width,
                                                LONG height, LONG alpha) = 0;
  virtual HRESULT IMAGEUTILITY_CALL InvertAlpha(DibImage* image, LONG x, LONG y, LONG width, LONG height) = 0;
  virtual HRESULT IMAGEUTILITY_CALL InvertAlphaRaw(void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y,
                                                   LONG width, LONG height) = 0;
  virtual DibImage* IMAGEUTILITY_CALL CreateTextImage(LONG maxWidth, LONG maxHeight, const WCHAR* text, LONG reserved,
                                                      COLORREF textColor, COLORREF shadowColor, LONG shadow,
                                                      const LOGFONTW* font, LONG lineSpacing, LONG alignment,
                                                      LONG shadowStrength) = 0;
  virtual HRESULT IMAGEUTILITY_CALL MeasureText(LONG maxWidth, LONG maxHeight, const WCHAR* text, LONG reserved,
                                                COLORREF textColor, COLORREF shadowColor, LONG shadow,
                                                const LOGFONTW* font, LONG lineSpacing, LONG alignment, SIZE* size,
                                                GlyphInfo* glyphs, LONG maxGlyphs, LONG* count) = 0;
};

// Bounding boxes of visible content. Results: S_OK found, S_FALSE nothing
// found, E_INVALIDARG. `bounds` (left, top, right, bottom, inclusive, rows
// from the top of the picture) may be null.
struct IImageBounds : public IUnknown {
  virtual HRESULT IMAGEUTILITY_CALL GetContentBounds(DibImage* image, LONG x, LONG y, LONG width, LONG height,
                                                     COLORREF key, LONG minAlpha, LONG maxAlpha, RECT* bounds) = 0;
  virtual HRESULT IMAGEUTILITY_CALL GetContentBoundsRaw(const void* bits, const BITMAPINFOHEADER* header, LONG x,
                                                        LONG y, LONG width, LONG height, COLORREF key, LONG minAlpha,
                                                        LONG maxAlpha, RECT* bounds) = 0;
  virtual HRESULT IMAGEUTILITY_CALL GetAlphaBounds(DibImage* image, LONG x, LONG y, LONG width, LONG height,
                                                   LONG minAlpha, LONG maxAlpha, RECT* bounds) = 0;
  virtual HRESULT IMAGEUTILITY_CALL GetAlphaBoundsRaw(const void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y,
                                                      LONG width, LONG height, LONG minAlpha, LONG maxAlpha,
                                                      RECT* bounds) = 0;
  virtual HRESULT IMAGEUTILITY_CALL GetKeyBounds(DibImage* image, LONG x, LONG y, LONG width, LONG height, COLORREF key,
                                                 RECT* bounds) = 0;
  virtual HRESULT IMAGEUTILITY_CALL GetKeyBoundsRaw(const void* bits, const BITMAPINFOHEADER* header, LONG x, LONG y,
                                                    LONG width, LONG height, COLORREF key, RECT* bounds) = 0;
};

// {7C7C783B-389B-449E-B872-92A62A7E377E}
inline constexpr IID IID_IImageFiles = {0x7C7C783B, 0x389B, 0x449E, {0xB8, 0x72, 0x92, 0xA6, 0x2A, 0x7E, 0x37, 0x7E}};

// Records of IImageFiles. Each begins with its own size in bytes (cbSize),
// set by the host, so that later versions can add fields at the end: a size
// below the first version's is refused with E_INVALIDARG, a larger one is
// accepted and only the known fields are read or written.

// How to load a file image. A null options pointer loads frame 0 at 32 bits
// with no orientation, no shrinking and no metadata.
struct ImageLoadOptions {
  DWORD cbSize;       // sizeof(ImageLoadOptions)
  LONG bitsPerPixel;  // 24 or 32, as LoadImageFile
  LONG frame;         // 0-based frame (GIF) or page (TIFF); 0 for every other format
  DWORD flags;        // IU_LOAD_*
  LONG minWidth;      // shrink-on-load hint: the smallest size the host needs,
  LONG minHeight;     // after orientation; 0 on an axis sets no bound; both 0: full size
};

// What a file image holds, without decoding its pixels.
struct ImageFileInfo {
  DWORD cbSize;       // sizeof(ImageFileInfo), set by the host
  LONG width;         // the frame as stored, before orientation
  LONG height;        // rows, positive
  LONG bitsPerPixel;  // as the file stores its pixels (GetImageFileInfo's biBitCount)
  LONG dpiX;          // dots per inch, rounded; 96 when the file states none
  LONG dpiY;
  LONG frameCount;   // frames (GIF) or pages (TIFF); 1 for every other format
  LONG orientation;  // the stored orientation 1-8 (EXIF or TIFF tag); 1 when none is stated
  LONG format;       // IU_IMAGE_FORMAT_*, or -1 for a format the backend recognised by itself
};

// Metadata handed out by a load. Each block is memory of the component that
// the host frees with IImageFiles::FreeMemory (on Windows the blocks come from
// CoTaskMemAlloc, so CoTaskMemFree frees them too). A block the file lacks is
// null with size 0. `exif` is the TIFF-structured EXIF body ("II*" or "MM*"),
// without the "Exif\0\0" prefix JPEG puts before it.
struct ImageMetadata {
  DWORD cbSize;  // sizeof(ImageMetadata), set by the host
  ULONG iccSize;
  BYTE* icc;
  ULONG exifSize;
  BYTE* exif;
};

// ImageSaveOptions.format and ImageFileInfo.format

// ImageSaveOptions.chroma (JPEG; 0 chooses 4:2:0)

// ImageSaveOptions.flags

// How to save an image. Quality 0 and compression level -1 choose the
// format's default (JPEG 90, WebP 80, PNG level 6).
struct ImageSaveOptions {
  DWORD cbSize;        // sizeof(ImageSaveOptions)
  LONG format;         // IU_IMAGE_FORMAT_*
  LONG quality;        // 1-100 (JPEG, WebP), 0: default
  LONG chroma;         // IU_CHROMA_* (JPEG), 0: 4:2:0
  DWORD flags;         // IU_SAVE_*
  LONG compression;    // PNG zlib level 0-9, -1: default
  LONG xPelsPerMeter;  // resolution to state; 0 on either axis states none
  LONG yPelsPerMeter;
  ULONG iccSize;  // ICC profile to embed (JPEG, PNG, TIFF, WebP), or null and 0
  const BYTE* icc;
  ULONG exifSize;  // EXIF block to embed (JPEG, PNG, WebP), with or without "Exif\0\0"
  const BYTE* exif;
};

// Files and memory: loading with options, frames, orientation, metadata and
// shrink-on-load, and saving with format options and metadata. Served by the
// same object as IImageUtility (QueryInterface with IID_IImageFiles). Memory
// that a method hands out is freed with FreeMemory.
struct IImageFiles : public IUnknown {
  virtual HRESULT IMAGEUTILITY_CALL GetMemoryImageInfo(const void* data, ULONG size, LONG frame,
                                                       ImageFileInfo* info) = 0;
  virtual HRESULT IMAGEUTILITY_CALL LoadMemoryImage(const void* data, ULONG size, const ImageLoadOptions* options,
                                                    DibImage** image, ImageMetadata* metadata) = 0;
  virtual HRESULT IMAGEUTILITY_CALL GetFileImageInfo(const WCHAR* path, LONG frame, ImageFileInfo* info) = 0;
  virtual HRESULT IMAGEUTILITY_CALL LoadFileImage(const WCHAR* path, const ImageLoadOptions* options, DibImage** image,
                                                  ImageMetadata* metadata) = 0;
  virtual HRESULT IMAGEUTILITY_CALL SaveFileImage(const WCHAR* path, DibImage* image,
                                                  const ImageSaveOptions* options) = 0;
  virtual HRESULT IMAGEUTILITY_CALL SaveMemoryImage(DibImage* image, const ImageSaveOptions* options, void** data,
                                                    ULONG* size) = 0;
  virtual HRESULT IMAGEUTILITY_CALL FreeMemory(void* block) = 0;
  // The source rectangle onto four destination points through their
  // projective map, so that straight lines stay straight (WarpImageKeyed
  // splits the quadrilateral into two affine triangles). Points, modes, keys
  // and clipping as WarpImageKeyed; points that do not form a strictly
  // convex quadrilateral give E_INVALIDARG.
  virtual HRESULT IMAGEUTILITY_CALL WarpImagePerspective(DibImage* dst, const POINT* points, LONG count, DibImage* src,
                                                         LONG sx, LONG sy, LONG sw, LONG sh, LONG mode, LONG reserved,
                                                         COLORREF key1, COLORREF key2) = 0;
};

#if !defined(_WIN32)
// The module's exports, for Linux hosts that link libimageutility.so directly
// (Windows declares them in its own headers).
extern "C" {
HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
HRESULT DllCanUnloadNow();
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
}
#endif

// The module's exports, as a host finds them with GetProcAddress or dlsym.
typedef HRESULT(IMAGEUTILITY_CALL* PFN_DllGetClassObject)(REFCLSID clsid, REFIID riid, void** ppv);
typedef HRESULT(IMAGEUTILITY_CALL* PFN_DllCanUnloadNow)();
typedef HRESULT(IMAGEUTILITY_CALL* PFN_DllRegisterServer)();
typedef HRESULT(IMAGEUTILITY_CALL* PFN_DllUnregisterServer)();

// Record layouts that hosts read.
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");
static_assert(sizeof(RGBQUAD) == 4, "RGBQUAD is 4 bytes");
static_assert(sizeof(BITMAPINFO) == 44, "BITMAPINFO with one colour entry is 44 bytes");
static_assert(sizeof(LOGFONTW) == 92, "LOGFONTW is 92 bytes");
static_assert(sizeof(WCHAR) == 2, "WCHAR is a 16-bit code unit");
static_assert(sizeof(LONG) == 4 && sizeof(DWORD) == 4 && sizeof(HRESULT) == 4, "32-bit LONG, DWORD, HRESULT");
static_assert(sizeof(POINT) == 8 && sizeof(SIZE) == 8 && sizeof(RECT) == 16, "POINT, SIZE, RECT");
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");
static_assert(sizeof(GlyphInfo) == 36, "GlyphInfo is 36 bytes");
static_assert(offsetof(GlyphInfo, line) == 4 && offsetof(GlyphInfo, x) == 8 && offsetof(GlyphInfo, x2) == 24 &&
                  offsetof(GlyphInfo, reserved) == 32,
              "GlyphInfo field offsets");
static_assert(offsetof(DibImage, info) == 0, "DibImage begins with its BITMAPINFO");
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(DibImage) == 56, "DibImage is 56 bytes on 32-bit systems");
static_assert(offsetof(DibImage, bitmap) == 44 && offsetof(DibImage, bits) == 48 && offsetof(DibImage, stride) == 52,
              "DibImage field offsets on 32-bit systems");
#else
static_assert(sizeof(DibImage) == 72, "DibImage is 72 bytes on 64-bit systems");
static_assert(offsetof(DibImage, bitmap) == 48 && offsetof(DibImage, bits) == 56 && offsetof(DibImage, stride) == 64,
              "DibImage field offsets on 64-bit systems");
#endif

static_assert(sizeof(ImageLoadOptions) == 24 && offsetof(ImageLoadOptions, minHeight) == 20, "ImageLoadOptions");
static_assert(sizeof(ImageFileInfo) == 36 && offsetof(ImageFileInfo, orientation) == 28, "ImageFileInfo");
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(ImageMetadata) == 20 && offsetof(ImageMetadata, icc) == 8 && offsetof(ImageMetadata, exif) == 16,
              "ImageMetadata on 32-bit systems");
static_assert(sizeof(ImageSaveOptions) == 48 && offsetof(ImageSaveOptions, icc) == 36 &&
                  offsetof(ImageSaveOptions, exifSize) == 40 && offsetof(ImageSaveOptions, exif) == 44,
              "ImageSaveOptions on 32-bit systems");
#else
static_assert(sizeof(ImageMetadata) == 32 && offsetof(ImageMetadata, icc) == 8 && offsetof(ImageMetadata, exif) == 24,
              "ImageMetadata on 64-bit systems");
static_assert(sizeof(ImageSaveOptions) == 64 && offsetof(ImageSaveOptions, icc) == 40 &&
                  offsetof(ImageSaveOptions, exifSize) == 48 && offsetof(ImageSaveOptions, exif) == 56,
              "ImageSaveOptions on 64-bit systems");
#endif

#endif  // __cplusplus

#endif  // IMAGEUTILITY_IMAGEUTILITY_H
