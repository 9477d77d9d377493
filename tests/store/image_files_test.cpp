// IImageFiles: loads from memory and files with options (bits, frames,
// orientation, shrink-on-load, metadata) against the frozen loads and files
// made by an independent tool (tests/data/make_metadata_files.py), saves with
// format options and metadata, and hostile arguments and bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "component.h"
#include "file_support.h"

namespace iu::test {
namespace {

// A committed file under files/ or, given with its folder, elsewhere under tests/data.
Bytes DataFile(const std::string& name) {
  Bytes bytes;
  // "rgb24.png" is read from "files/rgb24.png", while "metadata/profile.icc" has a slash and is
  // used as it stands.
  const std::string path = name.find('/') == std::string::npos ? "files/" + name : name;
  // EXPECT rather than ASSERT, because ASSERT's bare return does not compile in a function that
  // returns a value. After a failed read the test goes on with whatever `bytes` holds.
  EXPECT_TRUE(ReadAll(DataPath(path), &bytes)) << name;
  return bytes;
}

// Callers give flags before frame, but the record is filled by position with frame first, so keep
// the swap when adding a parameter.
ImageLoadOptions LoadOptions(LONG bits = 32, DWORD flags = 0, LONG frame = 0) {
  return ImageLoadOptions{sizeof(ImageLoadOptions), bits, frame, flags, 0, 0};
}

// Zeroing leaves the flags, chroma and metadata pointers unset. Compression needs -1 instead,
// because 0 is a real level, which QualityOrdersFileSizes asks for.
ImageSaveOptions SaveOptions(LONG format) {
  ImageSaveOptions o{};
  o.cbSize = sizeof(o);
  o.format = format;
  o.compression = -1;
  return o;
}

// The zeroed pointers let FreeMetadata run on a record no load has filled. cbSize must be set,
// since a load refuses a record that is too short.
ImageMetadata EmptyMetadata() {
  ImageMetadata m{};
  m.cbSize = sizeof(m);
  return m;
}

// Copies the block, so the caller may free the component's memory afterwards. A null pointer gives
// an empty result whatever `n` says.
Bytes BlockOf(const BYTE* p, ULONG n) {
  return p ? Bytes(p, p + n) : Bytes();
}

// Holds the IImageFiles interface of the base fixture's `utility` for one test. Images that loads
// return are destroyed through `utility`, while saved bytes and metadata blocks go back through
// `files->FreeMemory`.
class ImageFiles : public ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    // A fatal failure here skips the test body but not TearDown, which is why TearDown checks
    // `files` for null.
    ASSERT_EQ(utility->QueryInterface(IID_IImageFiles, reinterpret_cast<void**>(&files)), S_OK);
  }
  void TearDown() override {
    // QueryInterface handed out a reference of its own, so it is given back here, before the base
    // class tears down.
    if (files) files->Release();
    ComponentTest::TearDown();
  }

  // Returns null after recording a failure, so a caller that reads the image must check it first.
  // The caller also destroys it. Flags with IU_LOAD_READ_METADATA need a non-null `m`, or the load
  // answers E_POINTER.
  DibImage* LoadBytes(const Bytes& bytes, const ImageLoadOptions& o, ImageMetadata* m = nullptr) {
    DibImage* image = nullptr;
    const HRESULT hr = files->LoadMemoryImage(bytes.data(), static_cast<ULONG>(bytes.size()), &o, &image, m);
    EXPECT_EQ(hr, S_OK);
    return image;
  }

  // Saves to memory and hands back the bytes (empty on failure, with hr set).
  Bytes Save(DibImage* image, const ImageSaveOptions& o, HRESULT* hr = nullptr) {
    void* data = nullptr;
    ULONG size = 0;
    const HRESULT r = files->SaveMemoryImage(image, &o, &data, &size);
    if (hr) *hr = r;
    // The copy must come before FreeMemory. A refused save leaves `data` null, which gives empty
    // bytes here and is accepted by FreeMemory below.
    Bytes bytes = BlockOf(static_cast<const BYTE*>(data), size);
    EXPECT_EQ(files->FreeMemory(data), S_OK);
    return bytes;
  }

  // Frees the blocks but leaves the pointers in the record, so assign EmptyMetadata() before using
  // the record again, or a later call would free them twice.
  void FreeMetadata(ImageMetadata* m) {
    files->FreeMemory(m->icc);
    files->FreeMemory(m->exif);
  }

  IImageFiles* files = nullptr;
};

// The memory load is the frozen load on the same bytes: identical headers and pixels.
TEST_F(ImageFiles, MemoryLoadsMatchTheFileMethodsByteForByte) {
  for (const char* name : {"palette8.png", "rgba32.png", "rgb48.png", "dpi300.jpg", "grey.jpg", "dpi_cm.tif",
                           "rgba_lzw.tif", "rgb.gif", "rgba.webp", "rgb24_v3.bmp", "rgba_v5.bmp", "rle8.bmp"}) {
    SCOPED_TRACE(name);
    const WidePath path = DataPath(std::string("files/") + name);
    BITMAPINFO header{};
    // A failed header read is tolerated in the Windows builds alone; elsewhere the ASSERT stops
    // the test.
    if (utility->GetImageFileInfo(P(path), &header) != S_OK) {
      ASSERT_TRUE(kWindows);  // WebP without a codec
      continue;
    }
    const Bytes bytes = DataFile(name);
    ImageFileInfo info{};
    info.cbSize = sizeof(info);
    ASSERT_EQ(files->GetMemoryImageInfo(bytes.data(), static_cast<ULONG>(bytes.size()), 0, &info), S_OK);
    EXPECT_EQ(info.width, header.bmiHeader.biWidth);
    EXPECT_EQ(info.height, header.bmiHeader.biHeight);
    EXPECT_EQ(info.bitsPerPixel, header.bmiHeader.biBitCount);
    EXPECT_EQ(info.dpiX, header.bmiHeader.biXPelsPerMeter);
    EXPECT_EQ(info.frameCount, 1);
    EXPECT_EQ(info.orientation, 1);
    for (LONG bits : {24, 32}) {
      // Three routes to one picture: the older file method, the memory load and the file load with
      // options. The older method is the reference for the other two.
      DibImage* frozen = utility->LoadImageFile(P(path), bits);
      DibImage* loaded = LoadBytes(bytes, LoadOptions(bits));
      DibImage* fromFile = nullptr;
      const ImageLoadOptions o = LoadOptions(bits);
      EXPECT_EQ(files->LoadFileImage(P(path), &o, &fromFile, nullptr), S_OK);
      ASSERT_TRUE(frozen && loaded && fromFile);
      // sizeof(BITMAPINFO) takes in the header and the first colour entry, so the comparison is
      // bytewise over both.
      EXPECT_EQ(std::memcmp(&frozen->info, &loaded->info, sizeof(BITMAPINFO)), 0);
      EXPECT_EQ(RecordPixels(frozen), RecordPixels(loaded));
      EXPECT_EQ(RecordPixels(frozen), RecordPixels(fromFile));
      utility->DestroyImage(frozen);
      utility->DestroyImage(loaded);
      utility->DestroyImage(fromFile);
    }
  }
}

// Exact formats come back exactly through memory and through files.
TEST_F(ImageFiles, LosslessRoundTripsThroughMemoryAndFiles) {
  TestFolder folder("image_files_round_trip");
  struct Case {
    LONG format;
    DWORD flags;
    int bits;
  };
  // WebP needs IU_SAVE_LOSSLESS to belong here; the other formats are exact without a flag.
  for (const Case c : {Case{IU_IMAGE_FORMAT_BMP, 0, 24}, Case{IU_IMAGE_FORMAT_BMP, 0, 32},
                       Case{IU_IMAGE_FORMAT_PNG, 0, 24}, Case{IU_IMAGE_FORMAT_PNG, 0, 32},
                       Case{IU_IMAGE_FORMAT_TIFF, 0, 32}, Case{IU_IMAGE_FORMAT_WEBP, IU_SAVE_LOSSLESS, 32}}) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " bits " << c.bits);
    // The negative height makes a top-down source. The loaded record may store its rows the other
    // way round, which is why the pixels are compared through PicturePixel, which counts y from
    // the top, and not as raw memory.
    DibImage* image = PatternImage(utility, 13, -6, c.bits);
    ImageSaveOptions o = SaveOptions(c.format);
    o.flags = c.flags;
    HRESULT hr = S_OK;
    const Bytes bytes = Save(image, o, &hr);
    if (kWindows && c.format == IU_IMAGE_FORMAT_WEBP) {
      EXPECT_EQ(hr, E_NOTIMPL);  // no WebP encoder
      utility->DestroyImage(image);
      continue;
    }
    ASSERT_EQ(hr, S_OK);
    // Each case writes over the same file. A save that left the tail of a longer earlier file in
    // place would fail the comparison with the memory save below.
    const WidePath path = folder.Path("saved.img");
    ASSERT_EQ(files->SaveFileImage(P(path), image, &o), S_OK);
    Bytes written;
    ASSERT_TRUE(ReadAll(path, &written));
    // Holds only if encoding is repeatable: the same image and options must give the same bytes on
    // both calls.
    EXPECT_EQ(written, bytes);
    DibImage* loaded = LoadBytes(bytes, LoadOptions(c.bits));
    ASSERT_NE(loaded, nullptr);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 13; ++x) ASSERT_EQ(PicturePixel(loaded, x, y), PicturePixel(image, x, y)) << x << "," << y;
    utility->DestroyImage(loaded);
    utility->DestroyImage(image);
  }
}

// Under wine the imaging component ignores JPEG quality and subsampling, and
// the component says so rather than write its defaults.
bool WineRefusesJpegOptions(HRESULT hr) {
  // False tells the caller to go on with its checks, which is the answer on other systems whatever
  // `hr` is. On Windows any result besides S_OK and E_NOTIMPL is recorded as a failure.
  if (!kWindows) return false;
  EXPECT_TRUE(hr == S_OK || hr == E_NOTIMPL);
  return hr == E_NOTIMPL;
}

TEST_F(ImageFiles, QualityOrdersFileSizes) {
  DibImage* image = PatternImage(utility, 96, 64, 24);
  for (LONG format : {IU_IMAGE_FORMAT_JPEG, IU_IMAGE_FORMAT_WEBP}) {
    if (kWindows && format == IU_IMAGE_FORMAT_WEBP) continue;
    // Starting from 0 makes the first comparison a check that something was written. A failed save
    // has size 0 and so fails the comparison at any quality.
    std::size_t previous = 0;
    for (LONG quality : {5, 30, 60, 95}) {
      ImageSaveOptions o = SaveOptions(format);
      o.quality = quality;
      HRESULT hr = S_OK;
      const std::size_t size = Save(image, o, &hr).size();
      // Leaves the quality loop only; the PNG part below still runs.
      if (WineRefusesJpegOptions(hr)) break;
      EXPECT_GT(size, previous) << "format " << format << " quality " << quality;
      previous = size;
    }
  }
  // A PNG level changes the size too, never the pixels.
  ImageSaveOptions fast = SaveOptions(IU_IMAGE_FORMAT_PNG), small = fast;
  // 0 and 9 are the ends of the accepted range; HostileSaveArgumentsWriteNothing shows 10 refused.
  // Level 0 must give the larger file.
  fast.compression = 0;
  small.compression = 9;
  HRESULT hr = S_OK;
  const std::size_t fastSize = Save(image, fast, &hr).size();
  if (kWindows) {
    EXPECT_EQ(hr, E_NOTIMPL);  // the imaging component has no level option
  } else {
    EXPECT_GT(fastSize, Save(image, small).size());
  }
  utility->DestroyImage(image);
}

TEST_F(ImageFiles, JpegOptionsChangeTheEncoding) {
  DibImage* image = PatternImage(utility, 48, 32, 32);
  ImageSaveOptions o = SaveOptions(IU_IMAGE_FORMAT_JPEG);
  const Bytes base = Save(image, o);
  EXPECT_FALSE(base.empty());
  // Full-resolution colour takes more bytes than the default, so the size shows that the option
  // reached the encoder.
  o.chroma = IU_CHROMA_444;
  HRESULT hr = S_OK;
  const Bytes full = Save(image, o, &hr);
  if (!WineRefusesJpegOptions(hr)) {
    EXPECT_GT(full.size(), base.size());
  }
  // Back to the default, so that the progressive flag is the one difference from the first save.
  o.chroma = 0;
  o.flags = IU_SAVE_PROGRESSIVE;
  const Bytes progressive = Save(image, o, &hr);
  if (kWindows) {
    EXPECT_EQ(hr, E_NOTIMPL);  // the imaging component writes baseline only
  } else {
    ASSERT_EQ(hr, S_OK);
    // A progressive frame: SOF2.
    bool sof2 = false;
    // Looks for the byte pair FF C2. Within JPEG's compressed data an FF is followed by 00 or a
    // restart marker, so the pair does not turn up there by chance. Writing `i + 1 < size` keeps
    // an empty result from wrapping the unsigned bound.
    for (std::size_t i = 0; i + 1 < progressive.size(); ++i)
      sof2 |= progressive[i] == 0xFF && progressive[i + 1] == 0xC2;
    EXPECT_TRUE(sof2);
  }
  utility->DestroyImage(image);
}

// Upright corner colours of the quadrant picture (stored: red, green above
// blue, white) for each orientation, read from the EXIF body.
TEST_F(ImageFiles, OrientationTurnsThePicturesUpright) {
  Bytes bytes = DataFile("quadrants6.jpg");
  // The orientation value of the fixture's EXIF body: its only 06 00 after the tag 12 01 03 00.
  std::size_t at = 0;
  // A directory entry is a 2-byte tag, a 2-byte type, a 4-byte count and then the value, so the
  // value starts 8 bytes after the tag. The bytes are little-endian, so the one at `at` is its low
  // byte. The bound keeps both value bytes inside the file.
  for (std::size_t i = 0; i + 10 < bytes.size(); ++i)
    if (bytes[i] == 0x12 && bytes[i + 1] == 0x01 && bytes[i + 2] == 0x03 && bytes[i + 3] == 0) at = i + 8;
  ASSERT_NE(at, 0u);
  // Guards the search: the fixture must say 6 at this place before the loop below overwrites it.
  ASSERT_EQ(bytes[at], 6);
  constexpr std::uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF;
  struct Case {
    int orientation;
    std::uint32_t topLeft, topRight, bottomLeft, bottomRight;
  };
  // Orientation 6 needs a quarter turn clockwise: the stored left column, blue below red, becomes
  // the top row, blue then red, and the right column becomes white then green. That gives {6, B,
  // R, W, G}.
  constexpr Case kCases[] = {{1, R, G, B, W}, {2, G, R, W, B}, {3, W, B, G, R}, {4, B, W, R, G},
                             {5, R, B, G, W}, {6, B, R, W, G}, {7, W, G, B, R}, {8, G, W, R, B}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.orientation);
    bytes[at] = static_cast<std::uint8_t>(c.orientation);
    ImageFileInfo info{};
    info.cbSize = sizeof(info);
    ASSERT_EQ(files->GetMemoryImageInfo(bytes.data(), static_cast<ULONG>(bytes.size()), 0, &info), S_OK);
    EXPECT_EQ(info.orientation, c.orientation);
    // The info call reports the stored width, 16 for all eight orientations, even where the
    // upright picture is 8 wide.
    EXPECT_EQ(info.width, 16);
    DibImage* stored = LoadBytes(bytes, LoadOptions(24));
    DibImage* upright = LoadBytes(bytes, LoadOptions(24, IU_LOAD_APPLY_ORIENTATION));
    ASSERT_TRUE(stored && upright);
    EXPECT_EQ(stored->info.bmiHeader.biWidth, 16);
    // Orientations 5 to 8 exchange rows and columns, so 16 x 8 becomes 8 x 16.
    const bool swapped = c.orientation >= 5;
    const LONG w = upright->info.bmiHeader.biWidth, h = upright->info.bmiHeader.biHeight;
    EXPECT_EQ(w, swapped ? 8 : 16);
    EXPECT_EQ(h, swapped ? 16 : 8);
    // Quadrant centres, away from the edges JPEG blurs; colours within 24.
    auto closeTo = [&](int x, int y, std::uint32_t rgb) {
      const std::uint32_t p = PicturePixel(upright, x, y);
      // Compares blue, green and red and leaves alpha out. The channels are signed ints, so a
      // difference in either direction comes out right.
      for (int shift : {0, 8, 16}) {
        const int got = (p >> shift) & 0xFF, want = (rgb >> shift) & 0xFF;
        if (got - want > 24 || want - got > 24) return false;
      }
      return true;
    };
    // Multiplying before dividing keeps the centres exact: (4, 2), (12, 2), (4, 6) and (12, 6) at
    // 16 x 8, and (2, 4), (6, 4), (2, 12) and (6, 12) at 8 x 16.
    EXPECT_TRUE(closeTo(w / 4, h / 4, c.topLeft));
    EXPECT_TRUE(closeTo(3 * w / 4, h / 4, c.topRight));
    EXPECT_TRUE(closeTo(w / 4, 3 * h / 4, c.bottomLeft));
    EXPECT_TRUE(closeTo(3 * w / 4, 3 * h / 4, c.bottomRight));
    utility->DestroyImage(stored);
    utility->DestroyImage(upright);
  }
}

// The photo's profile and EXIF body come out as the tool wrote them (the
// orientation reset to 1 when the pixels were turned), and go back into every
// format that holds them.
TEST_F(ImageFiles, MetadataSurvivesLoadAndSave) {
  const Bytes profile = DataFile("metadata/profile.icc");
  Bytes exif = DataFile("metadata/exif6.bin");
  for (const char* name : {"quadrants6.jpg", "quadrants6.png"}) {
    SCOPED_TRACE(name);
    const Bytes bytes = DataFile(name);
    ImageMetadata m = EmptyMetadata();
    DibImage* image = nullptr;
    ImageLoadOptions o = LoadOptions(32, IU_LOAD_READ_METADATA);
    const HRESULT hr = files->LoadMemoryImage(bytes.data(), static_cast<ULONG>(bytes.size()), &o, &image, &m);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(BlockOf(m.icc, m.iccSize), profile);
    EXPECT_EQ(BlockOf(m.exif, m.exifSize), exif);
    utility->DestroyImage(image);
    // Must come before `m` is emptied for the second load, or the pointers to these blocks would
    // be lost.
    FreeMetadata(&m);

    // Turned upright: the same EXIF body saying orientation 1.
    o.flags |= IU_LOAD_APPLY_ORIENTATION;
    m = EmptyMetadata();
    ASSERT_EQ(files->LoadMemoryImage(bytes.data(), static_cast<ULONG>(bytes.size()), &o, &image, &m), S_OK);
    Bytes reset = exif;
    // The body ends with a 4-byte link, and the 4 bytes before it are the value field, so size - 8
    // is the low byte of the orientation. This depends on the fixture's orientation entry being
    // the last one.
    reset[reset.size() - 8] = 1;  // the orientation entry's value, just before the next-directory link
    EXPECT_EQ(BlockOf(m.exif, m.exifSize), reset);
    EXPECT_EQ(image->info.bmiHeader.biWidth, 8);

    for (LONG format : {IU_IMAGE_FORMAT_JPEG, IU_IMAGE_FORMAT_PNG, IU_IMAGE_FORMAT_WEBP}) {
      SCOPED_TRACE(format);
      ImageSaveOptions s = SaveOptions(format);
      // The save options point into the blocks `m` owns, so `m` is freed at the end of the pass,
      // after the last save that uses them.
      s.icc = m.icc, s.iccSize = m.iccSize, s.exif = m.exif, s.exifSize = m.exifSize;
      HRESULT saved = S_OK;
      const Bytes out = Save(image, s, &saved);
      if (kWindows && format == IU_IMAGE_FORMAT_WEBP) {
        EXPECT_EQ(saved, E_NOTIMPL);  // no WebP encoder
        continue;
      }
      ASSERT_EQ(saved, S_OK);
      ImageMetadata back = EmptyMetadata();
      // Asks for turning again on purpose. The image is now 8 x 16, so a saved body that still
      // said 6 would turn it to 16 wide and fail the width check below.
      DibImage* again = LoadBytes(out, LoadOptions(32, IU_LOAD_READ_METADATA | IU_LOAD_APPLY_ORIENTATION), &back);
      EXPECT_EQ(BlockOf(back.icc, back.iccSize), profile);
      EXPECT_EQ(BlockOf(back.exif, back.exifSize), reset);
      ASSERT_NE(again, nullptr);
      EXPECT_EQ(again->info.bmiHeader.biWidth, 8);  // orientation 1 now: not turned again
      utility->DestroyImage(again);
      FreeMetadata(&back);
    }
    // The save can reset the orientation itself.
    ImageSaveOptions s = SaveOptions(IU_IMAGE_FORMAT_JPEG);
    // Passes the untouched body, which still says 6, beside pixels already upright. Reading back 1
    // therefore shows that the save rewrote the value.
    s.exif = exif.data(), s.exifSize = static_cast<ULONG>(exif.size()), s.flags = IU_SAVE_RESET_ORIENTATION;
    ImageFileInfo info{};
    info.cbSize = sizeof(info);
    const Bytes out = Save(image, s);
    ASSERT_EQ(files->GetMemoryImageInfo(out.data(), static_cast<ULONG>(out.size()), 0, &info), S_OK);
    EXPECT_EQ(info.orientation, 1);
    // Formats that cannot hold a block say so.
    s = SaveOptions(IU_IMAGE_FORMAT_BMP);
    s.icc = m.icc, s.iccSize = m.iccSize;
    HRESULT refused = S_OK;
    // A block the format cannot hold refuses the whole save instead of being dropped silently. The
    // result is E_NOTIMPL, unlike the E_INVALIDARG given for malformed options.
    EXPECT_TRUE(Save(image, s, &refused).empty());
    EXPECT_EQ(refused, E_NOTIMPL);
    // TIFF takes a profile, as TiffKeepsItsProfile shows, but refuses EXIF. The fresh options drop
    // the profile set for BMP, so EXIF is the sole reason for the refusal.
    s = SaveOptions(IU_IMAGE_FORMAT_TIFF);
    s.exif = m.exif, s.exifSize = m.exifSize;
    EXPECT_TRUE(Save(image, s, &refused).empty());
    EXPECT_EQ(refused, E_NOTIMPL);
    utility->DestroyImage(image);
    FreeMetadata(&m);
  }
}

TEST_F(ImageFiles, TiffKeepsItsProfile) {
  if (kWindows) GTEST_SKIP() << "the imaging component's TIFF path embeds no metadata";
  const Bytes profile = DataFile("metadata/profile.icc");
  DibImage* image = PatternImage(utility, 5, 4, 32);
  ImageSaveOptions s = SaveOptions(IU_IMAGE_FORMAT_TIFF);
  s.icc = profile.data(), s.iccSize = static_cast<ULONG>(profile.size());
  const Bytes out = Save(image, s);
  ImageMetadata m = EmptyMetadata();
  DibImage* again = LoadBytes(out, LoadOptions(32, IU_LOAD_READ_METADATA), &m);
  EXPECT_EQ(BlockOf(m.icc, m.iccSize), profile);
  // A file without an EXIF block leaves the pointer null, not an empty allocation.
  EXPECT_EQ(m.exif, nullptr);
  utility->DestroyImage(again);
  utility->DestroyImage(image);
  FreeMetadata(&m);
}

TEST_F(ImageFiles, FramesAndPages) {
  const Bytes gif = DataFile("frames.gif");
  ImageFileInfo info{};
  info.cbSize = sizeof(info);
  // Frames count from 0, so 2 is the last of three and 3 is the first index refused.
  ASSERT_EQ(files->GetMemoryImageInfo(gif.data(), static_cast<ULONG>(gif.size()), 2, &info), S_OK);
  EXPECT_EQ(info.frameCount, 3);
  EXPECT_EQ(info.format, IU_IMAGE_FORMAT_GIF);
  EXPECT_EQ(files->GetMemoryImageInfo(gif.data(), static_cast<ULONG>(gif.size()), 3, &info), E_INVALIDARG);
  DibImage* frame = LoadBytes(gif, LoadOptions(32, 0, 2));
  ASSERT_NE(frame, nullptr);
  {
    // Composed as the independent tool composes it; where a frame was
    // cleared the canvas is transparent (its colour does not matter).
    const Bytes expected = DataFile("frames.gif.2.rgba");
    ASSERT_EQ(frame->info.bmiHeader.biWidth, 8);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) {
        // The expected data is raw RGBA in rows of 8 pixels from the top: pixel (3, 2) starts at
        // (2 * 8 + 3) * 4 = 76.
        const std::uint8_t* e = &expected[static_cast<std::size_t>(y * 8 + x) * 4];
        const std::uint32_t p = PicturePixel(frame, x, y);
        // With alpha 0 the colour may differ between tools, so only alpha is compared. Otherwise
        // the RGBA bytes are packed as 0xAARRGGBB: 255, 0, 0 becomes 0xFFFF0000.
        if (e[3] == 0)
          EXPECT_EQ(p >> 24, 0u) << x << "," << y;
        else
          EXPECT_EQ(p, 0xFF000000u | e[0] << 16 | e[1] << 8 | e[2]) << x << "," << y;
      }
  }
  utility->DestroyImage(frame);
  // A non-null start value proves that the failing load itself clears the output. It must not be
  // dereferenced.
  DibImage* none = reinterpret_cast<DibImage*>(0x1);
  const ImageLoadOptions beyond = LoadOptions(32, 0, 3);
  EXPECT_EQ(files->LoadMemoryImage(gif.data(), static_cast<ULONG>(gif.size()), &beyond, &none, nullptr), E_INVALIDARG);
  EXPECT_EQ(none, nullptr);

  const Bytes tif = DataFile("pages.tif");
  ASSERT_EQ(files->GetMemoryImageInfo(tif.data(), static_cast<ULONG>(tif.size()), 1, &info), S_OK);
  EXPECT_EQ(info.frameCount, 2);
  // The size belongs to the page asked for, index 1 here.
  EXPECT_EQ(info.width, 3);
  EXPECT_EQ(info.height, 4);
  DibImage* page = LoadBytes(tif, LoadOptions(24, 0, 1));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->info.bmiHeader.biWidth, 3);
  // The bottom right pixel of the 3 x 4 page; a 24-bit record reads back with alpha 255.
  EXPECT_EQ(PicturePixel(page, 2, 3), 0xFF0000FFu);  // blue
  utility->DestroyImage(page);
}

// The decoder may return anything from the hint up, never less.
TEST_F(ImageFiles, ShrinkOnLoadNeverGoesBelowTheHint) {
  DibImage* image = PatternImage(utility, 64, 48, 24);
  struct Case {
    LONG minWidth, minHeight;
    LONG width, height;  // JPEG: whole eighths; other formats: whole
  };
  // JPEG comes out at 1/8, 1/4, 1/2 or full size: 8 x 6, 16 x 12, 32 x 24 or 64 x 48. The smallest
  // that covers both hints is expected. For 16 x 13, 16 x 12 is one row short, so 32 x 24 is
  // chosen; 33 x 1 is wider than 32, so the picture stays whole. A 0 leaves that side free, and
  // two zeros mean no shrinking.
  constexpr Case kCases[] = {{0, 0, 64, 48},   {8, 0, 8, 6},    {8, 6, 8, 6},        {9, 0, 16, 12},
                             {16, 13, 32, 24}, {33, 1, 64, 48}, {1000, 1000, 64, 48}};
  for (LONG format : {IU_IMAGE_FORMAT_JPEG, IU_IMAGE_FORMAT_WEBP, IU_IMAGE_FORMAT_PNG}) {
    if (kWindows && format == IU_IMAGE_FORMAT_WEBP) continue;
    const Bytes bytes = Save(image, SaveOptions(format));
    for (const Case& c : kCases) {
      SCOPED_TRACE(testing::Message() << "format " << format << " hint " << c.minWidth << "x" << c.minHeight);
      ImageLoadOptions o = LoadOptions(32);
      o.minWidth = c.minWidth, o.minHeight = c.minHeight;
      DibImage* loaded = LoadBytes(bytes, o);
      ASSERT_NE(loaded, nullptr);
      const LONG w = loaded->info.bmiHeader.biWidth, h = loaded->info.bmiHeader.biHeight;
      // The hint is capped at the picture's own size, because a load does not enlarge: 1000 x 1000
      // asks for no more than 64 x 48.
      EXPECT_GE(w, std::min<LONG>(c.minWidth, 64));
      EXPECT_GE(h, std::min<LONG>(c.minHeight, 48));
      if (format == IU_IMAGE_FORMAT_JPEG && !kWindows) {
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
      }
      if (format == IU_IMAGE_FORMAT_PNG) {
        EXPECT_EQ(w, 64);
      }
      utility->DestroyImage(loaded);
    }
  }
  // The hint names the upright size: an orientation-6 photo is 8 x 16 upright.
  const Bytes turned = DataFile("quadrants6.jpg");
  ImageLoadOptions o = LoadOptions(32, IU_LOAD_APPLY_ORIENTATION);
  o.minWidth = 4, o.minHeight = 8;
  DibImage* small = LoadBytes(turned, o);
  ASSERT_NE(small, nullptr);
  EXPECT_GE(small->info.bmiHeader.biWidth, 4);
  EXPECT_GE(small->info.bmiHeader.biHeight, 8);
  if (!kWindows) {
    // Half of 8 x 16 is 4 x 8, which meets the hint exactly. Had the hint been held against the
    // stored 16 x 8, a height of 8 would have ruled out shrinking and the upright height would be
    // 16.
    EXPECT_EQ(small->info.bmiHeader.biHeight, 8);
  }
  utility->DestroyImage(small);
  utility->DestroyImage(image);
}

TEST_F(ImageFiles, HostileArgumentsGetClearResults) {
  const Bytes png = DataFile("rgb24.png");
  const auto n = static_cast<ULONG>(png.size());
  const ImageLoadOptions ok = LoadOptions();
  DibImage* image = reinterpret_cast<DibImage*>(0x1);
  ImageFileInfo info{};
  info.cbSize = sizeof(info);
  // Empty and null buffers.
  EXPECT_EQ(files->LoadMemoryImage(nullptr, 0, &ok, &image, nullptr), E_FAIL);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(files->LoadMemoryImage(png.data(), 0, &ok, &image, nullptr), E_FAIL);
  // Null with a length is a caller's mistake, E_INVALIDARG, while a length of 0 counts as an
  // unreadable picture, E_FAIL, with or without a pointer.
  EXPECT_EQ(files->LoadMemoryImage(nullptr, 100, &ok, &image, nullptr), E_INVALIDARG);
  EXPECT_EQ(files->GetMemoryImageInfo(nullptr, 0, 0, &info), E_FAIL);
  EXPECT_EQ(files->GetMemoryImageInfo(nullptr, 0x7FFFFFFF, 0, &info), E_INVALIDARG);
  EXPECT_EQ(files->LoadMemoryImage(png.data(), n, &ok, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(files->GetMemoryImageInfo(png.data(), n, 0, nullptr), E_POINTER);
  // Every truncation of a real file is refused or decoded, never more.
  for (ULONG cut = 1; cut < n; cut += 7) {
    // Either outcome is accepted, since the point is that a cut file is handled without reading
    // past `cut`. A partly decoded image still has to be destroyed.
    if (files->LoadMemoryImage(png.data(), cut, &ok, &image, nullptr) == S_OK) utility->DestroyImage(image);
  }
  // Records: too short refused, longer accepted with only the known part read.
  for (const DWORD size : {DWORD{0}, DWORD{sizeof(ImageLoadOptions) - 4}}) {
    ImageLoadOptions shortOptions = ok;
    shortOptions.cbSize = size;
    EXPECT_EQ(files->LoadMemoryImage(png.data(), n, &shortOptions, &image, nullptr), E_INVALIDARG);
  }
  // Stands for a caller built with a larger record: cbSize covers the extra fields too, and their
  // all-ones values must not disturb the load.
  struct {
    ImageLoadOptions options;
    DWORD later[4];
  } longer{ok, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}};
  longer.options.cbSize = sizeof(longer);
  ASSERT_EQ(files->LoadMemoryImage(png.data(), n, &longer.options, &image, nullptr), S_OK);
  utility->DestroyImage(image);
  info.cbSize = sizeof(info) - 1;
  EXPECT_EQ(files->GetMemoryImageInfo(png.data(), n, 0, &info), E_INVALIDARG);
  ImageMetadata m = EmptyMetadata();
  m.cbSize = 4;
  const ImageLoadOptions meta = LoadOptions(32, IU_LOAD_READ_METADATA);
  EXPECT_EQ(files->LoadMemoryImage(png.data(), n, &meta, &image, &m), E_INVALIDARG);
  // Asking for metadata without a record to put it in is E_POINTER; a record with too small a
  // cbSize, just above, is E_INVALIDARG.
  EXPECT_EQ(files->LoadMemoryImage(png.data(), n, &meta, &image, nullptr), E_POINTER);
  // Option values.
  for (ImageLoadOptions bad : {LoadOptions(16), LoadOptions(32, 0x80), LoadOptions(32, 0, -1)}) {
    // One fault at a time: an unsupported bit count, an unknown flag and a negative frame.
    EXPECT_EQ(files->LoadMemoryImage(png.data(), n, &bad, &image, nullptr), E_INVALIDARG);
    EXPECT_EQ(image, nullptr);
  }
  // A picture header near 2^31 pixels a side: refused by the picture limit.
  Bytes huge = png;
  // A PNG starts with an 8-byte signature, then a 4-byte length and a 4-byte chunk type, so bytes
  // 16 to 19 are the width, high byte first: 0x7FFFFFF0.
  huge[16] = 0x7F, huge[17] = 0xFF, huge[18] = 0xFF, huge[19] = 0xF0;
  // Undoes the shortened cbSize set earlier, which would otherwise bring E_INVALIDARG before the
  // picture is looked at.
  info.cbSize = sizeof(info);
  EXPECT_EQ(files->GetMemoryImageInfo(huge.data(), n, 0, &info), E_FAIL);
}

TEST_F(ImageFiles, DamagedMetadataFailsOnlyTheLoadsThatAskForIt) {
  // The 12 bytes matched below include the name's closing zero. After them come the chunk's number
  // at offset 12 and the chunk count at 13, so writing 2 there leaves the profile one chunk short.
  Bytes jpeg = DataFile("quadrants6.jpg");
  // The profile's one chunk claims to be the first of two.
  for (std::size_t i = 0; i + 14 < jpeg.size(); ++i)
    if (std::memcmp(&jpeg[i], "ICC_PROFILE", 12) == 0) jpeg[i + 13] = 2;
  ImageMetadata m = EmptyMetadata();
  DibImage* image = reinterpret_cast<DibImage*>(0x1);
  const ImageLoadOptions meta = LoadOptions(32, IU_LOAD_READ_METADATA);
  EXPECT_EQ(files->LoadMemoryImage(jpeg.data(), static_cast<ULONG>(jpeg.size()), &meta, &image, &m),
            static_cast<HRESULT>(0x8007000DL));
  // The pixels are sound, yet no image is returned: a load that was asked for metadata succeeds
  // with all of it or hands back nothing.
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(m.icc, nullptr);
  DibImage* plain = LoadBytes(jpeg, LoadOptions());
  EXPECT_NE(plain, nullptr);
  utility->DestroyImage(plain);
}

TEST_F(ImageFiles, HostileSaveArgumentsWriteNothing) {
  DibImage* image = PatternImage(utility, 4, 3, 32);
  TestFolder folder("image_files_refused");
  const WidePath path = folder.Path("never.img");
  ImageSaveOptions bad[8];
  // Each record starts out valid and then gets one bad field, so a refusal can be traced to that
  // field.
  for (ImageSaveOptions& o : bad) o = SaveOptions(IU_IMAGE_FORMAT_JPEG);
  bad[0].cbSize = sizeof(ImageSaveOptions) - 1;
  bad[1].format = 6;
  bad[2].quality = 101;
  bad[3].chroma = 411;
  bad[4].compression = 10;
  bad[5].iccSize = 10;              // with a null pointer
  bad[6].flags = IU_SAVE_LOSSLESS;  // a WebP option on a JPEG
  bad[7].flags = 0x100;
  for (const ImageSaveOptions& o : bad) {
    // Both outputs start with junk values, so the checks below prove that a refused save clears
    // them.
    void* data = reinterpret_cast<void*>(0x1);
    ULONG size = 7;
    EXPECT_EQ(files->SaveMemoryImage(image, &o, &data, &size), E_INVALIDARG);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(files->SaveFileImage(P(path), image, &o), E_INVALIDARG);
  }
  const ImageSaveOptions good = SaveOptions(IU_IMAGE_FORMAT_PNG);
  void* data = nullptr;
  ULONG size = 0;
  EXPECT_EQ(files->SaveMemoryImage(nullptr, &good, &data, &size), E_INVALIDARG);
  EXPECT_EQ(files->SaveMemoryImage(image, nullptr, &data, &size), E_INVALIDARG);
  // Missing output pointers give E_POINTER; a missing image, options record or path gives
  // E_INVALIDARG.
  EXPECT_EQ(files->SaveMemoryImage(image, &good, nullptr, &size), E_POINTER);
  EXPECT_EQ(files->SaveFileImage(nullptr, image, &good), E_INVALIDARG);
  // Checked after all the file saves, so it covers each of them: a refusal must come before the
  // file is created, or must leave none behind.
  EXPECT_TRUE(folder.Names().empty());
  EXPECT_EQ(files->FreeMemory(nullptr), S_OK);
  utility->DestroyImage(image);
}

}  // namespace
}  // namespace iu::test
