// The COM calls that registration makes.
//
// Windows: the real ones (ole32). Linux: a stand-in in which the system's
// filter mapper always exists. On both, tests can make the mapper creation
// fail, so that the fallback and failure paths of registration run everywhere.
#ifndef IU_PLATFORM_COM_H
#define IU_PLATFORM_COM_H

#include "base/types.h"

namespace iu::platform {

HRESULT ComInitialize();
void ComUninitialize();
void ComFreeUnusedLibraries();
// Creates an in-process instance of `clsid` and asks it for `iid`.
HRESULT ComCreateInprocInstance(const CLSID& clsid, const IID& iid, void** out);
// Writes the registry form of `guid` ("{XXXXXXXX-...}", 38 characters and a
// terminator) into `buffer`; returns the characters written including the
// terminator, or 0 when `capacity` is too small.
int StringFromGuid(const GUID& guid, WCHAR* buffer, int capacity);

// A type library as registration describes it.
struct TypeLibraryEntry {
  const GUID* libid;
  WORD major, minor;
  const char* description;  // the library's help string
};

// Registers the type library held by the module file `modulePath` as its
// TYPELIB resource 1, as RegisterTypeLib records it. Windows: LoadTypeLibEx
// and RegisterTypeLib (oleaut32). Linux, whose shared library carries no
// resources: the keys RegisterTypeLib writes, naming `modulePath`, from
// `entry`.
HRESULT RegisterTypeLibrary(const TypeLibraryEntry& entry, const char* modulePath);
// Removes what RegisterTypeLibrary wrote for this platform (UnRegisterTypeLib
// on Windows); S_OK when the library was not registered.
HRESULT UnregisterTypeLibrary(const TypeLibraryEntry& entry);

// Test seam: when set, creating an instance of the given class fails with
// this result instead of reaching the system. Pass S_OK to clear.
void SetCreateInstanceFailureForTesting(const CLSID& clsid, HRESULT failure);

}  // namespace iu::platform

#endif  // IU_PLATFORM_COM_H
