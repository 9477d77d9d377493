// Registration writes the class keys and removes them again, and copes with
// a missing filter mapper. On Linux the registry is our own file (pointed at
// a temporary one here); under wine it is the prefix's real registry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "component.h"
#include "module/module.h"
#include "platform/com.h"
#include "platform/registry.h"

namespace iu {
namespace {

constexpr const char* kClassKey = "CLSID\\{879F8437-39EC-496A-82C3-5EC1F4C9BD18}";
constexpr const char* kLibraryKey = "TypeLib\\{D3BB6FC4-79DB-4E81-8E50-9A01142AB518}";
constexpr const char* kPlatform = sizeof(void*) == 8 ? "win64" : "win32";
constexpr CLSID kFilterMapper2 = {0xCDA42200, 0xBD88, 0x11D0, {0xBD, 0x4E, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
constexpr CLSID kFilterMapper = {0xE436EBB2, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr HRESULT kNotRegistered = static_cast<HRESULT>(0x80040154u);

std::string Value(const std::string& key, const char* name) {
  platform::RegKeyHolder k;
  if (platform::OpenRegKey(platform::ClassesRoot(), key.c_str(), k.out()) != kErrorSuccess) return "<no key>";
  std::string data;
  const LONG error = platform::QueryRegString(k.get(), name, &data);
  return error == kErrorSuccess ? data : "<no value>";
}

int CountSubkeys(const std::string& key) {
  platform::RegKeyHolder k;
  if (platform::OpenRegKey(platform::ClassesRoot(), key.c_str(), k.out()) != kErrorSuccess) return -1;
  std::string name;
  int n = 0;
  while (platform::EnumRegKey(k.get(), static_cast<DWORD>(n), &name) == kErrorSuccess) ++n;
  return n;
}

class Registration : public ::testing::Test {
 protected:
  void SetUp() override {
#if !defined(_WIN32)
    folder_ = test::TempFolder("registry");
    setenv("IMAGEUTILITY_REGISTRY", (folder_ + "/registry.reg").c_str(), 1);
#endif
    DllUnregisterServer();
  }
  void TearDown() override {
    platform::SetCreateInstanceFailureForTesting(kFilterMapper2, S_OK);
    platform::SetCreateInstanceFailureForTesting(kFilterMapper, S_OK);
    DllUnregisterServer();
#if !defined(_WIN32)
    unsetenv("IMAGEUTILITY_REGISTRY");
    std::filesystem::remove_all(folder_);
#endif
  }
  std::string folder_;
};

TEST_F(Registration, WritesTheClassKeysOnceAndRemovesThem) {
  ASSERT_EQ(DllRegisterServer(), S_OK);
  ASSERT_EQ(DllRegisterServer(), S_OK);  // twice: still one set of keys
  EXPECT_EQ(Value(kClassKey, nullptr), "Orvane Image Utility");
  const std::string server = std::string(kClassKey) + "\\InprocServer32";
  EXPECT_EQ(Value(server, "ThreadingModel"), "Both");
  const std::string path = Value(server, nullptr);
  EXPECT_TRUE(std::filesystem::exists(path)) << path;
  EXPECT_EQ(CountSubkeys(kClassKey), 1);

  ASSERT_EQ(DllUnregisterServer(), S_OK);
  EXPECT_EQ(Value(kClassKey, nullptr), "<no key>");
  EXPECT_EQ(DllUnregisterServer(), S_OK);  // nothing registered: still S_OK
}

// The keys RegisterTypeLib writes (under wine by RegisterTypeLib itself): the
// version with the help string, the module for language 0 and this platform,
// flags and help folder; all gone after unregistration.
TEST_F(Registration, RegistersTheTypeLibraryAndRemovesIt) {
  ASSERT_EQ(DllRegisterServer(), S_OK);
  ASSERT_EQ(DllRegisterServer(), S_OK);
  const std::string version = std::string(kLibraryKey) + "\\1.0";
  EXPECT_EQ(Value(version, nullptr), "Orvane Image Utility 1.0 Type Library");
  EXPECT_EQ(Value(std::string(kClassKey) + "\\InprocServer32", nullptr), Value(version + "\\0\\" + kPlatform, nullptr));
  EXPECT_EQ(CountSubkeys(version), 3);  // 0, FLAGS, HELPDIR
  EXPECT_EQ(CountSubkeys(version + "\\0"), 1);
  ASSERT_EQ(DllUnregisterServer(), S_OK);
  EXPECT_EQ(CountSubkeys(kLibraryKey), -1);
  EXPECT_EQ(DllUnregisterServer(), S_OK);
}

TEST_F(Registration, FallsBackToTheOlderFilterMapper) {
  platform::SetCreateInstanceFailureForTesting(kFilterMapper2, kNotRegistered);
  EXPECT_EQ(DllRegisterServer(), S_OK);
  EXPECT_EQ(DllUnregisterServer(), S_OK);
}

TEST_F(Registration, WithoutAnyFilterMapperRegistrationFailsButKeepsItsKeys) {
  platform::SetCreateInstanceFailureForTesting(kFilterMapper2, kNotRegistered);
  platform::SetCreateInstanceFailureForTesting(kFilterMapper, E_OUTOFMEMORY);
  EXPECT_EQ(DllRegisterServer(), E_OUTOFMEMORY);
  EXPECT_EQ(Value(kClassKey, nullptr), "Orvane Image Utility");
  // Unregistration stops before touching the registry.
  EXPECT_EQ(DllUnregisterServer(), E_OUTOFMEMORY);
  EXPECT_EQ(Value(kClassKey, nullptr), "Orvane Image Utility");
}

TEST_F(Registration, UnregisterRemovesKeysAddedBelowTheClass) {
  ASSERT_EQ(DllRegisterServer(), S_OK);
  {
    platform::RegKeyHolder k;
    ASSERT_EQ(
        platform::CreateRegKey(platform::ClassesRoot(), (std::string(kClassKey) + "\\Extra\\Deeper").c_str(), k.out()),
        kErrorSuccess);
  }
  ASSERT_EQ(DllUnregisterServer(), S_OK);
  EXPECT_EQ(CountSubkeys(kClassKey), -1);
}

}  // namespace
}  // namespace iu
