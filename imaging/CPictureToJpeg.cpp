#include "CPictureToJpeg.h"

#include "CDibToJpeg.h"
#include "CJpegEncoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace {

struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info)
{
    JpegErrorManager* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

void OnJpegMessage(j_common_ptr) {}

// Reads the header only; kept apart so that nothing of the caller lives across setjmp.
bool ReadJpegHeader(const unsigned char* data, unsigned long size, int* width, int* height,
                    char* message)
{
    jpeg_decompress_struct info;
    JpegErrorManager errors;
    std::memset(&errors, 0, sizeof errors);
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnJpegError;
    errors.base.output_message = OnJpegMessage;
    if (setjmp(errors.jump)) {
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", errors.message);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    *width = static_cast<int>(info.image_width);
    *height = static_cast<int>(info.image_height);
    jpeg_destroy_decompress(&info);
    return true;
}

bool PngToJpeg(const std::string& bytes, std::string& jpeg, std::string& error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        error = std::string("The PNG picture cannot be read: ") + image.message;
        png_image_free(&image);
        return false;
    }
    if (image.width == 0 || image.height == 0 ||
        static_cast<std::uint64_t>(image.width) * image.height > CPictureToJpeg::kMaxPixels ||
        image.width > static_cast<png_uint_32>(CJpegEncoder::kMaxDimension) ||
        image.height > static_cast<png_uint_32>(CJpegEncoder::kMaxDimension)) {
        error = "The PNG picture is too large (" + std::to_string(image.width) + " x " +
                std::to_string(image.height) + " pixels).";
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&image, &white, pixels.data(), 0, nullptr)) {
        error = std::string("The PNG picture is damaged: ") + image.message;
        png_image_free(&image);
        return false;
    }
    const int width = static_cast<int>(image.width);
    const int height = static_cast<int>(image.height);
    png_image_free(&image);
    return CJpegEncoder::Encode(pixels.data(), width, height, 3, jpeg, error);
}

}  // namespace

CPictureToJpeg::Kind CPictureToJpeg::Identify(const std::string& bytes)
{
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF)
        return Kind::Jpeg;
    if (bytes.size() >= sizeof kPng && std::memcmp(bytes.data(), kPng, sizeof kPng) == 0)
        return Kind::Png;
    if (bytes.size() >= CDibToJpeg::kFileHeaderSize + CDibToJpeg::kInfoHeaderSize &&
        bytes[0] == 'B' && bytes[1] == 'M')
        return Kind::Bmp;
    return Kind::Unknown;
}

bool CPictureToJpeg::ReadJpegSize(const std::string& bytes, int& width, int& height, std::string& error)
{
    width = height = 0;
    if (Identify(bytes) != Kind::Jpeg) {
        error = "The data is not a JPEG picture.";
        return false;
    }
    char message[JMSG_LENGTH_MAX] = {0};
    if (!ReadJpegHeader(reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<unsigned long>(bytes.size()), &width, &height, message)) {
        error = std::string("The JPEG picture cannot be read: ") + message;
        width = height = 0;
        return false;
    }
    return true;
}

bool CPictureToJpeg::IsDecodableJpeg(const std::string& bytes, std::string* error)
{
    int width = 0;
    int height = 0;
    std::string reason;
    if (!ReadJpegSize(bytes, width, height, reason)) {
        if (error) *error = reason;
        return false;
    }
    if (width <= 0 || height <= 0 ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPixels) {
        if (error)
            *error = "The JPEG picture is too large (" + std::to_string(width) + " x " +
                     std::to_string(height) + " pixels).";
        return false;
    }
    return true;
}

bool CPictureToJpeg::Convert(const std::string& bytes, std::string& jpeg, std::string& error)
{
    jpeg.clear();
    switch (Identify(bytes)) {
    case Kind::Jpeg:
        if (!IsDecodableJpeg(bytes, &error)) return false;
        jpeg = bytes;
        return true;
    case Kind::Png:
        return PngToJpeg(bytes, jpeg, error);
    case Kind::Bmp: {
        CDibToJpeg::RgbPicture picture;
        if (!CDibToJpeg::DecodeBmp(bytes, picture, error)) return false;
        if (static_cast<std::uint64_t>(picture.width) * static_cast<std::uint64_t>(picture.height) >
            kMaxPixels) {
            error = "The BMP picture is too large.";
            return false;
        }
        return CJpegEncoder::Encode(picture.pixels.data(), picture.width, picture.height, 3, jpeg, error);
    }
    case Kind::Unknown:
        break;
    }
    error = "The file is not a picture in a format the photo accepts (JPEG, PNG or BMP).";
    return false;
}
