// The component object, ImageUtilityObject: its non-delegating IUnknown, its
// two interfaces, and the module-wide count of live objects.
#ifndef IU_OBJECT_OBJECT_H
#define IU_OBJECT_OBJECT_H

#include <atomic>

#include "base/types.h"

namespace iu::object {

// The object's own identity. Handed out as an IUnknown: the first three slots
// have IUnknown's layout and calling convention; the virtual destructor follows.
struct INonDelegatingUnknown {
  virtual HRESULT IMAGEUTILITY_CALL NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG IMAGEUTILITY_CALL NonDelegatingAddRef() = 0;
  virtual ULONG IMAGEUTILITY_CALL NonDelegatingRelease() = 0;
  virtual ~INonDelegatingUnknown() = default;
};

// Makes an object with reference count 0 whose owner is `outer` when given,
// else the object itself. On allocation failure stores E_OUTOFMEMORY through
// `result` and returns null; on success leaves `result` untouched.
INonDelegatingUnknown* CreateImageUtilityObject(IUnknown* outer, HRESULT* result);

// Objects and class factories alive in this module.
std::atomic<LONG>& LiveObjects();

}  // namespace iu::object

#endif  // IU_OBJECT_OBJECT_H
