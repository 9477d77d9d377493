// Destination rows made in cache-resident buffers and streamed out, for
// destinations too large for the shared cache: plain stores would first read
// every destination line from memory; streaming stores skip that read.
#ifndef IU_SCALE_STAGED_ROWS_H
#define IU_SCALE_STAGED_ROWS_H

#include <cstdint>
#include <cstdlib>

#include "scale/scale_kernels_p.h"
#include "scale/scaled_walk.h"
#include "scale/step_table.h"

namespace iu::scale {

// Destinations of this many bytes and more outgrow the shared cache (32 MB on
// the machines measured, shared with the source): streaming stores then win
// over plain ones.
inline constexpr std::int64_t kStagedBytes = std::int64_t{16} * 1024 * 1024;

// Two buffers taken in turn, so that a row may read the row made before it
// (a repeated row copies it) while the next one is made. Without the
// buffers (a small destination, no `stream` row, or out of memory) rows are
// made in place.
class StagedRows {
 public:
  StagedRows(const ScaledWalk& walk, PointSpanRowFn stream) : walk_(walk), stream_(stream) {
    const std::int64_t rowBytes = std::int64_t{walk.cols()} * 4;
    if (!stream || rowBytes * walk.rows() < kStagedBytes) return;
    const std::int64_t spaced = (rowBytes + 63) & ~std::int64_t{63};
    memory_ = AllocateScratch(static_cast<std::size_t>(2 * spaced + 63));
    if (!memory_) return;
    auto* first =
        reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(memory_) + 63) & ~std::uintptr_t{63});
    buffers_[0] = first, buffers_[1] = first + spaced;
  }
  ~StagedRows() { std::free(memory_); }
  StagedRows(const StagedRows&) = delete;
  StagedRows& operator=(const StagedRows&) = delete;

  bool staged() const { return memory_ != nullptr; }
  // Where destination row k is made.
  std::uint8_t* Target(std::int32_t k) const { return memory_ ? buffers_[k & 1] : walk_.DstRow(k); }
  // Writes row k, once made at Target(k), to the destination.
  void Finish(std::int32_t k) const {
    if (memory_) stream_(buffers_[k & 1], walk_.DstRow(k), walk_.cols());
  }
  // Writes `made` (a buffer's row) as row k.
  void Finish(std::int32_t k, const std::uint8_t* made) const { stream_(made, walk_.DstRow(k), walk_.cols()); }

 private:
  const ScaledWalk& walk_;
  PointSpanRowFn stream_;
  void* memory_ = nullptr;
  std::uint8_t* buffers_[2] = {nullptr, nullptr};
};

}  // namespace iu::scale

#endif  // IU_SCALE_STAGED_ROWS_H
