// The test seam of ComCreateInprocInstance, shared by both backends.
#include <mutex>

#include "platform/com.h"
#include "platform/com_p.h"

namespace iu::platform {
namespace {

// Keeps a mutex-guarded table of forced creation failures, at most one per class, which tests fill
// and the lookup reads; GUID formatting is independent of that table.
struct Failure {
  CLSID clsid;
  HRESULT result;
};

std::mutex g_mutex;
Failure g_failures[4];
int g_count = 0;

}  // namespace

void SetCreateInstanceFailureForTesting(const CLSID& clsid, HRESULT failure) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (int i = 0; i < g_count; ++i) {
    if (g_failures[i].clsid == clsid) {
      // The last entry fills the gap, so live entries stay contiguous below g_count; order carries
      // no meaning.
      g_failures[i] = g_failures[--g_count];
      break;
    }
  }
  if (failure != S_OK && g_count < 4) g_failures[g_count++] = Failure{clsid, failure};
}

HRESULT InjectedCreateFailure(const CLSID& clsid) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (int i = 0; i < g_count; ++i)
    if (g_failures[i].clsid == clsid) return g_failures[i].result;
  return S_OK;
}

int FormatGuid(const GUID& g, WCHAR* buffer, int capacity) {
  constexpr int kChars = 39;  // {8-4-4-4-12} and the terminator
  // Checked before any write, so a short buffer is left untouched.
  if (!buffer || capacity < kChars) return 0;
  static const char kHex[] = "0123456789ABCDEF";
  int n = 0;
  auto put = [&](char c) { buffer[n++] = static_cast<WCHAR>(c); };
  auto hex = [&](unsigned long long v, int digits) {
    // Highest digit first, zero-padded: 0xBD88 with 4 digits shifts by 12, 8, 4, 0 and yields B,
    // D, 8, 8.
    for (int i = digits - 1; i >= 0; --i) put(kHex[(v >> (i * 4)) & 0xF]);
  };
  put('{');
  hex(g.Data1, 8);
  put('-');
  hex(g.Data2, 4);
  put('-');
  hex(g.Data3, 4);
  put('-');
  hex(g.Data4[0], 2);
  hex(g.Data4[1], 2);
  put('-');
  for (int i = 2; i < 8; ++i) hex(g.Data4[i], 2);
  put('}');
  buffer[n++] = 0;
  return n;
}

}  // namespace iu::platform
