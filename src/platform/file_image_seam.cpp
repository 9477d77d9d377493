// The mapping-failure seam of FileImage, shared by both backends.
#include <atomic>

#include "platform/file_image.h"
#include "platform/file_image_p.h"

namespace iu::platform {
namespace {

std::atomic<bool> g_mappingFails{false};

}  // namespace

void SetFileMappingFailureForTesting(bool fail) {
  g_mappingFails.store(fail);
}

bool MappingFailsForTesting() {
  return g_mappingFails.load();
}

}  // namespace iu::platform
