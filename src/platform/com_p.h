// Private parts of the COM layer shared by its backends.
#ifndef IU_PLATFORM_COM_P_H
#define IU_PLATFORM_COM_P_H

#include "base/types.h"

namespace iu::platform {

// The failure a test asked for when creating `clsid`, or S_OK.
HRESULT InjectedCreateFailure(const CLSID& clsid);

// The registry form of a GUID; see StringFromGuid.
int FormatGuid(const GUID& guid, WCHAR* buffer, int capacity);

}  // namespace iu::platform

#endif  // IU_PLATFORM_COM_P_H
