// Types and small helpers shared by every folder of the component.
#ifndef IU_BASE_TYPES_H
#define IU_BASE_TYPES_H

#include <imageutility/imageutility.h>

#include <cstdint>
#include <new>

namespace iu {

// Win32 error codes the component reports wrapped as HRESULTs.
inline constexpr LONG kErrorSuccess = 0;
inline constexpr LONG kErrorFileNotFound = 2;
inline constexpr LONG kErrorAccessDenied = 5;
inline constexpr LONG kErrorOutOfMemory = 14;
inline constexpr LONG kErrorInvalidParameter = 87;
inline constexpr LONG kErrorInsufficientBuffer = 122;
inline constexpr LONG kErrorNoMoreItems = 259;

// Wraps a Win32 error code as an HRESULT of facility Win32 (0x8007xxxx).
constexpr HRESULT HResultFromWin32(LONG error) {
  return error <= 0 ? static_cast<HRESULT>(error)
                    : static_cast<HRESULT>((static_cast<std::uint32_t>(error) & 0xFFFFu) | 0x80070000u);
}

// Clamps an int32 argument to 0 ... 255, as every alpha and opacity argument is.
constexpr int ClampByte(LONG v) {
  return v < 0 ? 0 : (v > 255 ? 255 : static_cast<int>(v));
}

// Runs the body of an interface method so that no exception leaves it: an
// allocation failure becomes E_OUTOFMEMORY (or a null handle), anything else
// E_FAIL. Methods use it at the interface boundary only.
template <class F>
HRESULT ShieldHr(F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

template <class T, class F>
T ShieldValue(T onFailure, F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return onFailure;
  }
}

}  // namespace iu

#endif  // IU_BASE_TYPES_H
