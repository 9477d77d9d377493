// Linux: the component is a shared library found by path and opened with dlopen.
#include <dlfcn.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "component.h"

#ifndef IMAGEUTIL_LIBDIR_FROM_BINDIR
// Must be a string literal, because `Open` joins it to its neighbours at compile time. It is
// relative to the program's folder: a program in /opt/x/bin looks in /opt/x/bin/../lib.
#define IMAGEUTIL_LIBDIR_FROM_BINDIR "../lib"
#endif

namespace imageutil {
namespace {

// Takes the folder from the /proc link to the running executable, so it doesn't depend on the
// current directory or on how the program was called. Falls back to "." when the link can't be
// read.
std::string ProgramFolder() {
  std::vector<char> buffer(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return ".";
  // `readlink` writes no terminating null, so the length has to come from its result.
  std::string path(buffer.data(), static_cast<std::size_t>(n));
  const auto slash = path.rfind('/');
  // For a program directly in the root this is an empty string, and `Open`, which appends "/",
  // still builds a correct "/libimageutility.so".
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool NativePath(const WString& path, std::string* out) {
  *out = Utf16ToUtf8(path);
  return true;
}

}  // namespace

// Tries the candidates in order until one yields an object, collecting a line in `tried` for each
// that fails, so that the final message explains them all. On success the object holds one
// reference in `utility_` and one in `bounds_`; on failure both are null.
bool Component::Open(std::string* error) {
  Close();
  std::vector<std::string> candidates;
  // A set variable replaces the whole list, so a wrong path there is reported instead of being
  // hidden by another copy of the library. An empty value counts as unset.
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
    // RTLD_NOW makes unresolved symbols fail here, where the next candidate can still be tried,
    // and not at a later call. RTLD_LOCAL keeps the library's symbols out of the lookup for
    // libraries loaded afterwards.
    void* library = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = ::dlerror();
      tried += "\n  " + candidate + ": " + (why ? why : "dlopen failed");
      continue;
    }
    library_ = library;
    // A missing export gives null, which `CreateFromLibrary` reports as its own error.
    auto getClassObject = reinterpret_cast<PFN_DllGetClassObject>(::dlsym(library, "DllGetClassObject"));
    std::string why;
    if (!CreateFromLibrary(getClassObject, &why)) {
      // Resets the members so that the next candidate starts from an empty state.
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
    // `Close` releases whatever is non-null, so the pointer is cleared before it runs.
    bounds_ = nullptr;
    Close();
    *error = "the component does not serve IImageBounds";
    return false;
  }
  return true;
}

// Can be called repeatedly, since each pointer is nulled after its release. `Open` relies on this
// when it starts and after a failed candidate, and the destructor calls it too.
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

bool MakeFolder(const WString& path) {
  std::string native;
  if (!NativePath(path, &native)) return false;
  // `mkdir` also fails when the folder is already there, so the second test turns that case into
  // success. Missing parent folders are not created.
  return ::mkdir(native.c_str(), 0777) == 0 || IsDirectory(path);
}

// Goes from the general to the particular: whether the path resolves, what kind of thing it is,
// then whether it opens.
std::string ReadProblem(const WString& path) {
  std::string native;
  NativePath(path, &native);
  struct stat st {};
  // Only EACCES, such as from a parent folder that can't be searched, is told apart; other `stat`
  // failures read as "no such file".
  if (::stat(native.c_str(), &st) != 0) return errno == EACCES ? "permission denied" : "no such file";
  if (S_ISDIR(st.st_mode)) return "it is a folder";
  // Non-blocking, so that a FIFO cannot stall the diagnosis.
  const int fd = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == EACCES || errno == EPERM ? "permission denied" : std::strerror(errno);
  ::close(fd);
  // Devices, FIFOs and the like get this answer even though they opened.
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  return {};
}

// Checks run from the folder's existence through its permissions to its free space, and the first
// that fails gives the answer.
std::string WriteProblem(const WString& path, std::uint64_t bytes) {
  std::string native;
  NativePath(path, &native);
  const auto slash = native.rfind('/');
  // "a.png" gives ".", "/a.png" gives "/" and "out/a.png" gives "out".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return "no such folder '" + folder + "'";
  if (!S_ISDIR(st.st_mode)) return "'" + folder + "' is not a folder";
  if (::access(folder.c_str(), W_OK) != 0) {
    return errno == EROFS ? "the folder '" + folder + "' is on a read-only file system"
                          : "the folder '" + folder + "' is not writable";
  }
  // A failing `stat` is no problem here, as the output file need not exist yet.
  if (::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "it is a folder";
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) == 0) {
    // `f_bavail` counts the blocks open to unprivileged users, in units of `f_frsize`: 1000 blocks
    // of 4096 bytes are 4096000 bytes free. The cast makes the product 64 bits wide.
    const std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    if (free < bytes) return "no space left: " + std::to_string(free) + " bytes free in '" + folder + "'";
  }
  return {};
}

// Fontconfig answers with its nearest match, so the family returned may differ from the one asked
// for; that difference is what tells a caller about a substitution.
std::string FaceUsedFor(const WString& face) {
  const std::string name = Utf16ToUtf8(face);
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return {};
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  // `FcFontMatch` expects both substitutions to have been applied: first the configuration's
  // rules, then defaults for whatever is still unset.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string family;
  FcChar8* value = nullptr;
  if (match && FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch && value) {
    // `value` points into `match`, so the text is copied before the pattern is destroyed.
    family = reinterpret_cast<const char*>(value);
  }
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return family;
}

bool StandardErrorIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

namespace {
void (*g_interrupt)() = nullptr;

void OnSignal(int) {
  // A second interrupt ends the process as if nothing were installed.
  ::signal(SIGINT, SIG_DFL);
  // Still inside the signal handler, so only async-signal-safe work is allowed in the callback.
  if (g_interrupt) g_interrupt();
}
}  // namespace

void OnInterrupt(void (*handler)()) {
  // Stored before the signal handler is installed, so that an interrupt arriving right away finds
  // it.
  g_interrupt = handler;
  // Zeroed flags leave SA_RESTART off, so a blocking system call may return EINTR after an
  // interrupt.
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
}

void WriteOut(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void WriteErr(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace imageutil
