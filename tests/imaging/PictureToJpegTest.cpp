// Picture files into the photo's JPEG: a JPEG passes unchanged, PNG and BMP files become
// JPEGs of their size and colours, and anything else is refused with a reason, without
// taking memory for the pixels a forged header claims.
#include "../../imaging/CPictureToJpeg.h"
#include "../../imaging/CJpegEncoder.h"

#include "JpegTestDecode.h"

#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string Png(int width, int height, std::uint32_t format, std::vector<unsigned char> pixel)
{
    std::vector<unsigned char> pixels;
    for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), pixel.begin(), pixel.end());
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) return {};
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr)) return {};
    bytes.resize(size);
    return bytes;
}

// The same PNG with the size in its header changed (and the header's checksum made right),
// so only the size check stands between it and a huge allocation.
std::string WithHeaderSize(std::string png, std::uint32_t width, std::uint32_t height)
{
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    };
    put(16, width);
    put(20, height);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17);
    put(29, static_cast<std::uint32_t>(crc));
    return png;
}

std::string Jpeg(int width, int height)
{
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3, 90);
    std::string jpeg, error;
    CJpegEncoder::Encode(pixels.data(), width, height, 3, jpeg, error);
    return jpeg;
}

std::string Bmp(int width, int height, unsigned char b, unsigned char g, unsigned char r)
{
    const int rowSize = (width * 3 + 3) / 4 * 4;
    std::string bmp(54 + rowSize * height, '\0');
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, static_cast<std::uint32_t>(bmp.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    bmp[26] = 1;
    bmp[28] = 24;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t at = 54 + static_cast<std::size_t>(y) * rowSize + x * 3;
            bmp[at] = static_cast<char>(b);
            bmp[at + 1] = static_cast<char>(g);
            bmp[at + 2] = static_cast<char>(r);
        }
    return bmp;
}

// The same JPEG with the size in its frame header changed.
std::string WithFrameSize(std::string jpeg, std::uint16_t width, std::uint16_t height)
{
    const std::size_t frame = jpeg.find("\xFF\xC0");
    if (frame == std::string::npos) return {};
    jpeg[frame + 5] = static_cast<char>(height >> 8);
    jpeg[frame + 6] = static_cast<char>(height & 0xFF);
    jpeg[frame + 7] = static_cast<char>(width >> 8);
    jpeg[frame + 8] = static_cast<char>(width & 0xFF);
    return jpeg;
}

bool Near(int a, int b) { return std::abs(a - b) <= 8; }

}  // namespace

TEST(PictureToJpeg, JpegIsKeptByteForByte)
{
    const std::string jpeg = Jpeg(40, 30);
    std::string out, error;
    ASSERT_TRUE(CPictureToJpeg::Convert(jpeg, out, error)) << error;
    EXPECT_EQ(out, jpeg);
    int width = 0, height = 0;
    ASSERT_TRUE(CPictureToJpeg::ReadJpegSize(jpeg, width, height, error)) << error;
    EXPECT_EQ(width, 40);
    EXPECT_EQ(height, 30);
    EXPECT_TRUE(CPictureToJpeg::IsDecodableJpeg(jpeg, &error)) << error;
}

TEST(PictureToJpeg, PngAndBmpBecomeJpegsOfTheirSizeAndColour)
{
    struct Row {
        const char* label;
        std::string bytes;
        int width, height;
        std::vector<int> rgb;
    };
    const Row rows[] = {
        {"png rgb", Png(9, 4, PNG_FORMAT_RGB, {240, 20, 20}), 9, 4, {240, 20, 20}},
        {"png rgba, opaque", Png(5, 5, PNG_FORMAT_RGBA, {20, 20, 240, 255}), 5, 5, {20, 20, 240}},
        {"png rgba, transparent pixels on white", Png(5, 5, PNG_FORMAT_RGBA, {0, 0, 0, 0}), 5, 5, {255, 255, 255}},
        {"png grey", Png(3, 7, PNG_FORMAT_GRAY, {100}), 3, 7, {100, 100, 100}},
        {"bmp 24 bits", Bmp(6, 2, 20, 240, 20), 6, 2, {20, 240, 20}},
    };
    for (const Row& row : rows) {
        ASSERT_FALSE(row.bytes.empty()) << row.label;
        std::string jpeg, error;
        ASSERT_TRUE(CPictureToJpeg::Convert(row.bytes, jpeg, error)) << row.label << ": " << error;
        EXPECT_EQ(CPictureToJpeg::Identify(jpeg), CPictureToJpeg::Kind::Jpeg) << row.label;
        const DecodedJpeg decoded = DecodeJpegBytes(jpeg);
        ASSERT_TRUE(decoded.ok) << row.label;
        EXPECT_EQ(decoded.width, row.width) << row.label;
        EXPECT_EQ(decoded.height, row.height) << row.label;
        ASSERT_EQ(decoded.components, 3) << row.label;
        for (int c = 0; c < 3; ++c)
            EXPECT_TRUE(Near(decoded.pixels[c], row.rgb[c]))
                << row.label << ": channel " << c << " is " << int(decoded.pixels[c]);
    }
}

TEST(PictureToJpeg, RefusesWhatIsNoUsablePicture)
{
    const std::string png = Png(4, 4, PNG_FORMAT_RGB, {1, 2, 3});
    const std::string jpeg = Jpeg(8, 8);
    struct Row {
        const char* attack;
        std::string bytes;
    };
    const Row rows[] = {
        {"empty file", ""},
        {"a text file", "BEGIN:VCARD\r\nVERSION:3.0\r\n"},
        {"a GIF", "GIF89a\x01\x00\x01\x00\x00\x00\x00"},
        {"png signature only", png.substr(0, 8)},
        {"png cut inside its pixel data", png.substr(0, png.size() - 20)},
        {"png header claiming 60000 x 60000 pixels", WithHeaderSize(png, 60000, 60000)},
        {"png header claiming 0 x 4 pixels", WithHeaderSize(png, 0, 4)},
        {"jpeg start marker only", "\xFF\xD8\xFF"},
        {"jpeg cut inside its header", jpeg.substr(0, 40)},
        {"jpeg header claiming 60000 x 60000 pixels", WithFrameSize(jpeg, 60000, 60000)},
        {"bmp header only", Bmp(4, 4, 0, 0, 0).substr(0, 54)},
    };
    for (const Row& row : rows) {
        std::string out = "left over", error;
        EXPECT_FALSE(CPictureToJpeg::Convert(row.bytes, out, error)) << row.attack;
        EXPECT_TRUE(out.empty()) << row.attack;
        EXPECT_FALSE(error.empty()) << row.attack;
        // Nor is any of them a JPEG the photo box may decode.
        error.clear();
        EXPECT_FALSE(CPictureToJpeg::IsDecodableJpeg(row.bytes, &error)) << row.attack;
        EXPECT_FALSE(error.empty()) << row.attack;
    }
}

// The stored photo's bounds: a picture beyond them is scaled down in proportion (the mean of
// the pixels each new one covers) and encoded anew; a JPEG within them stays byte for byte.
TEST(PictureToJpeg, PhotosBeyondTheBoundsAreScaledDownInProportion)
{
    // Noise compresses badly: a JPEG within the side bound but over the byte bound.
    std::vector<unsigned char> noise(1000 * 1000 * 3);
    std::uint32_t seed = 3;
    for (unsigned char& p : noise) p = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 24);
    std::string heavy, error;
    ASSERT_TRUE(CJpegEncoder::Encode(noise.data(), 1000, 1000, 3, heavy, error, 0, 100)) << error;
    ASSERT_GT(heavy.size(), CPictureToJpeg::kPhotoMaxBytes);

    struct Row {
        const char* name;
        std::string bytes;
        bool same;   // kept byte for byte
        int width;   // of the stored photo
        int height;
    } rows[] = {
        {"a small JPEG", Jpeg(640, 480), true, 640, 480},
        {"a JPEG exactly at the bound", Jpeg(1024, 300), true, 1024, 300},
        {"a wide JPEG", Jpeg(4000, 1000), false, 1024, 256},
        {"a tall JPEG", Jpeg(900, 3600), false, 256, 1024},
        {"a JPEG within the side but over a megabyte", heavy, false, 1000, 1000},
        {"a large PNG", Png(2048, 1536, PNG_FORMAT_RGB, {10, 200, 30}), false, 1024, 768},
        {"a small BMP", Bmp(40, 20, 1, 2, 3), false, 40, 20},
    };
    for (const Row& row : rows) {
        std::string photo;
        ASSERT_TRUE(CPictureToJpeg::ToPhoto(row.bytes, photo, error)) << row.name << ": " << error;
        EXPECT_EQ(photo == row.bytes, row.same) << row.name;
        const DecodedJpeg decoded = DecodeJpegBytes(photo);
        ASSERT_TRUE(decoded.ok) << row.name;
        EXPECT_EQ(decoded.width, row.width) << row.name;
        EXPECT_EQ(decoded.height, row.height) << row.name;
        EXPECT_LE(photo.size(), row.same ? row.bytes.size() : CPictureToJpeg::kPhotoMaxBytes) << row.name;
    }
    // The colour of a large plain picture survives the scaling.
    std::string photo;
    ASSERT_TRUE(CPictureToJpeg::ToPhoto(Png(3000, 2000, PNG_FORMAT_RGB, {10, 200, 30}), photo, error)) << error;
    const DecodedJpeg green = DecodeJpegBytes(photo);
    ASSERT_TRUE(green.ok);
    EXPECT_TRUE(Near(green.pixels[0], 10) && Near(green.pixels[1], 200) && Near(green.pixels[2], 30));
    EXPECT_FALSE(CPictureToJpeg::ToPhoto("no picture at all", photo, error));
}
