// The JPEG encoder: what it writes decodes back to the size, colour model and colours it
// was given, at the default quality; bad input is refused with a reason and no bytes.
#include "../../imaging/CJpegEncoder.h"

#include "JpegTestDecode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

std::vector<unsigned char> Fill(int width, int height, std::vector<unsigned char> pixel, int stride = 0)
{
    const int depth = static_cast<int>(pixel.size());
    const int rowBytes = stride ? stride : width * depth;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(rowBytes) * height, 0xEE);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < depth; ++c)
                pixels[static_cast<std::size_t>(y) * rowBytes + x * depth + c] = pixel[c];
    return pixels;
}

bool Near(int a, int b)
{
    return std::abs(a - b) <= 6;
}

}  // namespace

TEST(JpegEncoder, EncodesEveryDepthToTheGivenSizeAndColour)
{
    struct Row {
        const char* label;
        std::vector<unsigned char> pixel;
        int expectedComponents;
        std::vector<int> expectedColour;
        int stride;  // 0: packed rows
    };
    const Row rows[] = {
        {"grey", {128}, 1, {128}, 0},
        {"grey with alpha (alpha dropped)", {200, 7}, 1, {200}, 0},
        {"rgb", {250, 10, 10}, 3, {250, 10, 10}, 0},
        {"rgba (alpha dropped)", {10, 250, 10, 0}, 3, {10, 250, 10}, 0},
        {"rgb rows padded to a stride", {10, 10, 250}, 3, {10, 10, 250}, 7 * 3 + 5},
    };
    for (const Row& row : rows) {
        const int width = 7, height = 5;
        const std::vector<unsigned char> pixels = Fill(width, height, row.pixel, row.stride);
        std::string jpeg, error;
        ASSERT_TRUE(CJpegEncoder::Encode(pixels.data(), width, height, static_cast<int>(row.pixel.size()), jpeg,
                                         error, row.stride))
            << row.label << ": " << error;
        const DecodedJpeg decoded = DecodeJpegBytes(jpeg);
        ASSERT_TRUE(decoded.ok) << row.label;
        EXPECT_EQ(decoded.width, width) << row.label;
        EXPECT_EQ(decoded.height, height) << row.label;
        ASSERT_EQ(decoded.components, row.expectedComponents) << row.label;
        // The middle pixel, away from block edges.
        const std::size_t at = (static_cast<std::size_t>(2) * width + 3) * decoded.components;
        for (int c = 0; c < decoded.components; ++c)
            EXPECT_TRUE(Near(decoded.pixels[at + c], row.expectedColour[c]))
                << row.label << " channel " << c << " is " << int(decoded.pixels[at + c]);
    }
}

TEST(JpegEncoder, DefaultQualityIs75)
{
    // A picture with detail, so the quality changes the bytes.
    std::vector<unsigned char> pixels(64 * 48 * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>((i * 37) ^ (i >> 3));
    std::string byDefault, at75, at95, error;
    ASSERT_TRUE(CJpegEncoder::Encode(pixels.data(), 64, 48, 3, byDefault, error));
    ASSERT_TRUE(CJpegEncoder::Encode(pixels.data(), 64, 48, 3, at75, error, 0, 75));
    ASSERT_TRUE(CJpegEncoder::Encode(pixels.data(), 64, 48, 3, at95, error, 0, 95));
    EXPECT_EQ(byDefault, at75);
    EXPECT_NE(byDefault, at95);
}

TEST(JpegEncoder, RefusesUnusableInputWithoutBytes)
{
    const std::vector<unsigned char> pixels(16 * 16 * 4, 1);
    struct Row {
        const char* label;
        const unsigned char* data;
        int width, height, depth, stride;
    };
    const Row rows[] = {
        {"null pixels", nullptr, 4, 4, 3, 0},
        {"zero width", pixels.data(), 0, 4, 3, 0},
        {"negative height", pixels.data(), 4, -1, 3, 0},
        {"beyond the format's size limit", pixels.data(), 70000, 1, 1, 0},
        {"depth 0", pixels.data(), 4, 4, 0, 0},
        {"depth 5", pixels.data(), 4, 4, 5, 0},
        {"stride shorter than a row", pixels.data(), 4, 4, 3, 11},
    };
    for (const Row& row : rows) {
        std::string jpeg = "stale", error;
        EXPECT_FALSE(CJpegEncoder::Encode(row.data, row.width, row.height, row.depth, jpeg, error, row.stride))
            << row.label;
        EXPECT_TRUE(jpeg.empty()) << row.label;
        EXPECT_FALSE(error.empty()) << row.label;
    }
}
