// Decoding JPEG bytes in tests with libjpeg's bounded memory source, to check what the
// code under test wrote.
#pragma once
#include <csetjmp>
#include <string>
#include <vector>

#include <jpeglib.h>

struct DecodedJpeg {
    bool ok = false;
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<unsigned char> pixels;  // rows top first, `components` bytes per pixel
};

namespace jpegtest {
struct Error {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};
inline void OnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<Error*>(info->err)->jump, 1);
}
inline void OnMessage(j_common_ptr) {}
}  // namespace jpegtest

inline DecodedJpeg DecodeJpegBytes(const std::string& bytes)
{
    DecodedJpeg result;
    if (bytes.empty())
        return result;
    jpeg_decompress_struct info;
    jpegtest::Error error;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = jpegtest::OnError;
    error.base.output_message = jpegtest::OnMessage;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return DecodedJpeg();
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    result.width = static_cast<int>(info.output_width);
    result.height = static_cast<int>(info.output_height);
    result.components = info.output_components;
    result.pixels.resize(static_cast<std::size_t>(result.width) * result.height * result.components);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = result.pixels.data() +
                       static_cast<std::size_t>(info.output_scanline) * result.width * result.components;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    result.ok = true;
    return result;
}
