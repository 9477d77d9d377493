// Windows: the registered class through COM, or imageutility.dll loaded by path.
#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <vector>

#include "component.h"

namespace imageutil {
namespace {

// Asks for the path of the running executable, not the current directory, and cuts it at the last
// separator of either kind.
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
  // A value too long for the buffer makes the call return the size it needs, which is not below
  // `buffer.size()`. That case, an unset variable and an empty one all come back as an empty
  // string.
  return n > 0 && n < buffer.size() ? WString(buffer.data(), n) : WString();
}

// Reads the calling thread's last error, so it has to run before another system call replaces that
// value.
std::string LastErrorText() {
  return "Win32 error " + std::to_string(::GetLastError());
}

// `GetConsoleMode` succeeds only on a console handle, which is how a console is told from a
// redirected stream.
void Write(HANDLE handle, FILE* stream, const std::string& text) {
  DWORD mode = 0;
  if (handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode)) {
    // A real console takes UTF-16; pipes and files get the UTF-8 bytes.
    WString wide;
    // Text that is not valid UTF-8 can't be converted, so a question mark stands in for the whole
    // of it.
    if (!Utf8ToUtf16(text, &wide)) wide = L"?";
    DWORD written = 0;
    ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stream);
  // Hands the bytes on at once, so a program reading the pipe doesn't wait for the buffer to fill.
  std::fflush(stream);
}

}  // namespace

// Has two routes to the object: the registered class through COM, then a DLL loaded by path.
// Setting the variable skips the first. Either way `utility_` tells the later steps whether an
// object exists, and `tried` gathers the reasons for failure.
bool Component::Open(std::string* error) {
  Close();
  // S_FALSE, meaning COM was already initialised on this thread, also counts as success and also
  // needs its own `CoUninitialize`. When the thread already has another threading model the call
  // fails, and `Close` must then not undo it.
  comInitialised_ = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  WString path = Environment(L"IMAGEUTILITY_LIBRARY");
  std::string tried;
  if (path.empty()) {
    const HRESULT hr = ::CoCreateInstance(CLSID_ImageUtilityObject, nullptr, CLSCTX_INPROC_SERVER, IID_IImageUtility,
                                          reinterpret_cast<void**>(&utility_));
    if (SUCCEEDED(hr) && utility_) {
      // `library_` stays null on this route, so `Close` leaves the unloading of the DLL to COM.
      origin_ = "registered class";
    } else {
      utility_ = nullptr;
      tried += "\n  CoCreateInstance: " + ResultName(hr);
      // `path` is filled only now, so the DLL beside the program is the fallback for a failed
      // registration lookup and not for a wrong path in the variable.
      path = ProgramFolder() + L"\\imageutility.dll";
    }
  }
  if (!utility_) {
    // The flag makes the search for the DLL's own dependencies start in the folder given in `path`
    // instead of the program's folder.
    HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
      tried += "\n  " + Utf16ToUtf8(path) + ": " + LastErrorText();
    } else {
      // Recorded before the object is created, so that the `Close` below can free the module if
      // creation fails.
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
    // Nulled so that `Close` releases only `utility_`.
    bounds_ = nullptr;
    Close();
    *error = "the component does not serve IImageBounds";
    return false;
  }
  return true;
}

// The order matters: interfaces go first, because their code lives in the DLL, then the module,
// and COM last. Everything is reset on the way, so a second call does nothing.
void Component::Close() {
  if (bounds_) bounds_->Release();
  if (utility_) utility_->Release();
  bounds_ = nullptr;
  utility_ = nullptr;
  if (library_) {
    auto module = static_cast<HMODULE>(library_);
    auto canUnload =
        reinterpret_cast<PFN_DllCanUnloadNow>(reinterpret_cast<void*>(::GetProcAddress(module, "DllCanUnloadNow")));
    // A library without the export is freed outright. One that answers anything but S_OK still has
    // objects or locks in use, and stays loaded although the handle is dropped.
    if (!canUnload || canUnload() == S_OK) ::FreeLibrary(module);
    library_ = nullptr;
  }
  // Balances the one successful `CoInitializeEx` in `Open`; an extra call would take away an
  // initialisation that belongs to someone else on this thread.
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

bool MakeFolder(const WString& path) {
  // Creation also fails for a folder that already exists, which the second test counts as success.
  // Only the last part of the path is created.
  return ::CreateDirectoryW(path.c_str(), nullptr) || IsDirectory(path);
}

std::string ReadProblem(const WString& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // Anything but a denied access, a malformed name or an unreachable drive included, reads as
    // "no such file".
    return ::GetLastError() == ERROR_ACCESS_DENIED ? "permission denied" : "no such file";
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "it is a folder";
  // Sharing read, write and delete lets the test open succeed beside other programs that have the
  // file open, as long as they allow reading themselves.
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return ::GetLastError() == ERROR_ACCESS_DENIED ? "permission denied" : "cannot be opened (" + LastErrorText() + ")";
  }
  ::CloseHandle(file);
  return {};
}

// Looks at the folder first, then at the path itself, then at writing and space; the first
// obstacle found is the answer.
std::string WriteProblem(const WString& path, std::uint64_t bytes) {
  const auto slash = path.find_last_of(L"\\/");
  const WString folder = slash == WString::npos ? WString(L".")
                         : slash == 0           ? path.substr(0, 1)
                                                : path.substr(0, slash);
  const std::string shown = Utf16ToUtf8(folder);
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return "no such folder '" + shown + "'";
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return "'" + shown + "' is not a folder";
  if (IsDirectory(path)) return "it is a folder";
  // Whether the folder takes a new file: a probe that deletes itself.
  const WString probe = folder + L"\\.imageutil-probe";
  // CREATE_NEW never touches a file that already has the probe's name, and the delete-on-close
  // flag removes the probe when its handle is closed.
  HANDLE file = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // Only these two errors show that the folder refuses files. Others, such as a probe name
    // already taken, prove nothing, so the check moves on to free space.
    if (::GetLastError() == ERROR_ACCESS_DENIED || ::GetLastError() == ERROR_WRITE_PROTECT) {
      return "the folder '" + shown + "' is not writable";
    }
  } else {
    ::CloseHandle(file);
  }
  ULARGE_INTEGER free{};
  // The first output is the space available to the calling user, which a quota can make smaller
  // than the free space of the disk. If the call fails, space is not blamed.
  if (::GetDiskFreeSpaceExW(folder.c_str(), &free, nullptr, nullptr) && free.QuadPart < bytes) {
    return "no space left: " + std::to_string(free.QuadPart) + " bytes free in '" + shown + "'";
  }
  return {};
}

namespace {
// Being called at all means that the face exists, so it sets the caller's flag and returns 0 to
// end the enumeration.
int CALLBACK FaceFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}
}  // namespace

// Enumerates the installed fonts under the given name. When one is found the result is the
// caller's own spelling of the name.
std::string FaceUsedFor(const WString& face) {
  LOGFONTW font{};
  // With this character set the enumeration covers the face in all its character sets, so a symbol
  // font is found as well.
  font.lfCharSet = DEFAULT_CHARSET;
  // Stops one short of the array, so the last element keeps the zero from the initialiser and ends
  // the string.
  const std::size_t n = face.size() < LF_FACESIZE - 1 ? face.size() : LF_FACESIZE - 1;
  for (std::size_t i = 0; i < n; ++i) font.lfFaceName[i] = face[i];
  HDC dc = ::GetDC(nullptr);
  bool found = false;
  ::EnumFontFamiliesExW(dc, &font, FaceFound, reinterpret_cast<LPARAM>(&found), 0);
  ::ReleaseDC(nullptr, dc);
  if (found) return Utf16ToUtf8(face);
  // Not installed: GDI maps the request onto its default face.
  return "the system's default face";
}

bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

namespace {
void (*g_interrupt)() = nullptr;
bool g_interrupted = false;

// Windows calls this on a thread of its own, so the callback runs alongside the main work. FALSE
// passes the event to the next handler, by default the one that ends the process; TRUE marks it as
// dealt with.
BOOL WINAPI OnControl(DWORD event) {
  // Closing the console, logging off and shutting down keep their default handling.
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (g_interrupted) return FALSE;  // the second one ends the process
  g_interrupted = true;
  if (g_interrupt) g_interrupt();
  return TRUE;
}
}  // namespace

void OnInterrupt(void (*handler)()) {
  // Set before the registration, so that the control thread finds the callback on the first event.
  g_interrupt = handler;
  ::SetConsoleCtrlHandler(OnControl, TRUE);
}

void WriteOut(const std::string& text) {
  // The handle is fetched on each call, so a later change of the standard handle is noticed.
  Write(::GetStdHandle(STD_OUTPUT_HANDLE), stdout, text);
}

void WriteErr(const std::string& text) {
  Write(::GetStdHandle(STD_ERROR_HANDLE), stderr, text);
}

}  // namespace imageutil
