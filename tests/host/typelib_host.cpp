// A Windows host that reads the component's type library the way type-library
// importers do after regsvr32: LoadRegTypeLib by the library identifier, then
// each interface's ITypeInfo. Every interface the public header declares must
// be there with every method in vtable order and the header's parameter
// count, and the class with its identifier.
//   typelib_host <public header>   the library is registered and complete
//   typelib_host --absent          the library is not registered
#include <imageutility/imageutility.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What the header and the type library are compared by. Parameter types are not part of it, so a
// changed type with the same count passes.
struct Method {
  std::string name;
  int parameters;
};

// Interface name -> methods in declaration (vtable) order, from every
// `struct Name : public IUnknown { ... };` of the header but the factory.
std::map<std::string, std::vector<Method>> ReadHeader(const char* path) {
  // The header is searched as text, so its spelling matters: the base clause, the closing brace at
  // the start of a line and the calling-convention macro must appear exactly as below. A file that
  // cannot be opened gives an empty map, which CheckLibrary reports.
  std::ifstream in(path);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  std::map<std::string, std::vector<Method>> interfaces;
  const std::string base = " : public IUnknown {";
  for (std::size_t at = text.find(base); at != std::string::npos; at = text.find(base, at + 1)) {
    // Searches backwards from the base clause to the nearest "struct "; the 7 is the length of
    // that word with its space.
    const std::size_t start = text.rfind("struct ", at);
    const std::string name = text.substr(start + 7, at - start - 7);
    const std::size_t end = text.find("\n};", at);
    if (name == "IClassFactory" || end == std::string::npos) continue;
    std::vector<Method>& methods = interfaces[name];
    const std::string call = "IMAGEUTILITY_CALL ";
    // The scan stops at the closing brace, otherwise the methods of later interfaces would be
    // added to this one.
    for (std::size_t m = text.find(call, at); m != std::string::npos && m < end; m = text.find(call, m + 1)) {
      const std::size_t open = text.find('(', m), close = text.find(')', open);
      std::string args = text.substr(open + 1, close - open - 1);
      // Blanks and line breaks go first, so that an empty list is recognized even when it is
      // wrapped. Otherwise the count is the commas plus one: "int a, int b" gives 2. The list ends
      // at the first closing parenthesis, so a parameter must contain neither parentheses nor
      // commas of its own.
      args.erase(std::remove_if(args.begin(), args.end(), [](char c) { return c == ' ' || c == '\n'; }), args.end());
      const int count = args.empty() ? 0 : 1 + static_cast<int>(std::count(args.begin(), args.end(), ','));
      methods.push_back({text.substr(m + call.size(), open - m - call.size()), count});
    }
  }
  return interfaces;
}

// Keeps the low byte of each UTF-16 unit, which is enough for ASCII identifiers. A null BSTR gives
// an empty string.
std::string Narrow(const BSTR s) {
  std::string out;
  for (const OLECHAR* p = s; p && *p; ++p) out += static_cast<char>(*p);
  return out;
}

int failures = 0;
void Fail(const std::string& what) {
  std::fprintf(stderr, "typelib_host: %s\n", what.c_str());
  ++failures;
}

// The methods of one interface's type information, ordered by vtable slot.
void CheckInterface(ITypeInfo* info, const std::string& name, const std::vector<Method>& expected) {
  TYPEATTR* attr = nullptr;
  if (FAILED(info->GetTypeAttr(&attr))) return Fail(name + ": no type attributes");
  if (attr->typekind != TKIND_INTERFACE) Fail(name + ": not an interface");
  // The casts view the header's identifiers as the Windows GUID type, which relies on both having
  // the same layout.
  if (name == "IImageUtility" && !IsEqualGUID(attr->guid, reinterpret_cast<const GUID&>(IID_IImageUtility)))
    Fail(name + ": wrong IID");
  if (name == "IImageBounds" && !IsEqualGUID(attr->guid, reinterpret_cast<const GUID&>(IID_IImageBounds)))
    Fail(name + ": wrong IID");
  struct Slot {
    SHORT offset;
    std::string name;
    int parameters;
  };
  std::vector<Slot> slots;
  // A function that cannot be read is reported and left out, so the count below will differ too.
  for (UINT i = 0; i < attr->cFuncs; ++i) {
    FUNCDESC* f = nullptr;
    if (FAILED(info->GetFuncDesc(i, &f))) {
      Fail(name + ": no function " + std::to_string(i));
      continue;
    }
    BSTR fname = nullptr;
    UINT got = 0;
    // Asks for one name only: the function's own comes first and its parameters' would follow. The
    // member id is read from f, so this has to precede ReleaseFuncDesc.
    info->GetNames(f->memid, &fname, 1, &got);
    slots.push_back({f->oVft, Narrow(fname), f->cParams});
    SysFreeString(fname);
    info->ReleaseFuncDesc(f);
  }
  info->ReleaseTypeAttr(attr);
  // Sorted by table offset, so the comparison does not depend on the order in which the library
  // lists its functions.
  std::sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) { return a.offset < b.offset; });
  if (slots.size() != expected.size())
    Fail(name + ": " + std::to_string(slots.size()) + " methods, the header has " + std::to_string(expected.size()));
  for (std::size_t i = 0; i < slots.size() && i < expected.size(); ++i) {
    const Slot& s = slots[i];
    // The first own method is expected at 3 * 8 = 24 with 8-byte pointers and at 12 with 4-byte
    // ones. One method missing in the middle shifts those after it, and each is then reported.
    const auto slot = static_cast<SHORT>((3 + i) * sizeof(void*));  // after the three of IUnknown
    if (s.offset != slot || s.name != expected[i].name || s.parameters != expected[i].parameters)
      Fail(name + " slot " + std::to_string(3 + i) + ": " + s.name + " with " + std::to_string(s.parameters) +
           " parameters at offset " + std::to_string(s.offset) + ", the header has " + expected[i].name + " with " +
           std::to_string(expected[i].parameters));
  }
}

int CheckLibrary(ITypeLib* library, const char* header) {
  const auto interfaces = ReadHeader(header);
  // Without this test an unreadable or reformatted header would leave nothing to compare and the
  // check would pass.
  if (interfaces.size() < 2) {
    Fail(std::string("cannot read the interfaces of ") + header);
    return 1;
  }
  // Each pointer in the map carries a reference from GetTypeInfo, released at the end of the
  // function after the last check has used it.
  std::map<std::string, ITypeInfo*> infos;
  for (UINT i = 0; i < library->GetTypeInfoCount(); ++i) {
    BSTR name = nullptr;
    ITypeInfo* info = nullptr;
    if (SUCCEEDED(library->GetDocumentation(static_cast<INT>(i), &name, nullptr, nullptr, nullptr)) &&
        SUCCEEDED(library->GetTypeInfo(i, &info)))
      infos[Narrow(name)] = info;
    SysFreeString(name);
  }
  // The header's interfaces lead the loop, so a type that only the library has, such as the class
  // itself, is not an error here.
  for (const auto& [name, methods] : interfaces) {
    const auto found = infos.find(name);
    if (found == infos.end()) {
      Fail(name + " is not in the type library");
      continue;
    }
    CheckInterface(found->second, name, methods);
    std::printf("typelib_host: %s, %zu methods in slot order\n", name.c_str(), methods.size());
  }
  ITypeInfo* klass = nullptr;
  if (FAILED(library->GetTypeInfoOfGuid(reinterpret_cast<const GUID&>(CLSID_ImageUtilityObject), &klass)))
    Fail("the class is not in the type library");
  else
    klass->Release();
  for (auto& [name, info] : infos) info->Release();
  return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const GUID& libid = reinterpret_cast<const GUID&>(LIBID_ImageUtilityLibrary);
  ITypeLib* library = nullptr;
  // Asks for version 1.0 in the neutral locale; the path query below must use the same numbers.
  const HRESULT hr = LoadRegTypeLib(libid, 1, 0, 0, &library);
  // Here the outcome is reversed: any failure to load counts as not registered, and success is the
  // error.
  if (std::string(argv[1]) == "--absent") {
    if (SUCCEEDED(hr)) {
      library->Release();
      Fail("the type library is still registered");
      return 1;
    }
    std::printf("typelib_host: not registered (0x%08lx)\n", static_cast<unsigned long>(hr));
    return 0;
  }
  if (FAILED(hr)) {
    std::fprintf(stderr, "typelib_host: LoadRegTypeLib failed: 0x%08lx\n", static_cast<unsigned long>(hr));
    return 1;
  }
  BSTR path = nullptr;
  // For the log only; a failed query does not affect the exit status.
  if (SUCCEEDED(QueryPathOfRegTypeLib(libid, 1, 0, 0, &path))) {
    std::printf("typelib_host: registered file %s\n", Narrow(path).c_str());
    SysFreeString(path);
  }
  const int status = CheckLibrary(library, argv[1]);
  library->Release();
  return status;
}
