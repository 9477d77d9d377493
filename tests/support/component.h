// Test access to the component as a host sees it: an ImageUtilityObject made
// through the module's class factory, with both interfaces. The fixture's
// teardown checks that the module could be unloaded, which catches every
// leaked object, factory or server lock.
#ifndef IU_TESTS_SUPPORT_COMPONENT_H
#define IU_TESTS_SUPPORT_COMPONENT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <imageutility/imageutility.h>

#if defined(_WIN32)
// The module's exports (linked in from the component's objects); the public
// header declares them on Linux.
extern "C" HRESULT IMAGEUTILITY_CALL DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
extern "C" HRESULT IMAGEUTILITY_CALL DllCanUnloadNow();
extern "C" HRESULT IMAGEUTILITY_CALL DllRegisterServer();
extern "C" HRESULT IMAGEUTILITY_CALL DllUnregisterServer();
#endif

namespace iu::test {

// Creates an object through the class factory and asks for IImageUtility.
IImageUtility* CreateUtility();

class ComponentTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  IImageUtility* utility = nullptr;
  IImageBounds* bounds = nullptr;
};

// The pixel bytes of a record's image (padding excluded), memory row order.
std::vector<std::uint8_t> RecordPixels(const DibImage* image);
std::uint32_t RecordPixel(const DibImage* image, std::int64_t x, std::int64_t memoryRow);
void SetRecordPixel(DibImage* image, std::int64_t x, std::int64_t memoryRow, std::uint32_t bgra);

// A UTF-16 string for the interface's wide-string arguments.
std::u16string Wide(const std::string& utf8);
inline const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

// A folder of its own for a test's files (removed by the test when it wants).
std::string TempFolder(const std::string& name);

}  // namespace iu::test

#endif  // IU_TESTS_SUPPORT_COMPONENT_H
