// UTF-8 / UTF-16 conversion for the command line: the component takes every
// path and text as a zero-terminated UTF-16 string.
#ifndef IMAGEUTIL_UTF_H
#define IMAGEUTIL_UTF_H

#include <string>
#include <string_view>

#include <imageutility/imageutility.h>

namespace imageutil {

using WString = std::basic_string<WCHAR>;

// Strict conversion: false for malformed UTF-8 (overlong forms, surrogates,
// truncated sequences, values above U+10FFFF).
bool Utf8ToUtf16(std::string_view utf8, WString* out);

// Lone surrogates become U+FFFD.
std::string Utf16ToUtf8(const WCHAR* s, std::size_t length);
inline std::string Utf16ToUtf8(const WString& s) {
  return Utf16ToUtf8(s.data(), s.size());
}

}  // namespace imageutil

#endif  // IMAGEUTIL_UTF_H
