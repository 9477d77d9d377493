// The component's object for benchmark programs that call it through its
// interface, made once through the module's class factory.
#ifndef IU_BENCH_SUPPORT_COMPONENT_H
#define IU_BENCH_SUPPORT_COMPONENT_H

#include <imageutility/imageutility.h>

namespace iu::bench {

// The object, or null if the module cannot make one.
inline IImageUtility* Utility() {
  static IImageUtility* utility = [] {
    IClassFactory* factory = nullptr;
    IImageUtility* u = nullptr;
    if (DllGetClassObject(CLSID_ImageUtilityObject, IID_IClassFactory, reinterpret_cast<void**>(&factory)) == S_OK) {
      factory->CreateInstance(nullptr, IID_IImageUtility, reinterpret_cast<void**>(&u));
      factory->Release();
    }
    return u;
  }();
  return utility;
}

}  // namespace iu::bench

#endif
