// Measures a font case with GDI itself: the reference the font backend is
// held to. Windows only.
#ifndef IU_TESTS_PLATFORM_GDI_FONT_CAPTURE_H
#define IU_TESTS_PLATFORM_GDI_FONT_CAPTURE_H

#include "font_reference.h"

namespace iu::test {

// Creates the case's font (bi-level quality) and records its text metrics,
// the extent and ABC widths of every printable ASCII code and the ink each
// one draws with TextOutW at a baseline position (when `ink` is set).
FontRecord CaptureWithGdi(const FontCase& c, bool ink = true);

}  // namespace iu::test

#endif  // IU_TESTS_PLATFORM_GDI_FONT_CAPTURE_H
