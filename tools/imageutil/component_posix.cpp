// Linux: the component is a shared library found by path and opened with dlopen.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "component.h"

#ifndef IMAGEUTIL_LIBDIR_FROM_BINDIR
#define IMAGEUTIL_LIBDIR_FROM_BINDIR "../lib"
#endif

namespace imageutil {
namespace {

std::string ProgramFolder() {
  std::vector<char> buffer(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return ".";
  std::string path(buffer.data(), static_cast<std::size_t>(n));
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool NativePath(const WString& path, std::string* out) {
  *out = Utf16ToUtf8(path);
  return true;
}

}  // namespace

bool Component::Open(std::string* error) {
  Close();
  std::vector<std::string> candidates;
  if (const char* forced = std::getenv("IMAGEUTILITY_LIBRARY"); forced && *forced) {
    candidates.push_back(forced);
  } else {
    const std::string folder = ProgramFolder();
    candidates.push_back(folder + "/libimageutility.so");
    candidates.push_back(folder + "/" IMAGEUTIL_LIBDIR_FROM_BINDIR "/libimageutility.so.1");
    candidates.push_back("libimageutility.so.1");  // the loader's own search path
  }
  std::string tried;
  for (const std::string& candidate : candidates) {
    // A bare name goes to the loader's search; a path must exist.
    if (candidate.find('/') != std::string::npos && ::access(candidate.c_str(), F_OK) != 0) {
      tried += "\n  " + candidate + ": no such file";
      continue;
    }
    void* library = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = ::dlerror();
      tried += "\n  " + candidate + ": " + (why ? why : "dlopen failed");
      continue;
    }
    library_ = library;
    auto getClassObject = reinterpret_cast<PFN_DllGetClassObject>(::dlsym(library, "DllGetClassObject"));
    std::string why;
    if (!CreateFromLibrary(getClassObject, &why)) {
      Close();
      tried += "\n  " + candidate + ": " + why;
      continue;
    }
    origin_ = candidate;
    break;
  }
  if (!utility_) {
    *error = "cannot load the component (set IMAGEUTILITY_LIBRARY to the path of libimageutility.so):" + tried;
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
  // The library stays loaded until the process ends, as hosts usually keep
  // in-process servers: unloading it would also unload the font libraries it
  // brought in, whose process-lifetime caches then look like leaks.
  library_ = nullptr;
  origin_.clear();
}

bool PathExists(const WString& path) {
  std::string native;
  struct stat st {};
  return NativePath(path, &native) && ::stat(native.c_str(), &st) == 0;
}

bool IsDirectory(const WString& path) {
  std::string native;
  struct stat st {};
  return NativePath(path, &native) && ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void WriteOut(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void WriteErr(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace imageutil
