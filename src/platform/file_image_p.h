// Private parts of FileImage shared by its backends.
#ifndef IU_PLATFORM_FILE_IMAGE_P_H
#define IU_PLATFORM_FILE_IMAGE_P_H

namespace iu::platform {

// True while the test seam makes mapping fail.
bool MappingFailsForTesting();

}  // namespace iu::platform

#endif  // IU_PLATFORM_FILE_IMAGE_P_H
