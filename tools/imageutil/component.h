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

// Standard output and error, UTF-8.
void WriteOut(const std::string& text);
void WriteErr(const std::string& text);

}  // namespace imageutil

#endif  // IMAGEUTIL_COMPONENT_H
