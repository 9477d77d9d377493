/*
 * Converts zero-terminated wide strings to UTF-8 and UTF-8 back to UTF-16, keeping no state
 * between calls. The two directions treat bad input differently: the way to UTF-8 stops at the
 * first lone surrogate and reports failure, while the way back puts U+FFFD in place of a broken
 * byte and carries on.
 */
#include "base/utf16.h"

namespace iu {

// The caller passes a non-null, terminated string; an empty one gives 0. A surrogate pair counts
// as 2.
std::size_t WideLength(const WCHAR* s) {
  std::size_t n = 0;
  while (s[n]) ++n;
  return n;
}

bool Utf16ToUtf8(const WCHAR* s, std::string* out) {
  out->clear();
  for (std::size_t i = 0; s[i]; ++i) {
    // Going through uint16_t keeps units from 0x8000 up positive whatever the signedness of WCHAR,
    // so the range tests below hold.
    std::uint32_t c = static_cast<std::uint16_t>(s[i]);
    if (c >= 0xD800 && c <= 0xDBFF) {
      // Reading one unit on stays inside the string: after a high surrogate at the very end this
      // is the terminator, and 0 fails the range test.
      const std::uint32_t next = static_cast<std::uint16_t>(s[i + 1]);
      if (next < 0xDC00 || next > 0xDFFF) return false;
      // Each half carries 10 bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
      // written below as four bytes.
      c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
    if (c < 0x80) {
      *out += static_cast<char>(c);
    } else if (c < 0x800) {
      *out += static_cast<char>(0xC0 | (c >> 6));
      *out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *out += static_cast<char>(0xE0 | (c >> 12));
      *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *out += static_cast<char>(0xF0 | (c >> 18));
      *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return true;
}

std::u16string Utf8ToUtf16(const std::string& s) {
  std::u16string out;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n;) {
    std::uint32_t c = p[i];
    // Number of continuation bytes, read from the lead byte's top bits: 110 means 1, 1110 means 2,
    // 11110 means 3. A stray continuation byte such as 0x80 matches none and gives -1.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // The test for -1 must come first, since adding a negative int to the unsigned index would
    // wrap. The rest catches a sequence cut off by the end of the string; a single byte always
    // passes.
    if (extra < 0 || i + extra >= n + (extra == 0 ? 1 : 0)) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    // Strips the length marker from the lead byte: the mask is 0x1F, 0x0F or 0x07 for 1, 2 or 3
    // further bytes. E2 82 AC starts as 2 and ends as 0x20AC.
    c &= extra == 0 ? 0x7F : (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= n || (p[i + k] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (p[i + k] & 0x3F);
    }
    if (!ok) {
      out += u'\uFFFD';
      // Steps over the lead byte alone, so that the byte which broke the sequence is decoded
      // afresh and a valid character there is not lost.
      ++i;
      continue;
    }
    i += extra + 1;
    if (c >= 0x10000) {
      // The inverse of the pair formula above: 0x1F600 leaves 0xF600, whose upper bits give D83D
      // and lower ten bits DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

}  // namespace iu
