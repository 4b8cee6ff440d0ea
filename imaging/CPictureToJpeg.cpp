#include "CPictureToJpeg.h"

#include "CDibToJpeg.h"
#include "CJpegEncoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

const char* const CPictureToJpeg::kUnknownKind =
    "The file is not a picture in a format the photo accepts (JPEG, PNG or BMP).";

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

// Fatal errors jump back to the caller's setjmp with their text; warnings stay quiet.
void AttachErrors(jpeg_decompress_struct& info, JpegErrorManager& errors)
{
    std::memset(&errors, 0, sizeof errors);
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnJpegError;
    errors.base.output_message = OnJpegMessage;
}

// Reads the header only; kept apart so that nothing of the caller lives across setjmp.
bool ReadJpegHeader(const unsigned char* data, unsigned long size, int* width, int* height,
                    char* message)
{
    jpeg_decompress_struct info;
    JpegErrorManager errors;
    AttachErrors(info, errors);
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

// Decodes a JPEG into RGB pixels, reduced by libjpeg's own scaling (1/2, 1/4, 1/8) as far
// as the picture stays at least `minLongSide` on its long side. C++ objects that live across
// setjmp are made before it.
bool DecodeJpegRgb(const unsigned char* data, unsigned long size, int minLongSide, std::vector<unsigned char>& pixels,
                   int* width, int* height, char* message)
{
    jpeg_decompress_struct info;
    JpegErrorManager errors;
    AttachErrors(info, errors);
    JSAMPROW row = nullptr;
    std::vector<unsigned char> line;
    if (setjmp(errors.jump)) {
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", errors.message);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    const unsigned int longSide = info.image_width > info.image_height ? info.image_width : info.image_height;
    unsigned int denom = 1;
    while (denom < 8 && longSide / (denom * 2) >= static_cast<unsigned int>(minLongSide)) denom *= 2;
    info.scale_num = 1;
    info.scale_denom = denom;
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&info);
    const int w = static_cast<int>(info.output_width);
    const int h = static_cast<int>(info.output_height);
    const int components = info.output_components;
    pixels.resize(static_cast<std::size_t>(w) * h * 3);
    line.resize(static_cast<std::size_t>(w) * components);
    row = line.data();
    while (info.output_scanline < info.output_height) {
        const int y = static_cast<int>(info.output_scanline);
        jpeg_read_scanlines(&info, &row, 1);
        unsigned char* out = pixels.data() + static_cast<std::size_t>(y) * w * 3;
        for (int x = 0; x < w; ++x) {
            const unsigned char* in = line.data() + static_cast<std::size_t>(x) * components;
            if (cmyk) {
                // Adobe writes CMYK inverted: each channel is 255 - ink.
                const unsigned k = in[3];
                out[3 * x] = static_cast<unsigned char>(in[0] * k / 255);
                out[3 * x + 1] = static_cast<unsigned char>(in[1] * k / 255);
                out[3 * x + 2] = static_cast<unsigned char>(in[2] * k / 255);
            } else {
                out[3 * x] = in[0];
                out[3 * x + 1] = in[1];
                out[3 * x + 2] = in[2];
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    *width = w;
    *height = h;
    return true;
}

// RGB pixels scaled down to `toWidth` x `toHeight`, each new pixel the mean of the pixels it
// covers.
std::vector<unsigned char> ScaleDown(const std::vector<unsigned char>& pixels, int width, int height, int toWidth,
                                     int toHeight)
{
    std::vector<unsigned char> out(static_cast<std::size_t>(toWidth) * toHeight * 3);
    for (int y = 0; y < toHeight; ++y) {
        const int y0 = static_cast<int>(static_cast<std::int64_t>(y) * height / toHeight);
        int y1 = static_cast<int>(static_cast<std::int64_t>(y + 1) * height / toHeight);
        if (y1 <= y0) y1 = y0 + 1;
        for (int x = 0; x < toWidth; ++x) {
            const int x0 = static_cast<int>(static_cast<std::int64_t>(x) * width / toWidth);
            int x1 = static_cast<int>(static_cast<std::int64_t>(x + 1) * width / toWidth);
            if (x1 <= x0) x1 = x0 + 1;
            std::uint64_t sum[3] = {0, 0, 0};
            for (int sy = y0; sy < y1; ++sy) {
                const unsigned char* in = pixels.data() + (static_cast<std::size_t>(sy) * width + x0) * 3;
                for (int sx = x0; sx < x1; ++sx, in += 3) {
                    sum[0] += in[0];
                    sum[1] += in[1];
                    sum[2] += in[2];
                }
            }
            const std::uint64_t count = static_cast<std::uint64_t>(y1 - y0) * (x1 - x0);
            unsigned char* o = out.data() + (static_cast<std::size_t>(y) * toWidth + x) * 3;
            for (int c = 0; c < 3; ++c) o[c] = static_cast<unsigned char>((sum[c] + count / 2) / count);
        }
    }
    return out;
}

// Decoded RGB pixels as a stored photo: scaled to fit the photo's long side, then encoded.
bool EncodePhoto(const std::vector<unsigned char>& pixels, int width, int height, std::string& jpeg,
                 std::string& error)
{
    const int longSide = width > height ? width : height;
    if (longSide <= CPictureToJpeg::kPhotoMaxSide)
        return CJpegEncoder::Encode(pixels.data(), width, height, 3, jpeg, error, 0, CPictureToJpeg::kPhotoQuality);
    const int side = CPictureToJpeg::kPhotoMaxSide;
    int toWidth = width >= height ? side : static_cast<int>((static_cast<std::int64_t>(width) * side + height / 2) / height);
    int toHeight = height >= width ? side : static_cast<int>((static_cast<std::int64_t>(height) * side + width / 2) / width);
    if (toWidth < 1) toWidth = 1;
    if (toHeight < 1) toHeight = 1;
    const std::vector<unsigned char> scaled = ScaleDown(pixels, width, height, toWidth, toHeight);
    return CJpegEncoder::Encode(scaled.data(), toWidth, toHeight, 3, jpeg, error, 0, CPictureToJpeg::kPhotoQuality);
}

bool PngPixels(const std::string& bytes, std::vector<unsigned char>& pixels, int& width, int& height,
               std::string& error)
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
    pixels.assign(PNG_IMAGE_SIZE(image), 0);
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&image, &white, pixels.data(), 0, nullptr)) {
        error = std::string("The PNG picture is damaged: ") + image.message;
        png_image_free(&image);
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    png_image_free(&image);
    return true;
}

bool PngToJpeg(const std::string& bytes, std::string& jpeg, std::string& error)
{
    std::vector<unsigned char> pixels;
    int width = 0;
    int height = 0;
    if (!PngPixels(bytes, pixels, width, height, error)) return false;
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
    error = kUnknownKind;
    return false;
}

bool CPictureToJpeg::ToPhoto(const std::string& bytes, std::string& jpeg, std::string& error)
{
    jpeg.clear();
    std::vector<unsigned char> pixels;
    int width = 0;
    int height = 0;
    switch (Identify(bytes)) {
    case Kind::Jpeg: {
        if (!IsDecodableJpeg(bytes, &error)) return false;
        ReadJpegSize(bytes, width, height, error);
        if ((width > height ? width : height) <= kPhotoMaxSide && bytes.size() <= kPhotoMaxBytes) {
            jpeg = bytes;
            return true;
        }
        char message[JMSG_LENGTH_MAX] = {0};
        if (!DecodeJpegRgb(reinterpret_cast<const unsigned char*>(bytes.data()),
                           static_cast<unsigned long>(bytes.size()), kPhotoMaxSide, pixels, &width, &height,
                           message)) {
            error = std::string("The JPEG picture cannot be read: ") + message;
            return false;
        }
        break;
    }
    case Kind::Png:
        if (!PngPixels(bytes, pixels, width, height, error)) return false;
        break;
    case Kind::Bmp: {
        CDibToJpeg::RgbPicture picture;
        if (!CDibToJpeg::DecodeBmp(bytes, picture, error)) return false;
        if (static_cast<std::uint64_t>(picture.width) * static_cast<std::uint64_t>(picture.height) > kMaxPixels) {
            error = "The BMP picture is too large.";
            return false;
        }
        pixels = std::move(picture.pixels);
        width = picture.width;
        height = picture.height;
        break;
    }
    case Kind::Unknown:
        error = kUnknownKind;
        return false;
    }
    return EncodePhoto(pixels, width, height, jpeg, error);
}
