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

// What one compression is given; it lives in the caller's frame, so nothing the jump
// back to Compress crosses is held in a register of Compress itself.
struct Job {
    const unsigned char* pixels;
    int width;
    int height;
    int depth;
    int stride;
    bool grey;
    int quality;
    JSAMPLE* row;  // room for one output row
};

// Runs libjpeg over the job into the manager's memory buffer. False after a libjpeg
// error (its text in manager.message); the compressor is destroyed either way and the
// buffer, if any, is left for the caller to free.
bool Compress(const Job& job, ErrorManager& manager)
{
    jpeg_compress_struct info;
    info.err = jpeg_std_error(&manager.base);
    manager.base.error_exit = OnError;
    manager.base.output_message = OnMessage;
    if (setjmp(manager.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &manager.buffer, &manager.size);
    const int components = job.grey ? 1 : 3;
    info.image_width = static_cast<JDIMENSION>(job.width);
    info.image_height = static_cast<JDIMENSION>(job.height);
    info.input_components = components;
    info.in_color_space = job.grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, job.quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        const unsigned char* source = job.pixels + static_cast<std::size_t>(info.next_scanline) * job.stride;
        for (int x = 0; x < job.width; ++x)
            for (int c = 0; c < components; ++c)
                job.row[static_cast<std::size_t>(x) * components + c] = source[x * job.depth + c];
        JSAMPROW rows[1] = {job.row};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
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
    // One output row, built from the source row without its alpha bytes.
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * (grey ? 1 : 3));
    const Job job{pixels, width, height, depth, stride, grey, quality, row.data()};
    ErrorManager manager;
    manager.buffer = nullptr;
    manager.size = 0;
    manager.message[0] = '\0';
    if (!Compress(job, manager)) {
        error = std::string("JPEG encoding failed: ") + manager.message;
        std::free(manager.buffer);
        return false;
    }
    jpeg.assign(reinterpret_cast<const char*>(manager.buffer), manager.size);
    std::free(manager.buffer);
    return true;
}
