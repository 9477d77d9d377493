// A registry of our own for Linux: HKEY_CLASSES_ROOT kept in one text file in
// the .reg layout. Every change reads the file, applies itself and writes the
// whole file to a temporary name, then renames it into place, under an
// exclusive lock on a neighbouring lock file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry.h"

namespace iu::platform {

// A handle is just a path and keeps nothing open. Operations look the path up again in a freshly
// loaded file, so reading or setting a value through a handle whose key has since been deleted
// gives kErrorFileNotFound.
struct RegistryKey {
  std::string path;  // below HKEY_CLASSES_ROOT, backslash-separated; empty for the root
};

namespace {

constexpr const char* kRootName = "HKEY_CLASSES_ROOT";
constexpr const char* kFileHeader = "Windows Registry Editor Version 5.00";

struct Value {
  std::string name;  // empty: the default value
  std::string data;
};

// Keys sit in one flat list with their whole path below the root; the tree exists only in the
// backslashes of the paths.
struct Key {
  std::string path;
  std::vector<Value> values;
};

using Hive = std::vector<Key>;

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Registry names compare without regard to ASCII case.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// An environment variable set to an empty string counts as unset, so the search moves on to the
// next choice: explicit file, XDG folder, home folder, then /tmp.
std::string FilePath() {
  if (const char* explicitPath = std::getenv("IMAGEUTILITY_REGISTRY"); explicitPath && *explicitPath)
    return explicitPath;
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.config";
  } else {
    base = "/tmp";
  }
  return base + "/orvane-imageutility/registry.reg";
}

// Creates the folders leading to `file` (one level of configuration folder
// and our own folder below it).
void MakeParentFolders(const std::string& file) {
  // The search starts at 1 to pass over the leading slash: "/a/b/f.reg" makes "/a", then "/a/b".
  // The last component has no slash after it and is left alone.
  for (std::size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1)) {
    const std::string folder = file.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
  }
}

// Puts a backslash before backslashes and quotes, which ReadQuoted takes off again: C:\x is stored
// as C:\\x.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// Reads a quoted string starting at line[pos] == '"'; returns false on a
// malformed one. `pos` ends after the closing quote.
bool ReadQuoted(const std::string& line, std::size_t& pos, std::string* out) {
  if (pos >= line.size() || line[pos] != '"') return false;
  ++pos;
  out->clear();
  while (pos < line.size()) {
    char c = line[pos++];
    if (c == '"') return true;
    // The character after a backslash is taken as it stands, so an escaped quote does not end the
    // string.
    if (c == '\\' && pos < line.size()) c = line[pos++];
    *out += c;
  }
  return false;
}

// The pointer leads into the vector, so adding or erasing keys makes it invalid.
Key* Find(Hive& hive, const std::string& path) {
  for (Key& k : hive)
    if (SameName(k.path, path)) return &k;
  return nullptr;
}

// With parent "a\b", the path "a\b\c" is a direct child, while "a\b\c\d" is not, because another
// backslash follows the child's name. "a\bc" fails too: position 3 must hold a backslash.
bool IsDirectChild(const std::string& parent, const std::string& path) {
  if (parent.empty()) return path.find('\\') == std::string::npos;
  if (path.size() <= parent.size() + 1 || path[parent.size()] != '\\') return false;
  if (!SameName(path.substr(0, parent.size()), parent)) return false;
  return path.find('\\', parent.size() + 1) == std::string::npos;
}

Hive Parse(std::istream& in) {
  Hive hive;
  Key* current = nullptr;
  const std::string rootPrefix = std::string("[") + kRootName + "\\";
  std::string line;
  while (std::getline(in, line)) {
    // Files with CRLF line ends are read as well; the '\r' would otherwise hide the closing
    // bracket of a key line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(rootPrefix, 0) == 0 && line.size() > rootPrefix.size() + 1 && line.back() == ']') {
      const std::string path = line.substr(rootPrefix.size(), line.size() - rootPrefix.size() - 1);
      // A key listed twice, even in different case, is merged into its first entry, so Find sees
      // all of its values.
      current = Find(hive, path);
      if (!current) {
        hive.push_back(Key{path, {}});
        current = &hive.back();
      }
      continue;
    }
    if (!current || line.empty()) continue;
    std::size_t pos = 0;
    Value value;
    if (line[0] == '@') {
      pos = 1;
    } else if (!ReadQuoted(line, pos, &value.name)) {
      continue;  // not a value line we understand; ignored
    }
    if (pos >= line.size() || line[pos] != '=') continue;
    ++pos;
    if (!ReadQuoted(line, pos, &value.data)) continue;
    current->values.push_back(std::move(value));
  }
  return hive;
}

// A key without values still gets its bracketed line; without that, a newly created empty key
// would be gone at the next load.
std::string Serialize(const Hive& hive) {
  std::ostringstream out;
  out << kFileHeader << "\n";
  for (const Key& k : hive) {
    out << "\n[" << kRootName << "\\" << k.path << "]\n";
    for (const Value& v : k.values) {
      if (v.name.empty())
        out << "@";
      else
        out << "\"" << Escape(v.name) << "\"";
      out << "=\"" << Escape(v.data) << "\"\n";
    }
  }
  return out.str();
}

// Holds the exclusive lock of the registry file for one operation.
class HiveLock {
 public:
  explicit HiveLock(const std::string& file) {
    MakeParentFolders(file);
    fd_ = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~HiveLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  HiveLock(const HiveLock&) = delete;
  HiveLock& operator=(const HiveLock&) = delete;
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A file that cannot be opened counts as an empty registry, which is how the first CreateRegKey
// starts out.
Hive Load(const std::string& file) {
  std::ifstream in(file);
  if (!in) return {};
  return Parse(in);
}

// Writes the hive to a temporary file beside the target and renames it over
// the target, so readers see the old or the new file, never a partial one.
LONG Save(const std::string& file, const Hive& hive) {
  const std::string text = Serialize(hive);
  // The process id keeps the name apart from other processes; threads of one process would share
  // it, so callers hold the HiveLock.
  const std::string temp = file + ".tmp." + std::to_string(::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return kErrorAccessDenied;
  std::size_t done = 0;
  while (done < text.size()) {
    // write may take fewer bytes than asked or be interrupted by a signal, so the loop goes on
    // from what has been written so far.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // The data is flushed to disk before the rename, so that a crash does not leave the new name on
  // incomplete contents.
  const bool written = done == text.size() && ::fsync(fd) == 0;
  // close stands first so that the descriptor is closed even after a failed write; the rename is
  // reached only when all before it succeeded.
  if (::close(fd) != 0 || !written || ::rename(temp.c_str(), file.c_str()) != 0) {
    ::unlink(temp.c_str());
    return kErrorAccessDenied;
  }
  return kErrorSuccess;
}

// Trailing backslashes are dropped, and an empty path means the parent itself: "a" with "b\" gives
// "a\b", and "a" with "" gives "a". Below the root the path stands alone.
std::string Join(RegKey parent, const char* path) {
  std::string p = path ? path : "";
  while (!p.empty() && p.back() == '\\') p.pop_back();
  if (!parent || parent->path.empty()) return p;
  return p.empty() ? parent->path : parent->path + "\\" + p;
}

// The new handle belongs to the caller, who gives it back through CloseRegKey.
LONG NewKey(const std::string& path, RegKey* out) {
  auto* key = new (std::nothrow) RegistryKey{path};
  if (!key) return kErrorOutOfMemory;
  *out = key;
  return kErrorSuccess;
}

}  // namespace

RegKey ClassesRoot() {
  static RegistryKey root{""};
  return &root;
}

LONG CreateRegKey(RegKey parent, const char* path, RegKey* out) {
  if (!parent || !out || !path) return kErrorInvalidParameter;
  const std::string full = Join(parent, path);
  if (full.empty()) return kErrorInvalidParameter;
  const std::string file = FilePath();
  HiveLock lock(file);
  if (!lock.ok()) return kErrorAccessDenied;
  Hive hive = Load(file);
  bool changed = false;
  // Every key on the way down exists afterwards.
  for (std::size_t slash = full.find('\\');; slash = full.find('\\', slash + 1)) {
    const std::string prefix = full.substr(0, slash);
    if (!Find(hive, prefix)) {
      hive.push_back(Key{prefix, {}});
      changed = true;
    }
    if (slash == std::string::npos) break;
  }
  if (changed) {
    if (LONG error = Save(file, hive); error != kErrorSuccess) return error;
  }
  // The loop has made sure that the key is there, so Find cannot return null. The handle takes the
  // stored spelling, which may differ in case from the one asked for.
  return NewKey(Find(hive, full)->path, out);
}

LONG OpenRegKey(RegKey parent, const char* path, RegKey* out) {
  if (!parent || !out) return kErrorInvalidParameter;
  const std::string full = Join(parent, path);
  // The root is not stored as a key, so it opens without a lookup in the file.
  if (full.empty()) return NewKey("", out);
  const std::string file = FilePath();
  HiveLock lock(file);
  // Reading goes ahead even when the lock could not be had; thanks to Save's rename there is still
  // a whole file to read.
  Hive hive = Load(file);
  const Key* key = Find(hive, full);
  if (!key) return kErrorFileNotFound;
  return NewKey(key->path, out);
}

LONG SetRegString(RegKey key, const char* name, const char* data) {
  // The root has no entry in the hive to hold values, so setting one on it is refused.
  if (!key || key->path.empty() || !data) return kErrorInvalidParameter;
  const std::string file = FilePath();
  HiveLock lock(file);
  if (!lock.ok()) return kErrorAccessDenied;
  Hive hive = Load(file);
  Key* k = Find(hive, key->path);
  if (!k) return kErrorFileNotFound;
  const std::string valueName = name ? name : "";
  bool found = false;
  // The loop does not stop at the first match: a file may list a name twice, and all its entries
  // get the new data.
  for (Value& v : k->values) {
    if (SameName(v.name, valueName)) {
      v.data = data;
      found = true;
    }
  }
  if (!found) k->values.push_back(Value{valueName, data});
  return Save(file, hive);
}

LONG QueryRegString(RegKey key, const char* name, std::string* data) {
  if (!key || !data) return kErrorInvalidParameter;
  const std::string file = FilePath();
  HiveLock lock(file);
  Hive hive = Load(file);
  const Key* k = Find(hive, key->path);
  if (!k) return kErrorFileNotFound;
  const std::string valueName = name ? name : "";
  for (const Value& v : k->values) {
    if (SameName(v.name, valueName)) {
      *data = v.data;
      return kErrorSuccess;
    }
  }
  return kErrorFileNotFound;
}

// The index counts direct children in file order, and the file is read anew on each call. Deleting
// child 0 therefore makes the former child 1 the new child 0, so a caller that deletes while
// enumerating must allow for the shift.
LONG EnumRegKey(RegKey key, DWORD index, std::string* name) {
  if (!key || !name) return kErrorInvalidParameter;
  const std::string file = FilePath();
  HiveLock lock(file);
  Hive hive = Load(file);
  DWORD seen = 0;
  for (const Key& k : hive) {
    if (!IsDirectChild(key->path, k.path)) continue;
    if (seen++ == index) {
      *name = key->path.empty() ? k.path : k.path.substr(key->path.size() + 1);
      return kErrorSuccess;
    }
  }
  return kErrorNoMoreItems;
}

// Only a key without subkeys can go, so a tree has to be deleted from its leaves upwards; its
// values go with it.
LONG DeleteRegKey(RegKey parent, const char* name) {
  if (!parent || !name || !*name) return kErrorInvalidParameter;
  const std::string full = Join(parent, name);
  const std::string file = FilePath();
  HiveLock lock(file);
  if (!lock.ok()) return kErrorAccessDenied;
  Hive hive = Load(file);
  Key* k = Find(hive, full);
  if (!k) return kErrorFileNotFound;
  for (const Key& other : hive)
    if (IsDirectChild(k->path, other.path)) return kErrorAccessDenied;  // has subkeys
  // Subtracting the start of the array turns the pointer from Find into the index that erase
  // needs.
  hive.erase(hive.begin() + (k - hive.data()));
  return Save(file, hive);
}

void CloseRegKey(RegKey key) {
  // The root handle is a static object shared by all callers and must not be deleted; closing it
  // does nothing.
  if (key && key != ClassesRoot()) delete key;
}

}  // namespace iu::platform
