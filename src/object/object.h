// The component object, ImageUtilityObject, and the module-wide count of live
// objects.
#ifndef IU_OBJECT_OBJECT_H
#define IU_OBJECT_OBJECT_H

#include <atomic>

#include "base/types.h"

namespace iu::object {

// Makes an object with reference count 0 whose owner is `outer` when given,
// else the object itself, and returns its non-delegating IUnknown. On
// allocation failure stores E_OUTOFMEMORY through `result` and returns null;
// on success leaves `result` untouched.
IUnknown* CreateImageUtilityObject(IUnknown* outer, HRESULT* result);

// Objects and class factories alive in this module.
std::atomic<LONG>& LiveObjects();

}  // namespace iu::object

#endif  // IU_OBJECT_OBJECT_H
