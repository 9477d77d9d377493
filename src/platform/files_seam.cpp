// The write-failure seam of WriteFileHandle, shared by both backends.
#include <atomic>
#include <cstdint>

#include "platform/files.h"
#include "platform/files_p.h"

namespace iu::platform {
namespace {

// Bytes that writes may still pass; negative: no limit.
std::atomic<std::int64_t> g_budget{-1};

}  // namespace

void SetWriteFailureForTesting(std::int64_t bytesBeforeFailure) {
  g_budget.store(bytesBeforeFailure < 0 ? -1 : bytesBeforeFailure);
}

DWORD TakeWriteAllowance(DWORD size) {
  std::int64_t budget = g_budget.load();
  for (;;) {
    if (budget < 0) return size;
    const std::int64_t allowed = budget < size ? budget : size;
    if (g_budget.compare_exchange_weak(budget, budget - allowed)) return static_cast<DWORD>(allowed);
  }
}

}  // namespace iu::platform
