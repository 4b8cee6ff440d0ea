// The clipboard bitmap conversion: a device-independent bitmap becomes a BMP file (file
// header, the 40-byte header, the padded rows), the BMP decodes to RGB top row first, and the
// whole conversion gives a JPEG of the bitmap's size. Compressed and truncated bitmaps are
// refused without reading past the bytes given.
#include "../../imaging/CDibToJpeg.h"

#include "JpegTestDecode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace {

void PutU32(std::string& s, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutU16(std::string& s, std::uint16_t v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
std::uint32_t GetU32(const std::string& s, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

std::string InfoHeader(std::int32_t width, std::int32_t height, std::uint16_t bits, std::uint32_t compression = 0,
                       std::uint32_t headerSize = 40)
{
    std::string h;
    PutU32(h, headerSize);
    PutU32(h, static_cast<std::uint32_t>(width));
    PutU32(h, static_cast<std::uint32_t>(height));
    PutU16(h, 1);
    PutU16(h, bits);
    PutU32(h, compression);
    PutU32(h, 0);  // image size (may be 0 for BI_RGB)
    PutU32(h, 2835);
    PutU32(h, 2835);
    PutU32(h, 0);
    PutU32(h, 0);
    while (h.size() < headerSize)
        h += '\0';
    return h;
}

// A 24-bit bitmap 3 pixels wide and 2 high, stored bottom row first: every row is 9 bytes of
// pixels and 3 of padding. Top row red, green, blue; bottom row white, black, grey.
std::string ThreeByTwo24()
{
    std::string dib = InfoHeader(3, 2, 24);
    const unsigned char bottom[] = {255, 255, 255, 0, 0, 0, 128, 128, 128, 0xAA, 0xAA, 0xAA};
    const unsigned char top[] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0xAA, 0xAA, 0xAA};  // stored as B, G, R
    dib.append(reinterpret_cast<const char*>(bottom), sizeof bottom);
    dib.append(reinterpret_cast<const char*>(top), sizeof top);
    return dib;
}

}  // namespace

TEST(DibToJpeg, RowsArePaddedToFourBytes)
{
    EXPECT_EQ(CDibToJpeg::RowSize(3, 24), 12u);
    EXPECT_EQ(CDibToJpeg::RowSize(4, 24), 12u);
    EXPECT_EQ(CDibToJpeg::RowSize(3, 32), 12u);
    EXPECT_EQ(CDibToJpeg::RowSize(5, 24), 16u);
}

TEST(DibToJpeg, BuildsTheBmpFileAroundTheBitmap)
{
    const std::string dib = ThreeByTwo24();
    std::string bmp, error;
    ASSERT_TRUE(CDibToJpeg::BuildBmpFile(dib, bmp, error)) << error;
    ASSERT_EQ(bmp.size(), 54u + 24u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(GetU32(bmp, 2), 78u);  // file size
    EXPECT_EQ(GetU32(bmp, 6), 0u);   // two reserved words
    EXPECT_EQ(GetU32(bmp, 10), 54u); // pixel offset
    EXPECT_EQ(bmp.substr(14), dib);  // header and rows unchanged
}

TEST(DibToJpeg, DecodesBottomUpAndTopDownRows)
{

    std::string bmp, error;
    ASSERT_TRUE(CDibToJpeg::BuildBmpFile(ThreeByTwo24(), bmp, error));
    CDibToJpeg::RgbPicture picture;
    ASSERT_TRUE(CDibToJpeg::DecodeBmp(bmp, picture, error)) << error;
    EXPECT_EQ(picture.width, 3);
    EXPECT_EQ(picture.height, 2);
    const std::vector<unsigned char> expected = {255, 0, 0, 0, 255, 0, 0, 0, 255,
                                                 255, 255, 255, 0, 0, 0, 128, 128, 128};
    EXPECT_EQ(picture.pixels, expected);

    // The same picture at 32 bits, top row first (negative height).
    std::string dib32 = InfoHeader(3, -2, 32);
    const unsigned char rows32[] = {0, 0, 255, 9, 0, 255, 0, 9, 255, 0, 0, 9,
                                    255, 255, 255, 9, 0, 0, 0, 9, 128, 128, 128, 9};
    dib32.append(reinterpret_cast<const char*>(rows32), sizeof rows32);
    ASSERT_TRUE(CDibToJpeg::BuildBmpFile(dib32, bmp, error)) << error;
    ASSERT_TRUE(CDibToJpeg::DecodeBmp(bmp, picture, error)) << error;
    EXPECT_EQ(picture.pixels, expected);
}

TEST(DibToJpeg, ConvertsToAJpegOfTheBitmapsSize)
{
    std::string jpeg, message;
    ASSERT_TRUE(CDibToJpeg::Convert(ThreeByTwo24(), jpeg, message)) << message;
    const DecodedJpeg decoded = DecodeJpegBytes(jpeg);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.width, 3);
    EXPECT_EQ(decoded.height, 2);
    EXPECT_EQ(decoded.components, 3);

    // A larger bitmap whose header is longer than 40 bytes (a V5 header): rows follow it.
    std::string v5 = InfoHeader(16, 8, 24, 0, 124);
    v5.append(CDibToJpeg::RowSize(16, 24) * 8, '\x40');
    ASSERT_TRUE(CDibToJpeg::Convert(v5, jpeg, message)) << message;
    const DecodedJpeg grey = DecodeJpegBytes(jpeg);
    ASSERT_TRUE(grey.ok);
    EXPECT_EQ(grey.width, 16);
    EXPECT_EQ(grey.height, 8);
    EXPECT_LE(std::abs(grey.pixels[0] - 0x40), 4);
}

TEST(DibToJpeg, RefusesHostileBitmapsWithoutReadingPastTheirEnd)
{
    struct Row {
        const char* label;
        std::string dib;
        const char* exactMessage;  // null: any non-empty reason
    };
    std::string truncated = ThreeByTwo24();
    truncated.resize(truncated.size() - 1);
    const Row rows[] = {
        // A run-length encoded bitmap: only uncompressed rows are read.
        {"RLE8 compression", InfoHeader(3, 2, 8, 1) + std::string(24, '\0'), CDibToJpeg::kCompressionRefusal},
        // Bit fields masks instead of plain rows.
        {"BI_BITFIELDS compression", InfoHeader(3, 2, 32, 3) + std::string(36, '\0'),
         CDibToJpeg::kCompressionRefusal},
        // A header that claims more rows than the clipboard holds.
        {"one byte short of its rows", truncated, nullptr},
        {"a million rows claimed, two given", InfoHeader(3, 1000000, 24) + std::string(24, '\0'), nullptr},
        // Sizes chosen so a 32-bit product would wrap around.
        {"width x height overflowing 32 bits", InfoHeader(0x40000000, 0x10, 32) + std::string(64, '\0'), nullptr},
        {"most negative height", InfoHeader(3, INT32_MIN, 24) + std::string(24, '\0'), nullptr},
        // A header size field pointing past the data.
        {"header size beyond the data", InfoHeader(3, 2, 24, 0, 40).replace(0, 4, std::string("\xFF\xFF\0\0", 4)) +
                                            std::string(24, '\0'),
         nullptr},
        {"header size below 40", InfoHeader(3, 2, 24).replace(0, 4, std::string("\x0C\0\0\0", 4)) +
                                     std::string(24, '\0'),
         nullptr},
        {"shorter than its header", std::string(39, '\0'), nullptr},
        {"no pixels (width 0)", InfoHeader(0, 2, 24), nullptr},
        // A palette bitmap: its colours are not carried over, so it is not decoded.
        {"8-bit palette bitmap", InfoHeader(4, 2, 8) + std::string(8, '\0'), nullptr},
        {"16-bit bitmap", InfoHeader(2, 2, 16) + std::string(8, '\0'), nullptr},
    };
    for (const Row& row : rows) {
        std::string jpeg = "stale", message;
        EXPECT_FALSE(CDibToJpeg::Convert(row.dib, jpeg, message)) << row.label;
        EXPECT_TRUE(jpeg.empty()) << row.label;
        if (row.exactMessage)
            EXPECT_EQ(message, row.exactMessage) << row.label;
        else
            EXPECT_FALSE(message.empty()) << row.label;
    }
}

TEST(DibToJpeg, DecodeRefusesBmpFilesWhoseRowsLieBeyondTheEnd)
{
    std::string bmp, error;
    ASSERT_TRUE(CDibToJpeg::BuildBmpFile(ThreeByTwo24(), bmp, error));
    struct Row {
        const char* label;
        std::string file;
    };
    std::string farOffset = bmp;
    farOffset.replace(10, 4, std::string("\xF0\xFF\xFF\x7F", 4));
    const Row rows[] = {
        {"not BM", "XX" + bmp.substr(2)},
        {"cut in the last row", bmp.substr(0, bmp.size() - 2)},
        // A pixel offset far beyond the file.
        {"offset past the end", farOffset},
        {"headers only", bmp.substr(0, 54)},
    };
    for (const Row& row : rows) {
        CDibToJpeg::RgbPicture picture;
        EXPECT_FALSE(CDibToJpeg::DecodeBmp(row.file, picture, error)) << row.label;
        EXPECT_TRUE(picture.pixels.empty()) << row.label;
    }
}
