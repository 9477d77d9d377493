// The system's image codecs on Windows: the Windows Imaging Component.
//
// Each call makes one imaging factory and releases it before returning.
// Decoding reads the first frame from a stream over the caller's memory and
// converts it to 32bppBGRA; encoding writes through WriteSource (which converts
// our rows to whatever the encoder accepts) into a stream on global memory,
// whose real length comes from Stat.
#include <initguid.h>  // defines the WIC GUIDs in this one file

#include <objbase.h>
#include <ocidl.h>
#include <wincodec.h>
#include <windows.h>

#include <cstring>
#include <new>

#include "dib/layout.h"
#include "platform/image_codec.h"

namespace iu::platform {
namespace {

// Holds one interface reference.
template <class T>
class Ref {
 public:
  Ref() = default;
  ~Ref() { Reset(); }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  T** Out() {
    Reset();
    return &p_;
  }
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void Reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  T* Detach() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }

 private:
  T* p_ = nullptr;
};

// COM on this thread for the length of one call. A thread that already has
// another apartment keeps it (RPC_E_CHANGED_MODE): WIC works in either.
class ComScope {
 public:
  ComScope() : hr_(::CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) ::CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  bool ok() const { return SUCCEEDED(hr_) || hr_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT hr_;
};

bool MakeFactory(Ref<IWICImagingFactory>* factory) {
  return SUCCEEDED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                      reinterpret_cast<void**>(factory->Out())));
}

// The first frame of an image file in memory. The stream reads the caller's
// bytes in place, so they must outlive the frame.
bool OpenFrame(IWICImagingFactory* factory, const void* data, std::size_t size, Ref<IWICBitmapFrameDecode>* frame) {
  if (!data || size == 0 || size > 0xFFFFFFFFu) return false;
  Ref<IWICStream> stream;
  if (FAILED(factory->CreateStream(stream.Out()))) return false;
  if (FAILED(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(data)), static_cast<DWORD>(size))))
    return false;
  Ref<IWICBitmapDecoder> decoder;
  if (FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.Out())))
    return false;
  return SUCCEEDED(decoder->GetFrame(0, frame->Out()));
}

int BitsPerPixelOf(IWICImagingFactory* factory, const WICPixelFormatGUID& format) {
  Ref<IWICComponentInfo> info;
  if (FAILED(factory->CreateComponentInfo(format, info.Out()))) return 0;
  Ref<IWICPixelFormatInfo> pixelInfo;
  if (FAILED(info->QueryInterface(IID_IWICPixelFormatInfo, reinterpret_cast<void**>(pixelInfo.Out())))) return 0;
  UINT bits = 0;
  return SUCCEEDED(pixelInfo->GetBitsPerPixel(&bits)) ? static_cast<int>(bits) : 0;
}

// Whether a frame carries transparency: its pixel format has an alpha
// channel, or it is indexed and its palette has an entry that is not opaque
// (palette alpha, a GIF's transparent index, a PNG transparency chunk).
bool CarriesTransparency(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, const WICPixelFormatGUID& format) {
  Ref<IWICComponentInfo> info;
  Ref<IWICPixelFormatInfo2> pixelInfo;
  BOOL alpha = FALSE;
  if (SUCCEEDED(factory->CreateComponentInfo(format, info.Out())) &&
      SUCCEEDED(info->QueryInterface(IID_IWICPixelFormatInfo2, reinterpret_cast<void**>(pixelInfo.Out()))) &&
      SUCCEEDED(pixelInfo->SupportsTransparency(&alpha)) && alpha)
    return true;
  Ref<IWICPalette> palette;
  if (FAILED(factory->CreatePalette(palette.Out())) || FAILED(frame->CopyPalette(palette.get()))) return false;
  BOOL paletteAlpha = FALSE;
  return SUCCEEDED(palette->HasAlpha(&paletteAlpha)) && paletteAlpha;
}

// A bitmap source over the caller's rows, so that WriteSource reads them in
// place in either orientation. Heap-allocated and reference counted: an
// encoder may keep a reference until it is released.
class RowSource final : public IWICBitmapSource {
 public:
  explicit RowSource(const SystemEncodeRequest& r) : r_(r) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IWICBitmapSource) {
      *ppv = static_cast<IWICBitmapSource*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG n = ::InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  HRESULT STDMETHODCALLTYPE GetSize(UINT* width, UINT* height) override {
    if (!width || !height) return E_INVALIDARG;
    *width = static_cast<UINT>(r_.width);
    *height = static_cast<UINT>(r_.rows);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPixelFormat(WICPixelFormatGUID* format) override {
    if (!format) return E_INVALIDARG;
    if (r_.sourceBitCount == 24)
      *format = GUID_WICPixelFormat24bppBGR;
    else
      *format = r_.keepAlpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat32bppBGR;
    return S_OK;
  }
  // 0 when no resolution is stated: the encoders then write none (a source
  // resolution would be copied into the file when none is set on the frame).
  HRESULT STDMETHODCALLTYPE GetResolution(double* dpiX, double* dpiY) override {
    if (!dpiX || !dpiY) return E_INVALIDARG;
    *dpiX = r_.dpiX;
    *dpiY = r_.dpiY;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette*) override { return WINCODEC_ERR_PALETTEUNAVAILABLE; }
  HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT stride, UINT bufferSize, BYTE* buffer) override {
    const WICRect whole{0, 0, static_cast<INT>(r_.width), static_cast<INT>(r_.rows)};
    const WICRect& rc = rect ? *rect : whole;
    if (!buffer || rc.X < 0 || rc.Y < 0 || rc.Width < 0 || rc.Height < 0 ||
        static_cast<long long>(rc.X) + rc.Width > r_.width || static_cast<long long>(rc.Y) + rc.Height > r_.rows)
      return E_INVALIDARG;
    if (rc.Width == 0 || rc.Height == 0) return S_OK;
    const long long pixelBytes = r_.sourceBitCount / 8;
    const long long rowBytes = pixelBytes * rc.Width;
    if (stride < rowBytes || static_cast<long long>(stride) * (rc.Height - 1) + rowBytes > bufferSize)
      return E_INVALIDARG;
    for (INT y = 0; y < rc.Height; ++y) {
      const std::uint8_t* from = r_.top + static_cast<std::ptrdiff_t>(rc.Y + y) * r_.step + rc.X * pixelBytes;
      std::memcpy(buffer + static_cast<std::size_t>(stride) * y, from, static_cast<std::size_t>(rowBytes));
    }
    return S_OK;
  }

 private:
  ~RowSource() = default;
  SystemEncodeRequest r_;
  LONG refs_ = 1;
};

// Writes one encoder option; an encoder without the option refuses it, which
// is not an error.
void WriteOption(IPropertyBag2* bag, const wchar_t* name, VARTYPE type, float realValue, BYTE byteValue) {
  PROPBAG2 option{};
  option.pstrName = const_cast<LPOLESTR>(name);
  VARIANT value;
  ::VariantInit(&value);
  value.vt = type;
  if (type == VT_R4)
    value.fltVal = realValue;
  else
    value.bVal = byteValue;
  bag->Write(1, &option, &value);
}

void ReleaseHGlobalStream(void* owner) {
  auto* stream = static_cast<IStream*>(owner);
  HGLOBAL memory = nullptr;
  if (SUCCEEDED(::GetHGlobalFromStream(stream, &memory))) ::GlobalUnlock(memory);
  stream->Release();  // frees the memory (created with fDeleteOnRelease)
}

}  // namespace

bool SystemDescribeImage(const void* data, std::size_t size, SystemImageInfo* info) {
  if (!info) return false;
  ComScope com;
  if (!com.ok()) return false;
  Ref<IWICImagingFactory> factory;
  Ref<IWICBitmapFrameDecode> frame;
  if (!MakeFactory(&factory) || !OpenFrame(factory.get(), data, size, &frame)) return false;
  UINT width = 0, height = 0;
  WICPixelFormatGUID format{};
  if (FAILED(frame->GetSize(&width, &height)) || FAILED(frame->GetPixelFormat(&format))) return false;
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return false;
  const int bits = BitsPerPixelOf(factory.get(), format);
  if (bits <= 0) return false;
  double dpiX = 0, dpiY = 0;
  if (FAILED(frame->GetResolution(&dpiX, &dpiY))) dpiX = dpiY = 0;
  info->width = static_cast<LONG>(width);
  info->height = static_cast<LONG>(height);
  info->bitsPerPixel = bits;
  info->dpiX = dpiX;
  info->dpiY = dpiY;
  return true;
}

bool SystemDecodeImage(const void* data, std::size_t size, DecodeTarget* target) {
  if (!target || (target->BitCount() != 24 && target->BitCount() != 32)) return false;
  ComScope com;
  if (!com.ok()) return false;
  Ref<IWICImagingFactory> factory;
  Ref<IWICBitmapFrameDecode> frame;
  if (!MakeFactory(&factory) || !OpenFrame(factory.get(), data, size, &frame)) return false;
  UINT width = 0, height = 0;
  if (FAILED(frame->GetSize(&width, &height)) || width == 0 || height == 0 || width > 0x7FFFFFFFu ||
      height > 0x7FFFFFFFu)
    return false;
  double dpiX = 0, dpiY = 0;
  if (FAILED(frame->GetResolution(&dpiX, &dpiY))) dpiX = dpiY = 0;
  WICPixelFormatGUID format{};
  if (FAILED(frame->GetPixelFormat(&format))) return false;
  // 16-bit premultiplied RGBA (TIFF with associated alpha) is converted here,
  // by the rule of the Linux TIFF reader, which wine's converters lack: each
  // sample keeps its high byte, then colour = c x 255 / a, truncated, at most
  // 255, and 0 where alpha is 0.
  const bool premultiplied16 = IsEqualGUID(format, GUID_WICPixelFormat64bppPRGBA) != 0;
  Ref<IWICBitmapSource> bgra;
  if (!premultiplied16 && FAILED(::WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.get(), bgra.Out())))
    return false;
  IWICBitmapSource* source = premultiplied16 ? static_cast<IWICBitmapSource*>(frame.get()) : bgra.get();
  // The target checks the size against its limits before anything is allocated.
  if (!target->Allocate(static_cast<LONG>(width), static_cast<LONG>(height), dpiX, dpiY)) return false;
  if (CarriesTransparency(factory.get(), frame.get(), format)) target->MarkTransparent();
  const std::uint64_t sourceRowBytes = std::uint64_t{width} * (premultiplied16 ? 8 : 4);
  if (sourceRowBytes > static_cast<std::uint64_t>(kMaxSectionBytes)) return false;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  auto* line = new (std::nothrow) BYTE[static_cast<std::size_t>(sourceRowBytes)];
  auto* quads = premultiplied16 ? new (std::nothrow) BYTE[rowBytes] : line;
  bool ok = line && quads;
  for (UINT y = 0; y < height && ok; ++y) {
    const WICRect rect{0, static_cast<INT>(y), static_cast<INT>(width), 1};
    const auto bytes = static_cast<UINT>(sourceRowBytes);
    ok = SUCCEEDED(source->CopyPixels(&rect, bytes, bytes, line));
    if (!ok) break;
    if (premultiplied16) {
      for (UINT x = 0; x < width; ++x) {
        std::uint16_t rgba[4];
        std::memcpy(rgba, line + x * 8, 8);
        const unsigned a = rgba[3] >> 8;
        for (int i = 0; i < 3; ++i) {
          const unsigned v = a ? (rgba[i] >> 8) * 255u / a : 0;
          quads[x * 4 + 2 - i] = static_cast<BYTE>(v > 255 ? 255 : v);
        }
        quads[x * 4 + 3] = static_cast<BYTE>(a);
      }
    }
    std::uint8_t* to = target->Row(static_cast<LONG>(y));
    if (target->BitCount() == 32) {
      std::memcpy(to, quads, rowBytes);
    } else {
      for (UINT x = 0; x < width; ++x) {
        to[x * 3] = quads[x * 4];
        to[x * 3 + 1] = quads[x * 4 + 1];
        to[x * 3 + 2] = quads[x * 4 + 2];
      }
    }
  }
  if (quads != line) delete[] quads;
  delete[] line;
  return ok;
}

bool SystemEncodeImage(const SystemEncodeRequest& r, SystemEncodedBytes* out) {
  if (!out || !r.top || r.width <= 0 || r.rows <= 0 || (r.sourceBitCount != 24 && r.sourceBitCount != 32)) return false;
  GUID container;
  switch (r.encoder) {
    case SystemEncoder::kPng:
      container = GUID_ContainerFormatPng;
      break;
    case SystemEncoder::kJpeg:
      container = GUID_ContainerFormatJpeg;
      break;
    case SystemEncoder::kTiff:
      container = GUID_ContainerFormatTiff;
      break;
    default:
      return false;  // no WebP encoder in the imaging component
  }
  const bool alpha = r.keepAlpha && r.sourceBitCount == 32 && r.encoder != SystemEncoder::kJpeg;
  ComScope com;
  if (!com.ok()) return false;
  Ref<IWICImagingFactory> factory;
  if (!MakeFactory(&factory)) return false;
  Ref<IWICBitmapEncoder> encoder;
  if (FAILED(factory->CreateEncoder(container, nullptr, encoder.Out()))) return false;
  Ref<IStream> stream;
  if (FAILED(::CreateStreamOnHGlobal(nullptr, TRUE, stream.Out()))) return false;
  if (FAILED(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache))) return false;
  Ref<IWICBitmapFrameEncode> frame;
  Ref<IPropertyBag2> options;
  if (FAILED(encoder->CreateNewFrame(frame.Out(), options.Out()))) return false;
  if (options) {
    if (r.encoder == SystemEncoder::kJpeg) {
      WriteOption(options.get(), L"ImageQuality", VT_R4, static_cast<float>(r.jpegQuality) / 100.0f, 0);
      WriteOption(options.get(), L"JpegYCrCbSubsampling", VT_UI1, 0,
                  r.jpegFullChroma ? WICJpegYCrCbSubsampling444 : WICJpegYCrCbSubsampling420);
    } else if (r.encoder == SystemEncoder::kTiff && r.tiffLzw) {
      WriteOption(options.get(), L"TiffCompressionMethod", VT_UI1, 0, WICTiffCompressionLZW);
    }
  }
  if (FAILED(frame->Initialize(options.get()))) return false;
  if (FAILED(frame->SetSize(static_cast<UINT>(r.width), static_cast<UINT>(r.rows)))) return false;
  if (r.dpiX > 0 && r.dpiY > 0) frame->SetResolution(r.dpiX, r.dpiY);
  WICPixelFormatGUID format = alpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
  if (FAILED(frame->SetPixelFormat(&format))) return false;
  auto* source = new (std::nothrow) RowSource(r);
  if (!source) return false;
  const HRESULT written = frame->WriteSource(source, nullptr);
  source->Release();
  if (FAILED(written) || FAILED(frame->Commit()) || FAILED(encoder->Commit())) return false;
  STATSTG stat{};
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return false;
  HGLOBAL memory = nullptr;
  if (FAILED(::GetHGlobalFromStream(stream.get(), &memory))) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(::GlobalLock(memory));
  if (!bytes || stat.cbSize.QuadPart > ::GlobalSize(memory)) {
    if (bytes) ::GlobalUnlock(memory);
    return false;
  }
  out->data = bytes;
  out->size = static_cast<std::size_t>(stat.cbSize.QuadPart);
  out->owner = stream.Detach();
  out->release = ReleaseHGlobalStream;
  return true;
}

}  // namespace iu::platform
