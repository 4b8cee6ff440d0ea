#include "CJpegEncoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace {

// libjpeg reports fatal errors through error_exit, which must not return: it jumps back
// into Encode, where the compressor is destroyed.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    // The memory destination's buffer (malloc'ed by libjpeg); its address is handed to
    // libjpeg, so it lives in memory and keeps its value across the jump.
    unsigned char* buffer;
    unsigned long size;
};

void OnError(j_common_ptr info)
{
    ErrorManager* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

void OnMessage(j_common_ptr)
{
    // Warnings are not shown anywhere.
}

}  // namespace

bool CJpegEncoder::Encode(const unsigned char* pixels, int width, int height, int depth,
                          std::string& jpeg, std::string& error, int lineStride, int quality)
{
    jpeg.clear();
    if (!pixels || width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension) {
        error = "no picture to encode";
        return false;
    }
    if (depth < 1 || depth > 4) {
        error = "unsupported pixel depth " + std::to_string(depth);
        return false;
    }
    const int stride = lineStride != 0 ? lineStride : width * depth;
    if (stride < width * depth) {
        error = "row stride shorter than a row";
        return false;
    }
    const bool grey = depth <= 2;
    const int components = grey ? 1 : 3;
    // One output row, built from the source row without its alpha bytes.
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * components);

    jpeg_compress_struct info;
    ErrorManager manager;
    manager.buffer = nullptr;
    manager.size = 0;
    info.err = jpeg_std_error(&manager.base);
    manager.base.error_exit = OnError;
    manager.base.output_message = OnMessage;
    manager.message[0] = '\0';
    if (setjmp(manager.jump)) {
        error = std::string("JPEG encoding failed: ") + manager.message;
        jpeg_destroy_compress(&info);
        std::free(manager.buffer);
        jpeg.clear();
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &manager.buffer, &manager.size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        const unsigned char* source = pixels + static_cast<std::size_t>(info.next_scanline) * stride;
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                row[static_cast<std::size_t>(x) * components + c] = source[x * depth + c];
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg.assign(reinterpret_cast<const char*>(manager.buffer), manager.size);
    jpeg_destroy_compress(&info);
    std::free(manager.buffer);
    return true;
}
