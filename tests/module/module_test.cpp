// Exports and the class factory: which identifiers are served, when the
// module may unload, and how instances are created.
#include <gtest/gtest.h>

#include "component.h"
#include "module/module.h"
#include "object/object.h"

namespace iu {
namespace {

// An identifier that neither the factory nor the object answers to; it also serves as an unknown
// class.
const IID kOtherIid = {0x11111111, 0x2222, 0x3333, {4, 5, 6, 7, 8, 9, 10, 11}};

// Hands the caller one reference to release. It uses EXPECT because the ASSERT macros return
// without a value and cannot stand in a function that returns one; on failure the result is null.
IClassFactory* Factory() {
  IClassFactory* factory = nullptr;
  EXPECT_EQ(DllGetClassObject(CLSID_ImageUtilityObject, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  return factory;
}

TEST(ClassObject, ServesOnlyItsClassThroughUnknownOrClassFactory) {
  void* out = nullptr;
  ASSERT_EQ(DllGetClassObject(CLSID_ImageUtilityObject, IID_IUnknown, &out), S_OK);
  // Released at once, since a live factory would turn the last check of this test into S_FALSE.
  static_cast<IUnknown*>(out)->Release();
  EXPECT_EQ(DllGetClassObject(CLSID_ImageUtilityObject, kOtherIid, &out), E_NOINTERFACE);
  EXPECT_EQ(DllGetClassObject(kOtherIid, kOtherIid, &out), E_NOINTERFACE);  // the interface is checked first
  EXPECT_EQ(DllGetClassObject(kOtherIid, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(DllGetClassObject(CLSID_ImageUtilityObject, IID_IClassFactory, nullptr), E_POINTER);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST(ClassObject, FactoriesAndLocksKeepTheModuleLoaded) {
  IClassFactory* factory = Factory();
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(factory->Release(), 0u);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);  // the lock alone holds it
  factory = Factory();
  // The lock taken through the first factory is undone through a second one, so the lock count
  // belongs to the module and not to a factory.
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST(ClassFactory, QueryInterfaceStoresNullFirst) {
  IClassFactory* factory = Factory();
  // A non-null start value shows that the failing call really stored null.
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(factory->QueryInterface(kOtherIid, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(factory->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  ASSERT_EQ(factory->QueryInterface(IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, static_cast<void*>(factory));
  // The successful query added a second reference, so the two releases return 1 and then 0.
  EXPECT_EQ(factory->Release(), 1u);
  EXPECT_EQ(factory->Release(), 0u);
}

TEST(ClassFactory, AnUnsupportedInterfaceLeavesNoObjectAlive) {
  IClassFactory* factory = Factory();
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(factory->CreateInstance(nullptr, kOtherIid, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  // The refused object must already be destroyed at this point; one left behind would make the
  // count 2.
  EXPECT_EQ(object::LiveObjects().load(), 1);  // the factory only
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IImageUtility, nullptr), E_POINTER);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IImageBounds, &out), S_OK);
  // Zero shows that creation through the second interface leaves exactly one reference, the
  // caller's.
  EXPECT_EQ(static_cast<IImageBounds*>(out)->Release(), 0u);
  factory->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

}  // namespace
}  // namespace iu
