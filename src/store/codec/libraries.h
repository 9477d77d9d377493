// The portable codec libraries behind the Linux backend, one pair of
// functions per format.
//
// libpng and libjpeg report errors by longjmp. Every setjmp here sits in a
// small plain function whose frame, and every frame the jump can cross, holds
// no object with a destructor; resources are owned by the callers of those
// functions and released after they return.
#ifndef IU_STORE_CODEC_LIBRARIES_H
#define IU_STORE_CODEC_LIBRARIES_H

#include "store/codec/codec_p.h"

namespace iu::store::codec {

bool PngDescribe(const std::uint8_t* data, std::size_t size, FileInfo* info);
bool PngDecode(const std::uint8_t* data, std::size_t size, DibTarget* target);
bool PngEncode(const Picture& picture, const EncodeSettings& settings, EncodedBlock* out);

bool JpegDescribe(const std::uint8_t* data, std::size_t size, FileInfo* info);
bool JpegDecode(const std::uint8_t* data, std::size_t size, DibTarget* target);
bool JpegEncode(const Picture& picture, const EncodeSettings& settings, EncodedBlock* out);

// `frame` chooses the frame described; `details` also counts the frames.
bool GifDescribe(const std::uint8_t* data, std::size_t size, FileInfo* info, int frame = 0, bool details = false);
bool GifDecode(const std::uint8_t* data, std::size_t size, DibTarget* target);

bool TiffDescribe(const std::uint8_t* data, std::size_t size, FileInfo* info, int page = 0, bool details = false);
// The ICC profile of page `page` (empty when it has none); false when the
// file or the page cannot be read.
bool TiffProfile(const std::uint8_t* data, std::size_t size, int page, std::vector<std::uint8_t>* out);
bool TiffDecode(const std::uint8_t* data, std::size_t size, DibTarget* target);
bool TiffEncode(const Picture& picture, const EncodeSettings& settings, EncodedBlock* out);

bool WebpDescribe(const std::uint8_t* data, std::size_t size, FileInfo* info);
bool WebpDecode(const std::uint8_t* data, std::size_t size, DibTarget* target);
bool WebpEncode(const Picture& picture, const EncodeSettings& settings, EncodedBlock* out);

}  // namespace iu::store::codec

#endif  // IU_STORE_CODEC_LIBRARIES_H
