// Loading the component the way a host does, and the few operating-system
// services the tool needs besides it.
//
// Linux: dlopen of libimageutility.so ($IMAGEUTILITY_LIBRARY, else next to the
// program, else the installed library directory, else the loader's search
// path), then DllGetClassObject. Windows: $IMAGEUTILITY_LIBRARY if set, else
// CoCreateInstance when the class is registered, else imageutility.dll next
// to the program through LoadLibrary and DllGetClassObject.
#ifndef IMAGEUTIL_COMPONENT_H
#define IMAGEUTIL_COMPONENT_H

#include <cstdint>
#include <string>

#include <imageutility/imageutility.h>

#include "utf.h"

namespace imageutil {

class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  ~Component() { Close(); }

  // Creates one ImageUtilityObject and asks it for both interfaces. On
  // failure `error` says what was tried.
  bool Open(std::string* error);
  void Close();

  IImageUtility* utility() const { return utility_; }
  IImageBounds* bounds() const { return bounds_; }
  // How the component was found: the library's path, or "registered class".
  const std::string& origin() const { return origin_; }

 private:
  // Asks a loaded library's DllGetClassObject for an instance.
  bool CreateFromLibrary(PFN_DllGetClassObject getClassObject, std::string* error);

  IImageUtility* utility_ = nullptr;
  IImageBounds* bounds_ = nullptr;
  void* library_ = nullptr;  // loaded by us; null when COM loaded it
  bool comInitialised_ = false;
  std::string origin_;
};

// The result code as a name and a number, e.g. "E_INVALIDARG (0x80070057)".
std::string ResultName(HRESULT hr);

bool PathExists(const WString& path);
bool IsDirectory(const WString& path);
// Creates one folder; true if it exists afterwards.
bool MakeFolder(const WString& path);

// Why `path` cannot be read as a file, in a few words ("no such file",
// "permission denied", "it is a folder"), or empty when it can be opened.
std::string ReadProblem(const WString& path);
// Why a file of about `bytes` bytes cannot be written at `path`, judged from
// the folder it goes into ("no such folder 'F'", "the folder 'F' is not
// writable", "no space left: N bytes free in 'F'"), or empty when nothing
// about the folder explains it.
std::string WriteProblem(const WString& path, std::uint64_t bytes);

// The installed font family the system uses for `face` (fontconfig's match,
// or GDI's face when one is installed under that name); empty when that
// cannot be told.
std::string FaceUsedFor(const WString& face);

bool StandardErrorIsTerminal();
// Runs `handler` on the first interrupt (Ctrl-C). The handler runs in a
// signal or console-control context and may only set atomic flags. A second
// interrupt ends the process at once.
void OnInterrupt(void (*handler)());

// Standard output and error, UTF-8.
void WriteOut(const std::string& text);
void WriteErr(const std::string& text);

}  // namespace imageutil

#endif  // IMAGEUTIL_COMPONENT_H
