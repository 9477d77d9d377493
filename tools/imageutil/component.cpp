/*
 * Gets the component's object out of a loaded library through its COM class factory and turns
 * result codes into readable text. `Component::Open` loads the library, passes its export to
 * `CreateFromLibrary`, and puts the message that comes back into its own list of attempts. On
 * success the new reference sits in `utility_`, which `Close` later releases.
 */
#include "component.h"

#include <cstdio>

namespace imageutil {

bool Component::CreateFromLibrary(PFN_DllGetClassObject getClassObject, std::string* error) {
  if (!getClassObject) {
    *error = "the library has no DllGetClassObject export";
    return false;
  }
  IClassFactory* factory = nullptr;
  HRESULT hr = getClassObject(CLSID_ImageUtilityObject, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr) || !factory) {
    *error = "DllGetClassObject returned " + ResultName(hr);
    return false;
  }
  // The factory is needed for this one call, so it is released before the result is tested and
  // neither outcome leaks it.
  hr = factory->CreateInstance(nullptr, IID_IImageUtility, reinterpret_cast<void**>(&utility_));
  factory->Release();
  if (FAILED(hr) || !utility_) {
    // `Open` tests `utility_` to see whether an attempt worked, so a failure must leave it null.
    utility_ = nullptr;
    *error = "the class factory's CreateInstance returned " + ResultName(hr);
    return false;
  }
  return true;
}

std::string ResultName(HRESULT hr) {
  // Going through `DWORD` keeps a negative HRESULT from being sign-extended where `unsigned long`
  // has 64 bits, which would stop the cases below from matching.
  const auto code = static_cast<unsigned long>(static_cast<DWORD>(hr));
  const char* name = nullptr;
  switch (code) {
    case 0x00000000UL:
      name = "S_OK";
      break;
    case 0x00000001UL:
      name = "S_FALSE";
      break;
    case 0x80004001UL:
      name = "E_NOTIMPL";
      break;
    case 0x80004002UL:
      name = "E_NOINTERFACE";
      break;
    case 0x80004003UL:
      name = "E_POINTER";
      break;
    case 0x80004005UL:
      name = "E_FAIL";
      break;
    case 0x8007000EUL:
      name = "E_OUTOFMEMORY";
      break;
    case 0x80070057UL:
      name = "E_INVALIDARG";
      break;
    case 0x80040111UL:
      name = "CLASS_E_CLASSNOTAVAILABLE";
      break;
    case 0x80040154UL:
      name = "REGDB_E_CLASSNOTREG";
      break;
    default:
      break;
  }
  char number[16];
  std::snprintf(number, sizeof number, "0x%08lX", code);
  if (name) return std::string(name) + " (" + number + ")";
  // Codes of the form 0x8007xxxx wrap a Win32 error in the low 16 bits: 0x80070005 gives "Win32
  // error 5 (0x80070005)". 0x8007000E and 0x80070057 have names above and don't get here.
  if ((code & 0xFFFF0000UL) == 0x80070000UL)
    return "Win32 error " + std::to_string(code & 0xFFFF) + " (" + number + ")";
  return number;
}

}  // namespace imageutil
