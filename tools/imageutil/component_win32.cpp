// Windows: the registered class through COM, or imageutility.dll loaded by path.
#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <vector>

#include "component.h"

namespace imageutil {
namespace {

WString ProgramFolder() {
  std::vector<wchar_t> buffer(32768);
  const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  WString path(buffer.data(), n);
  const auto slash = path.find_last_of(L"\\/");
  return slash == WString::npos ? WString(L".") : path.substr(0, slash);
}

WString Environment(const wchar_t* name) {
  std::vector<wchar_t> buffer(32768);
  const DWORD n = ::GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
  return n > 0 && n < buffer.size() ? WString(buffer.data(), n) : WString();
}

std::string LastErrorText() {
  return "Win32 error " + std::to_string(::GetLastError());
}

void Write(HANDLE handle, FILE* stream, const std::string& text) {
  DWORD mode = 0;
  if (handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode)) {
    // A real console takes UTF-16; pipes and files get the UTF-8 bytes.
    WString wide;
    if (!Utf8ToUtf16(text, &wide)) wide = L"?";
    DWORD written = 0;
    ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

bool Component::Open(std::string* error) {
  Close();
  comInitialised_ = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  WString path = Environment(L"IMAGEUTILITY_LIBRARY");
  std::string tried;
  if (path.empty()) {
    const HRESULT hr = ::CoCreateInstance(CLSID_ImageUtilityObject, nullptr, CLSCTX_INPROC_SERVER, IID_IImageUtility,
                                          reinterpret_cast<void**>(&utility_));
    if (SUCCEEDED(hr) && utility_) {
      origin_ = "registered class";
    } else {
      utility_ = nullptr;
      tried += "\n  CoCreateInstance: " + ResultName(hr);
      path = ProgramFolder() + L"\\imageutility.dll";
    }
  }
  if (!utility_) {
    HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
      tried += "\n  " + Utf16ToUtf8(path) + ": " + LastErrorText();
    } else {
      library_ = module;
      auto getClassObject = reinterpret_cast<PFN_DllGetClassObject>(
          reinterpret_cast<void*>(::GetProcAddress(module, "DllGetClassObject")));
      std::string why;
      if (CreateFromLibrary(getClassObject, &why)) {
        origin_ = Utf16ToUtf8(path);
      } else {
        tried += "\n  " + Utf16ToUtf8(path) + ": " + why;
      }
    }
  }
  if (!utility_) {
    Close();
    *error =
        "cannot load the component (register imageutility.dll with regsvr32, put it next to imageutil.exe, "
        "or set IMAGEUTILITY_LIBRARY to its path):" +
        tried;
    return false;
  }
  if (FAILED(utility_->QueryInterface(IID_IImageBounds, reinterpret_cast<void**>(&bounds_))) || !bounds_) {
    bounds_ = nullptr;
    Close();
    *error = "the component does not serve IImageBounds";
    return false;
  }
  return true;
}

void Component::Close() {
  if (bounds_) bounds_->Release();
  if (utility_) utility_->Release();
  bounds_ = nullptr;
  utility_ = nullptr;
  if (library_) {
    auto module = static_cast<HMODULE>(library_);
    auto canUnload =
        reinterpret_cast<PFN_DllCanUnloadNow>(reinterpret_cast<void*>(::GetProcAddress(module, "DllCanUnloadNow")));
    if (!canUnload || canUnload() == S_OK) ::FreeLibrary(module);
    library_ = nullptr;
  }
  if (comInitialised_) ::CoUninitialize();
  comInitialised_ = false;
  origin_.clear();
}

bool PathExists(const WString& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const WString& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void WriteOut(const std::string& text) {
  Write(::GetStdHandle(STD_OUTPUT_HANDLE), stdout, text);
}

void WriteErr(const std::string& text) {
  Write(::GetStdHandle(STD_ERROR_HANDLE), stderr, text);
}

}  // namespace imageutil
