// UTF-16 helpers for wide strings that hosts pass in.
#ifndef IU_BASE_UTF16_H
#define IU_BASE_UTF16_H

#include <cstddef>
#include <string>

#include "base/types.h"

namespace iu {

// Number of code units before the terminator.
std::size_t WideLength(const WCHAR* s);

// Converts a zero-terminated UTF-16 string to UTF-8. False (and `out`
// unspecified) when the string holds a lone surrogate.
bool Utf16ToUtf8(const WCHAR* s, std::string* out);

// Converts UTF-8 to UTF-16 (for tests and tools); invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16(const std::string& s);

}  // namespace iu

#endif  // IU_BASE_UTF16_H
