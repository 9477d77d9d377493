// Private parts of the file layer shared by its backends.
#ifndef IU_PLATFORM_FILES_P_H
#define IU_PLATFORM_FILES_P_H

#include "base/types.h"

namespace iu::platform {

// How many of `size` bytes the next write may pass, after the test seam's
// budget; the budget is charged with that many.
DWORD TakeWriteAllowance(DWORD size);

}  // namespace iu::platform

#endif  // IU_PLATFORM_FILES_P_H
