/* A host written in plain C against its own method tables, independent of
 * the component's C++ declarations: it catches a reordered slot, an added
 * virtual destructor or a wrong calling convention, which a C++ host compiled
 * against the same header cannot see. From the public header it takes only
 * the selector constants, which are plain C.
 *
 * Usage: c_host <path of the library>. Exit status 0 when every check passes. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <imageutility/imageutility.h>

#if defined(_WIN32)
#include <windows.h>
/* Under __stdcall the called function removes its own arguments from the stack on 32-bit Windows,
   so an entry declared without HOST_CALL would leave the stack pointer wrong after the call. On
   x64 the keyword changes nothing. */
#define HOST_CALL __stdcall
typedef HMODULE Library;
static Library OpenLibrary(const char* path) {
  return LoadLibraryA(path);
}
static void* Symbol(Library lib, const char* name) {
  return (void*)GetProcAddress(lib, name);
}
#else
#include <dlfcn.h>
#define HOST_CALL
typedef void* Library;
static Library OpenLibrary(const char* path) {
  /* RTLD_NOW resolves the library's undefined functions at load, so an unresolved one fails here
     and not in the middle of the checks. RTLD_LOCAL keeps its symbols out of global lookup; the
     host reaches them through dlsym alone. */
  return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}
static void* Symbol(Library lib, const char* name) {
  return dlsym(lib, name);
}
#endif

/* Fixed at 32 bits, because a long has 64 on 64-bit Linux. Being signed, it holds failure codes,
   whose top bit is set, as negative numbers. */
typedef int32_t HostResult;
/* The fields take 4 + 2 + 2 + 8 = 16 bytes with no padding, the layout the component reads through
   the riid and class pointers. */
typedef struct {
  uint32_t d1;
  uint16_t d2, d3;
  uint8_t d4[8];
} GUID_;

/* The literal does not fit a positive int32_t, so it is written unsigned and cast. The constant is
   then negative like the returned value, and == compares two numbers of the same type. */
static const HostResult kInvalidArg = (HostResult)0x80070057u;

/* Selector values are part of the interface: hosts built against any earlier
 * header pass these numbers. */
_Static_assert(IU_FILTER_POINT == 0 && IU_FILTER_BILINEAR == 1, "filter modes");
_Static_assert(IU_FILE_FORMAT_BMP == 0 && IU_FILE_FORMAT_JPEG == 1 && IU_FILE_FORMAT_PNG == 2 &&
                   IU_FILE_FORMAT_TIFF == 3 && IU_FILE_FORMAT_WEBP == 4 && IU_FILE_FORMAT_JPEG_PROGRESSIVE == 5,
               "file formats");
_Static_assert(IU_QUALITY_BEST == 1 && IU_QUALITY_SMALLEST == 2 && IU_QUALITY_MEDIUM == 3, "quality selectors");
_Static_assert(IU_MASK_FORMAT_BMP == 0 && IU_MASK_FORMAT_RAW == 3, "mask formats");
_Static_assert(IU_EFFECT_DROP_SHADOW == 1 && IU_EFFECT_BEVEL == 2 && IU_EFFECT_BLURRED_SILHOUETTE == 3, "effects");
_Static_assert(IU_BEVEL_RAISED == 0 && IU_BEVEL_SUNKEN == 1 && IU_BEVEL_FLAT == 2, "bevel styles");
_Static_assert(IU_TEXT_ALIGN_LEFT == 0 && IU_TEXT_ALIGN_CENTER == 1 && IU_TEXT_ALIGN_RIGHT == 2, "text alignment");
_Static_assert(IU_TEXT_SHADOW_NONE == 0 && IU_TEXT_SHADOW_SOFT == 1, "text shadow");

/* The identifiers are spelled out as numbers instead of being taken from the header, so a changed
   identifier in the component shows up as a failed check. The class identifier is also the one in
   the registry key that linux_host looks up. */
static const GUID_ kClsid = {0x879F8437, 0x39EC, 0x496A, {0x82, 0xC3, 0x5E, 0xC1, 0xF4, 0xC9, 0xBD, 0x18}};
static const GUID_ kIidUtility = {0x8F1F51ED, 0x8EB4, 0x4617, {0x8C, 0x58, 0x04, 0x52, 0x9D, 0x17, 0x6C, 0xD4}};
static const GUID_ kIidBounds = {0xE045A89E, 0x51A5, 0x49DE, {0x8A, 0x87, 0x21, 0x2D, 0xB1, 0x27, 0xA9, 0x18}};
static const GUID_ kIidFactory = {0x00000001, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

/* The three IUnknown methods come first in each of the tables, followed by the interface's own. An
   entry's position is its meaning: the compiler turns the name into an offset and nothing checks
   the name at run time. */
struct FactoryVtbl {
  HostResult(HOST_CALL* QueryInterface)(void* self, const GUID_* riid, void** ppv);
  uint32_t(HOST_CALL* AddRef)(void* self);
  uint32_t(HOST_CALL* Release)(void* self);
  HostResult(HOST_CALL* CreateInstance)(void* self, void* outer, const GUID_* riid, void** ppv);
  HostResult(HOST_CALL* LockServer)(void* self, int32_t lock);
};

/* The method tables in their published order. */
struct UtilityVtbl {
  HostResult(HOST_CALL* QueryInterface)(void* self, const GUID_* riid, void** ppv);
  uint32_t(HOST_CALL* AddRef)(void* self);
  uint32_t(HOST_CALL* Release)(void* self);
  /* A slot this host does not call is a plain pointer that only holds its place. Removing one
     would shift each later entry: CreateImage is slot 6, at byte 48 with 8-byte pointers, because
     six entries precede it. To call such a slot, give it its full signature with HOST_CALL. */
  void* CreateDibBitmap;
  void* DeleteDibBitmap;
  void* CreateImageFromBitmap;
  void*(HOST_CALL* CreateImage)(void* self, int32_t width, int32_t height, int32_t bitCount);
  void*(HOST_CALL* DuplicateImage)(void* self, void* src);
  void* LoadImageFile;
  void* SaveImageFile;
  void* SaveAlphaMaskFile;
  HostResult(HOST_CALL* DestroyImage)(void* self, void* image);
  void* WrapImage;
  void* FreeImageWrapper;
  void* GetImageFileInfo;
  /* The callee writes into the caller's buffer, which must have room for 44 bytes, the size of a
     BITMAPINFO with one color entry. */
  HostResult(HOST_CALL* GetImageHeader)(void* self, void* image, uint8_t* header44);
  void*(HOST_CALL* GetImageBitmap)(void* self, void* image);
  void* CreateScaledImageKeyed;
  void*(HOST_CALL* CreateScaledImage)(void* self, void* src, int32_t width, int32_t height, int32_t mode,
                                      int32_t reserved);
  void* CreateAspectFillImageKeyed;
  void* CreateAspectFitImage;
  void* WarpToNewImageKeyed;
  void* WarpToNewImage;
  void* ApplyImageEffect;
  void* BlendImage;
  void* BlendImageRaw;
  void* BlendImageMasked;
  void* BlendImageKeyed;
  void* BlendImageMaskedRaw;
  void* BlendImageKeyedRaw;
  void* BlendImageScaledEx;
  void* BlendImageScaled;
  void* BlendImageScaledExRaw;
  void* BlendImageScaledRaw;
  HostResult(HOST_CALL* CopyImageRect)(void* self, void* dst, int32_t x, int32_t y, int32_t w, int32_t h, void* src,
                                       int32_t sx, int32_t sy);
  void* CopyImageRectRaw;
  void* BlendImageMaskedAlpha;
  void* BlendImageKeyedAlpha;
  void* CopyImageMasked;
  void* CopyImageKeyed;
  void* BlendImageMaskedAlphaRaw;
  void* BlendImageKeyedAlphaRaw;
  void* CopyImageMaskedRaw;
  void* CopyImageKeyedRaw;
  void* CopyImageScaledKeyed;
  void* CopyImageScaled;
  void* CopyImageScaledKeyedRaw;
  void* CopyImageScaledRaw;
  void* WarpImageKeyed;
  void* WarpImageKeyedRaw;
  void* WarpImage;
  void* WarpImageRaw;
  void* FillShapeAlphaRange;
  void* FillShapeAlphaRangeRaw;
  void* FillShape;
  void* FillShapeRaw;
  void* FillRect;
  void* FillRectRaw;
  void* SoftenKeyEdges;
  void* SoftenKeyEdgesRaw;
  void* CompositeOver;
  void* CompositeOverRaw;
  HostResult(HOST_CALL* SetAlpha)(void* self, void* image, int32_t x, int32_t y, int32_t w, int32_t h, int32_t alpha);
  void* SetAlphaRaw;
  void* InvertAlpha;
  void* InvertAlphaRaw;
  void* CreateTextImage;
  /* Slot 67 counting from 0. A slot added or dropped anywhere before it moves it, so the call
     through it in main tests the length of the table as well as this method. */
  HostResult(HOST_CALL* MeasureText)(void* self, int32_t maxWidth, int32_t maxHeight, const uint16_t* text,
                                     int32_t reserved, uint32_t textColor, uint32_t shadowColor, int32_t shadow,
                                     const void* font, int32_t lineSpacing, int32_t alignment, int32_t* size,
                                     void* glyphs, int32_t maxGlyphs, int32_t* count);
};

/* Bounds is a separate table reached through QueryInterface, not a continuation of the utility's.
   Its last entry, GetKeyBoundsRaw, is slot 8. */
struct BoundsVtbl {
  HostResult(HOST_CALL* QueryInterface)(void* self, const GUID_* riid, void** ppv);
  uint32_t(HOST_CALL* AddRef)(void* self);
  uint32_t(HOST_CALL* Release)(void* self);
  void* GetContentBounds;
  void* GetContentBoundsRaw;
  void* GetAlphaBounds;
  void* GetAlphaBoundsRaw;
  void* GetKeyBounds;
  HostResult(HOST_CALL* GetKeyBoundsRaw)(void* self, const void* bits, const void* header, int32_t x, int32_t y,
                                         int32_t w, int32_t h, uint32_t key, int32_t* bounds);
};

/* An interface pointer points at an object whose first field is the address of its method table.
   These structs describe that field alone; the host receives pointers to them from the component
   and must not allocate or copy one. */
typedef struct {
  const struct FactoryVtbl* lpVtbl;
} Factory;
typedef struct {
  const struct UtilityVtbl* lpVtbl;
} Utility;
typedef struct {
  const struct BoundsVtbl* lpVtbl;
} Bounds;

static int failures = 0;
/* A failed check is counted and the run goes on, so code that needs the checked pointer must test
   it again. The condition is evaluated once, which lets calls with effects such as Release stand
   inside it. The do/while makes the macro one statement that takes a semicolon. */
#define CHECK(cond)                                                           \
  do {                                                                        \
    if (!(cond)) {                                                            \
      fprintf(stderr, "c_host: check failed line %d: %s\n", __LINE__, #cond); \
      ++failures;                                                             \
    }                                                                         \
  } while (0)

/* Control runs from the exports to a class factory, from there to the utility object and on to its
   second interface, and then back down through the releases until the module reports that it may
   unload. Wrong usage exits with 2, a failed load or check with 1. */
int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: c_host <library>\n");
    return 2;
  }
  Library lib = OpenLibrary(argv[1]);
  if (!lib) {
    fprintf(stderr, "c_host: cannot load %s\n", argv[1]);
    return 1;
  }
  typedef HostResult(HOST_CALL * GetClassObjectFn)(const GUID_*, const GUID_*, void**);
  typedef HostResult(HOST_CALL * CanUnloadFn)(void);
  GetClassObjectFn getClassObject = (GetClassObjectFn)Symbol(lib, "DllGetClassObject");
  CanUnloadFn canUnload = (CanUnloadFn)Symbol(lib, "DllCanUnloadNow");
  CHECK(getClassObject && canUnload);
  /* The registration exports are only looked up and not called, so a run leaves the registry as it
     was. */
  CHECK(Symbol(lib, "DllRegisterServer") && Symbol(lib, "DllUnregisterServer"));
  if (!getClassObject || !canUnload) return 1;

  Factory* factory = NULL;
  CHECK(getClassObject(&kClsid, &kIidFactory, (void**)&factory) == 0 && factory);
  if (!factory) return 1;
  Utility* u = NULL;
  CHECK(factory->lpVtbl->CreateInstance(factory, NULL, &kIidUtility, (void**)&u) == 0 && u);
  /* Release returns the references left. Zero means that the new utility object holds no reference
     to the factory that made it. */
  CHECK(factory->lpVtbl->Release(factory) == 0);
  if (!u) return 1;

  /* Slots spread over the whole table. */
  void* image = u->lpVtbl->CreateImage(u, 5, -3, 32);
  CHECK(image != NULL);
  uint8_t header[44];
  /* The filler makes bytes the call leaves unwritten visible: an untouched width would read as
     0xEEEEEEEE and not as 5. */
  memset(header, 0xEE, sizeof header);
  CHECK(u->lpVtbl->GetImageHeader(u, image, header) == 0);
  int32_t width, height;
  /* In a BITMAPINFOHEADER the width is at byte 4, the height at 8 and the 16-bit depth at 14. The
     height must come back as -3, since the sign marks the top row as first in memory. memcpy reads
     the fields without alignment or aliasing trouble. */
  memcpy(&width, header + 4, 4);
  memcpy(&height, header + 8, 4);
  CHECK(width == 5 && height == -3 && header[14] == 32);
  CHECK(u->lpVtbl->GetImageBitmap(u, image) != NULL);
  /* The rectangle takes a positive height of 3 although the image was created with -3. Alpha 200
     is set before the image is duplicated, because the copy is later expected to carry it. */
  CHECK(u->lpVtbl->SetAlpha(u, image, 0, 0, 5, 3, 200) == 0);
  void* copy = u->lpVtbl->DuplicateImage(u, image);
  CHECK(copy != NULL);
  CHECK(u->lpVtbl->CopyImageRect(u, copy, 0, 0, 5, 3, image, 0, 0) == 0);
  /* A selector through its slot: both filters scale, another mode is refused. */
  {
    void* scaled = u->lpVtbl->CreateScaledImage(u, image, 10, 6, IU_FILTER_POINT, 0);
    /* The null test comes first, so DestroyImage is skipped when scaling failed. The target of 10
       x 6 doubles the 5 x 3 source. */
    CHECK(scaled != NULL && u->lpVtbl->DestroyImage(u, scaled) == 0);
    scaled = u->lpVtbl->CreateScaledImage(u, image, 10, 6, IU_FILTER_BILINEAR, 0);
    CHECK(scaled != NULL && u->lpVtbl->DestroyImage(u, scaled) == 0);
    CHECK(u->lpVtbl->CreateScaledImage(u, image, 10, 6, IU_FILTER_BILINEAR + 1, 0) == NULL);
  }
  /* The record layout: bits follow the bitmap handle after the 44-byte header. */
  {
    void* bits;
    /* The handle must be aligned to its own size. With 8-byte pointers it starts at 48 after 4
       bytes of padding, which puts the bits at 56; with 4-byte pointers it starts at 44 and the
       bits at 48. */
    memcpy(&bits, (uint8_t*)copy + (sizeof(void*) == 8 ? 56 : 48), sizeof bits);
    /* Byte 3 of a 32-bit pixel is its alpha, so the first pixel of the copy must show the 200 set
       on the source. */
    CHECK(bits != NULL && ((uint8_t*)bits)[3] == 200);
  }
  CHECK(u->lpVtbl->DestroyImage(u, copy) == 0);
  CHECK(u->lpVtbl->DestroyImage(u, image) == 0);
  CHECK(u->lpVtbl->DestroyImage(u, NULL) != 0);
  /* The last slot: a null size pointer is refused with E_INVALIDARG. */
  CHECK(u->lpVtbl->MeasureText(u, 10, 10, NULL, 0, 0, 0, IU_TEXT_SHADOW_NONE, NULL, 100, IU_TEXT_ALIGN_LEFT, NULL, NULL,
                               0, NULL) == kInvalidArg);

  Bounds* b = NULL;
  /* The second interface belongs to the same object and adds a reference to it, which makes two.
     Releasing b must therefore return 1, and the final release of u returns 0. */
  CHECK(u->lpVtbl->QueryInterface(u, &kIidBounds, (void**)&b) == 0 && b);
  if (b) {
    CHECK(b->lpVtbl->GetKeyBoundsRaw(b, NULL, NULL, 0, 0, 1, 1, 0, NULL) == kInvalidArg);
    /* A real scan through the last slot: one visible pixel of a 3 x 2 image. */
    {
      void* scan = u->lpVtbl->CreateImage(u, 3, 2, 32);
      uint8_t scanHeader[44];
      /* No edge of a valid result is -1, so an array left unwritten cannot pass. */
      int32_t bounds[4] = {-1, -1, -1, -1};
      void* scanBits;
      CHECK(scan != NULL && u->lpVtbl->GetImageHeader(u, scan, scanHeader) == 0);
      memcpy(&scanBits, (uint8_t*)scan + (sizeof(void*) == 8 ? 56 : 48), sizeof scanBits);
      ((uint8_t*)scanBits)[4 * 4 + 0] = 9; /* memory row 1 (the top row), column 1 */
      CHECK(b->lpVtbl->GetKeyBoundsRaw(b, scanBits, scanHeader, 0, 0, 3, 2, 0, bounds) == 0);
      /* Elements 0 and 2 are the horizontal edges, 1 and 3 the vertical ones. The edges are
         inclusive and y counts from the top, so a single pixel gives equal pairs: 1, 0, 1, 0. The
         other pixels must still equal the key 0, as they do in a new image. */
      CHECK(bounds[0] == 1 && bounds[1] == 0 && bounds[2] == 1 && bounds[3] == 0);
      CHECK(u->lpVtbl->DestroyImage(u, scan) == 0);
    }
    CHECK(b->lpVtbl->Release(b) == 1);
  }
  CHECK(canUnload() == 1); /* S_FALSE: the object is alive */
  CHECK(u->lpVtbl->Release(u) == 0);
  /* Asked only after the last reference is gone. A reference leaked by any call above would keep
     the answer at 1. */
  CHECK(canUnload() == 0);
  if (failures == 0) printf("c_host: all checks passed\n");
  return failures ? 1 : 0;
}
