// The module's exports, implemented once for both platforms, and the class
// table they consult.
#ifndef IU_MODULE_MODULE_H
#define IU_MODULE_MODULE_H

#include <atomic>

#include "base/types.h"
#include "object/object.h"

namespace iu::module {

// The class table: one entry.
struct ClassEntry {
  const char* name;
  const CLSID* clsid;
  IUnknown* (*create)(IUnknown* outer, HRESULT* result);
};
const ClassEntry& ImageUtilityClass();

// Server locks taken through IClassFactory::LockServer.
std::atomic<LONG>& ServerLocks();

HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
HRESULT CanUnloadNow();
HRESULT RegisterServer();
HRESULT UnregisterServer();

// Creates a class factory for `entry` with reference count 0; null on failure.
IClassFactory* CreateClassFactory(const ClassEntry& entry);

}  // namespace iu::module

#endif  // IU_MODULE_MODULE_H
