// Bitmap objects of our own, standing in for GDI DIB sections on Linux.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "base/thread_owned.h"
#include "dib/layout.h"
#include "platform/bitmap.h"

namespace iu::platform {
namespace {

struct PosixBitmap {
  BITMAPINFOHEADER header{};
  RGBQUAD colors[256]{};
  std::uint8_t* pixels = nullptr;
  std::size_t bytes = 0;     // the pixels
  std::size_t capacity = 0;  // the block that holds them, at least `bytes`
};

// The live bitmaps, a table of slots in shards. A handle is the shard's
// number and the slot's index in it, with the slot's generation above them,
// never the object's address: deleting a bitmap moves its slot to the next
// generation, so the deleted handle never matches again, and a slot whose
// generation is spent is retired rather than reused. A stale or stray value
// is therefore refused for the life of the process, whatever bitmaps are made
// later. Handles are never 0 (generations start at 1).
//
// Every image a method makes or destroys enters or leaves the table, so one
// lock over it would make threads that create images queue for it and pass
// its cache line around. Each thread enters its bitmaps in a shard of its own
// (threads beyond the shard count share), each shard with its lock on its
// own cache line; a bitmap is looked up and deleted in the shard its handle
// names, from any thread.
constexpr unsigned kIndexBits = sizeof(std::uintptr_t) == 8 ? 32 : 20;
constexpr unsigned kShardBits = sizeof(std::uintptr_t) == 8 ? 6 : 3;
constexpr std::uintptr_t kIndexMask = (std::uintptr_t{1} << kIndexBits) - 1;
constexpr std::uintptr_t kShardMask = (std::uintptr_t{1} << kShardBits) - 1;
constexpr std::uintptr_t kLastSlot = kIndexMask >> kShardBits;
constexpr std::uintptr_t kLastGeneration = ~std::uintptr_t{0} >> kIndexBits;
constexpr std::size_t kShards = std::size_t{1} << kShardBits;

struct Slot {
  PosixBitmap* bitmap = nullptr;
  std::uintptr_t generation = 1;
};

struct alignas(64) Shard {
  std::mutex mutex;
  std::vector<Slot> slots;
  std::vector<std::uint32_t> free;  // empty slots to reuse; capacity kept >= slots.size()
};

Shard* Shards() {
  static Shard shards[kShards];
  return shards;
}

// The shard this thread enters its bitmaps in, handed out in turn.
std::size_t OwnShard() {
  static std::atomic<std::size_t> next{0};
  thread_local const std::size_t shard = next.fetch_add(1, std::memory_order_relaxed) % kShards;
  return shard;
}

HBITMAP HandleOf(std::size_t shard, std::uint32_t slot, std::uintptr_t generation) {
  return reinterpret_cast<HBITMAP>((generation << kIndexBits) | (std::uintptr_t{slot} << kShardBits) | shard);
}

Shard& ShardOf(HBITMAP handle) {
  return Shards()[reinterpret_cast<std::uintptr_t>(handle) & kShardMask];
}

// The slot a handle names while its bitmap lives, or null. Call with the
// lock of ShardOf(handle) held.
Slot* SlotOf(HBITMAP handle) {
  const auto value = reinterpret_cast<std::uintptr_t>(handle);
  const std::uintptr_t slot = (value & kIndexMask) >> kShardBits;
  Shard& shard = ShardOf(handle);
  if (slot >= shard.slots.size()) return nullptr;
  Slot& s = shard.slots[slot];
  return s.bitmap && s.generation == value >> kIndexBits ? &s : nullptr;
}

// Enters a bitmap in shard `number`; null when the shard cannot grow.
HBITMAP EnterIn(std::size_t number, PosixBitmap* bitmap) {
  Shard& shard = Shards()[number];
  std::lock_guard<std::mutex> lock(shard.mutex);
  if (shard.free.empty()) {
    if (shard.slots.size() > kLastSlot) return nullptr;
    try {
      // Deleting pushes onto `free` and must not allocate.
      shard.free.reserve(shard.slots.size() + 1);
      shard.slots.emplace_back();
    } catch (...) {
      return nullptr;
    }
    shard.free.push_back(static_cast<std::uint32_t>(shard.slots.size() - 1));
  }
  const std::uint32_t slot = shard.free.back();
  shard.free.pop_back();
  shard.slots[slot].bitmap = bitmap;
  return HandleOf(number, slot, shard.slots[slot].generation);
}

// Enters a bitmap in this thread's shard, or in the next that has room; null
// when none can grow.
HBITMAP Enter(PosixBitmap* bitmap) {
  const std::size_t own = OwnShard();
  for (std::size_t k = 0; k < kShards; ++k)
    if (const HBITMAP handle = EnterIn((own + k) % kShards, bitmap)) return handle;
  return nullptr;
}

constexpr std::size_t kAlignment = 64;

// Pixel blocks of bitmaps deleted on this thread, kept for its next bitmaps.
// The methods that make images (effects, text, scaled and loaded images) make
// and delete canvases of the same sizes call after call. Freed, such a block
// lets the allocator hand its pages back to the system, and the next bitmap
// faults every page in again: both serialise the process's threads on its
// address space, and each return interrupts the other cores that run them.
// Small blocks (captions, glyph strips, thumbnails) cost no page faults but
// each free merges them into the allocator's free space and each aligned
// allocation splits it again, about a third of the time a small image takes.
// So a few large blocks of at least kSmallestLarge bytes, kLargeBytes in all
// (a 1920 x 1080 frame at 32 bits), and a few small ones from kSmallestKept
// bytes, are kept per thread and freed when the thread ends.
// AddressSanitizer builds keep none, so that it still sees pixels used after
// their bitmap was deleted.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeepBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kKeepBlocks = false;
#else
constexpr bool kKeepBlocks = true;
#endif
#else
constexpr bool kKeepBlocks = true;
#endif
constexpr int kKeptCount = 4;
constexpr std::size_t kSmallestKept = std::size_t{4} << 10;
constexpr std::size_t kSmallestLarge = std::size_t{64} << 10;
constexpr std::size_t kLargeBytes = std::size_t{8} << 20;
constexpr std::size_t kSmallBytes = kKeptCount * kSmallestLarge;

void FreeBlock(std::uint8_t* block) {
  ::operator delete (block, std::align_val_t{kAlignment});
}

// Up to kKeptCount blocks, `bytes` in all, oldest first.
struct KeptList {
  std::uint8_t* block[kKeptCount] = {};
  std::size_t capacity[kKeptCount] = {};
  int count = 0;
  std::size_t bytes = 0;

  void Forget(int i) {
    bytes -= capacity[i];
    for (int j = i + 1; j < count; ++j) block[j - 1] = block[j], capacity[j - 1] = capacity[j];
    --count;
  }
  // The block that holds `need` bytes and wastes at most a quarter of
  // itself, the smallest such, or -1.
  int Best(std::size_t need) const {
    int best = -1;
    for (int i = 0; i < count; ++i)
      if (capacity[i] >= need && capacity[i] - need <= capacity[i] / 4 && (best < 0 || capacity[i] < capacity[best]))
        best = i;
    return best;
  }
  // Keeps a block, dropping the oldest kept ones to stay within `limit` bytes.
  void Keep(std::uint8_t* b, std::size_t c, std::size_t limit) {
    while (count == kKeptCount || bytes + c > limit) {
      FreeBlock(block[0]);
      Forget(0);
    }
    block[count] = b, capacity[count] = c;
    ++count;
    bytes += c;
  }
};

// The thread's kept blocks, small and large apart so that small images do not
// push out the large canvases, freed with it when the thread ends
// (ThreadOwned: once its destructors have run, blocks are freed at once
// instead).
struct KeptBlocks {
  KeptList small, large;

  KeptBlocks() = default;
  KeptBlocks(const KeptBlocks&) = delete;
  KeptBlocks& operator=(const KeptBlocks&) = delete;
  ~KeptBlocks() {
    for (const KeptList* list : {&small, &large})
      for (int i = 0; i < list->count; ++i) FreeBlock(list->block[i]);
  }
};

KeptBlocks* ThreadKeptBlocks() {
  return kKeepBlocks ? ThreadOwned<KeptBlocks>() : nullptr;
}

// A block for `bytes` pixels: a kept one that wastes at most a quarter of
// itself, else a new one; null without memory.
std::uint8_t* TakeBlock(std::size_t bytes, std::size_t* capacity) {
  if (KeptBlocks* k = ThreadKeptBlocks()) {
    // A request of less than kSmallestLarge may still fit a large block
    // without much waste.
    for (KeptList* list : {&k->small, &k->large}) {
      const int best = list->Best(bytes);
      if (best < 0) continue;
      std::uint8_t* block = list->block[best];
      *capacity = list->capacity[best];
      list->Forget(best);
      return block;
    }
  }
  *capacity = bytes;
  return static_cast<std::uint8_t*>(::operator new (bytes, std::align_val_t{kAlignment}, std::nothrow));
}

// Keeps a block for this thread's next bitmaps, dropping the oldest kept
// ones of its kind to make room, or frees it.
void ReturnBlock(std::uint8_t* block, std::size_t capacity) {
  KeptBlocks* k = capacity < kSmallestKept || capacity > kLargeBytes ? nullptr : ThreadKeptBlocks();
  if (!k) {
    FreeBlock(block);
    return;
  }
  if (capacity < kSmallestLarge)
    k->small.Keep(block, capacity, kSmallBytes);
  else
    k->large.Keep(block, capacity, kLargeBytes);
}

PosixBitmap* Lookup(HBITMAP handle) {
  std::lock_guard<std::mutex> lock(ShardOf(handle).mutex);
  const Slot* slot = SlotOf(handle);
  return slot ? slot->bitmap : nullptr;
}

// A picture held in memory: header, palette and pixels.
struct PixelsView {
  const BITMAPINFOHEADER* header;
  const RGBQUAD* colors;  // 8-bit only
  int colorCount;
  const std::uint8_t* pixels;
};

// Reads picture row `pictureRowFromBottom` of `v` into BGRA quads.
void ReadRow(const PixelsView& v, std::int64_t pictureRowFromBottom, std::int64_t width, std::uint8_t* bgra) {
  const std::int64_t rows =
      v.header->biHeight < 0 ? -static_cast<std::int64_t>(v.header->biHeight) : v.header->biHeight;
  const std::int64_t memoryRow = v.header->biHeight < 0 ? rows - 1 - pictureRowFromBottom : pictureRowFromBottom;
  const int bitCount = v.header->biBitCount;
  const std::uint8_t* row = v.pixels + memoryRow * RowBytes(v.header->biWidth, bitCount);
  for (std::int64_t x = 0; x < width; ++x) {
    std::uint8_t* q = bgra + x * 4;
    if (bitCount == 8) {
      const int index = row[x];
      const RGBQUAD c = index < v.colorCount ? v.colors[index] : RGBQUAD{0, 0, 0, 0};
      q[0] = c.rgbBlue, q[1] = c.rgbGreen, q[2] = c.rgbRed, q[3] = 0;
    } else if (bitCount == 24) {
      q[0] = row[x * 3], q[1] = row[x * 3 + 1], q[2] = row[x * 3 + 2], q[3] = 0;
    } else {
      std::memcpy(q, row + x * 4, 4);
    }
  }
}

// Writes BGRA quads into picture row `pictureRowFromBottom` of a 24/32-bit layout.
void WriteRow(const BITMAPINFOHEADER& h, std::uint8_t* pixels, std::int64_t pictureRowFromBottom, std::int64_t width,
              const std::uint8_t* bgra) {
  const std::int64_t rows = h.biHeight < 0 ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight;
  const std::int64_t memoryRow = h.biHeight < 0 ? rows - 1 - pictureRowFromBottom : pictureRowFromBottom;
  std::uint8_t* row = pixels + memoryRow * RowBytes(h.biWidth, h.biBitCount);
  for (std::int64_t x = 0; x < width; ++x) {
    const std::uint8_t* q = bgra + x * 4;
    if (h.biBitCount == 24) {
      row[x * 3] = q[0], row[x * 3 + 1] = q[1], row[x * 3 + 2] = q[2];
    } else {
      std::memcpy(row + x * 4, q, 4);
    }
  }
}

// Converts scan lines first .. first+lines-1 of `from` into `to`. Scan lines
// count from the picture's bottom when `to` is bottom-up and from its top when
// it is top-down; scan line `first` goes to memory row 0 of `to`.
int ConvertLines(const PixelsView& from, const BITMAPINFOHEADER& toHeader, std::uint8_t* toPixels, UINT first,
                 UINT lines) {
  const std::int64_t rows =
      from.header->biHeight < 0 ? -static_cast<std::int64_t>(from.header->biHeight) : from.header->biHeight;
  if (first >= rows) return 0;
  const std::int64_t count = std::min<std::int64_t>(lines, rows - first);
  const std::int64_t width = std::min<std::int64_t>(from.header->biWidth, toHeader.biWidth);
  if (width <= 0) return 0;
  std::uint8_t* quads = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(width) * 4];
  if (!quads) return 0;
  const bool toTopDown = toHeader.biHeight < 0;
  const std::int64_t toRows = toTopDown ? -static_cast<std::int64_t>(toHeader.biHeight) : toHeader.biHeight;
  int done = 0;
  for (std::int64_t i = 0; i < count && i < toRows; ++i) {
    const std::int64_t scan = first + i;
    const std::int64_t fromBottom = toTopDown ? rows - 1 - scan : scan;
    ReadRow(from, fromBottom, width, quads);
    // Memory row i of the target holds this scan line.
    const std::int64_t targetFromBottom = toTopDown ? toRows - 1 - i : i;
    WriteRow(toHeader, toPixels, targetFromBottom, width, quads);
    ++done;
  }
  delete[] quads;
  return done;
}

bool SupportedTarget(const BITMAPINFO* info) {
  return info && info->bmiHeader.biCompression == 0 &&
         (info->bmiHeader.biBitCount == 24 || info->bmiHeader.biBitCount == 32);
}

}  // namespace

HBITMAP CreateDibSection(const BITMAPINFO* info, void** bits) {
  if (!info || !bits) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biCompression != 0 || (h.biBitCount != 8 && h.biBitCount != 24 && h.biBitCount != 32)) return nullptr;
  if (h.biWidth <= 0 || h.biHeight == 0) return nullptr;
  const std::int64_t rows = h.biHeight < 0 ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight;
  const std::uint64_t bytes =
      static_cast<std::uint64_t>(RowBytes(h.biWidth, h.biBitCount)) * static_cast<std::uint64_t>(rows);
  if (bytes > static_cast<std::uint64_t>(kMaxSectionBytes)) return nullptr;  // as on Windows

  auto* bitmap = new (std::nothrow) PosixBitmap();
  if (!bitmap) return nullptr;
  bitmap->header = h;
  if (h.biBitCount == 8) {
    const DWORD used = h.biClrUsed == 0 || h.biClrUsed > 256 ? 256 : h.biClrUsed;
    std::memcpy(bitmap->colors, info->bmiColors, used * sizeof(RGBQUAD));
  }
  bitmap->bytes = static_cast<std::size_t>(bytes);
  bitmap->pixels = TakeBlock(bitmap->bytes, &bitmap->capacity);
  if (!bitmap->pixels) {
    delete bitmap;
    return nullptr;
  }
  const HBITMAP handle = Enter(bitmap);
  if (!handle) {
    ReturnBlock(bitmap->pixels, bitmap->capacity);
    delete bitmap;
    return nullptr;
  }
  *bits = bitmap->pixels;
  return handle;
}

bool DeleteBitmap(HBITMAP handle) {
  PosixBitmap* bitmap = nullptr;
  {
    Shard& shard = ShardOf(handle);
    std::lock_guard<std::mutex> lock(shard.mutex);
    Slot* slot = SlotOf(handle);
    if (!slot) return false;
    bitmap = slot->bitmap;
    slot->bitmap = nullptr;
    if (slot->generation < kLastGeneration) {
      ++slot->generation;
      shard.free.push_back(static_cast<std::uint32_t>(slot - shard.slots.data()));
    }
  }
  ReturnBlock(bitmap->pixels, bitmap->capacity);
  delete bitmap;
  return true;
}

bool DescribeBitmap(HBITMAP handle, BitmapDescription* out) {
  const PosixBitmap* bitmap = Lookup(handle);
  if (!bitmap || !out) return false;
  // As GDI reports a DIB section's bitmap: the height without its sign.
  out->width = bitmap->header.biWidth;
  out->height = bitmap->header.biHeight < 0 ? -bitmap->header.biHeight : bitmap->header.biHeight;
  out->bitCount = bitmap->header.biBitCount;
  return true;
}

int ReadBitmapBits(HBITMAP handle, UINT first, UINT lines, void* bits, BITMAPINFO* info) {
  const PosixBitmap* bitmap = Lookup(handle);
  if (!bitmap || !bits || !SupportedTarget(info)) return 0;
  const PixelsView from{&bitmap->header, bitmap->colors, 256, bitmap->pixels};
  return ConvertLines(from, info->bmiHeader, static_cast<std::uint8_t*>(bits), first, lines);
}

int WriteBitmapBits(HBITMAP handle, UINT first, UINT lines, const void* bits, const BITMAPINFO* info) {
  PosixBitmap* bitmap = Lookup(handle);
  if (!bitmap || !bits || !info || info->bmiHeader.biCompression != 0) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biBitCount != 8 && h.biBitCount != 24 && h.biBitCount != 32) return 0;
  if (bitmap->header.biBitCount != 24 && bitmap->header.biBitCount != 32) return 0;
  const int colorCount = h.biClrUsed == 0 || h.biClrUsed > 256 ? 256 : static_cast<int>(h.biClrUsed);
  const PixelsView from{&h, info->bmiColors, colorCount, static_cast<const std::uint8_t*>(bits)};
  // The caller's pixels hold `lines` scan lines from scan line `first`,
  // counted from the bottom of the picture; each lands upright in the section.
  const std::int64_t fromRows = h.biHeight < 0 ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight;
  const std::int64_t toRows =
      bitmap->header.biHeight < 0 ? -static_cast<std::int64_t>(bitmap->header.biHeight) : bitmap->header.biHeight;
  const std::int64_t width = std::min<std::int64_t>(h.biWidth, bitmap->header.biWidth);
  if (width <= 0 || first >= toRows) return 0;
  const std::int64_t count = std::min<std::int64_t>({static_cast<std::int64_t>(lines), fromRows, toRows - first});
  std::uint8_t* quads = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(width) * 4];
  if (!quads) return 0;
  for (std::int64_t i = 0; i < count; ++i) {
    ReadRow(from, i, width, quads);
    WriteRow(bitmap->header, bitmap->pixels, first + i, width, quads);
  }
  delete[] quads;
  return static_cast<int>(count);
}

}  // namespace iu::platform
