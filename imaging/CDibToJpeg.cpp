#include "CDibToJpeg.h"

#include "CJpegEncoder.h"

#include <cstdlib>

const char* const CDibToJpeg::kCompressionRefusal = "[!] Bitmap compression is different from BI_RGB\n";

namespace {

constexpr std::uint32_t kBiRgb = 0;

std::uint32_t ReadU32(const std::string& bytes, std::size_t at)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t ReadU16(const std::string& bytes, std::size_t at)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void PutU32(std::string& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PutU16(std::string& bytes, std::uint16_t value)
{
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>((value >> 8) & 0xFF);
}

// |height| without overflow for INT32_MIN.
std::uint32_t AbsHeight(std::int32_t height)
{
    return height < 0 ? static_cast<std::uint32_t>(-(static_cast<std::int64_t>(height)))
                      : static_cast<std::uint32_t>(height);
}

}  // namespace

std::uint64_t CDibToJpeg::RowSize(std::uint32_t width, std::uint16_t bitCount)
{
    const std::uint64_t bits = static_cast<std::uint64_t>(width) * bitCount;
    return ((bits + 31) / 32) * 4;
}

bool CDibToJpeg::BuildBmpFile(const std::string& dib, std::string& bmp, std::string& error)
{
    bmp.clear();
    if (dib.size() < kInfoHeaderSize) {
        error = "the bitmap is shorter than its header";
        return false;
    }
    const std::uint32_t headerSize = ReadU32(dib, 0);
    const std::int32_t width = static_cast<std::int32_t>(ReadU32(dib, 4));
    const std::int32_t height = static_cast<std::int32_t>(ReadU32(dib, 8));
    const std::uint16_t bitCount = ReadU16(dib, 14);
    const std::uint32_t compression = ReadU32(dib, 16);
    if (compression != kBiRgb) {
        error = kCompressionRefusal;
        return false;
    }
    if (headerSize < kInfoHeaderSize || headerSize > dib.size()) {
        error = "the bitmap header size is not valid";
        return false;
    }
    if (width <= 0 || height == 0 || bitCount == 0) {
        error = "the bitmap has no pixels";
        return false;
    }
    const std::uint64_t rowSize = RowSize(static_cast<std::uint32_t>(width), bitCount);
    const std::uint64_t pixelBytes = rowSize * AbsHeight(height);
    // Rows start right after the bitmap's own header (a palette is not carried over: only
    // 24- and 32-bit bitmaps decode).
    if (pixelBytes > dib.size() - headerSize) {
        error = "the bitmap holds fewer pixel rows than its header claims";
        return false;
    }
    if (kFileHeaderSize + kInfoHeaderSize + pixelBytes > 0xFFFFFFFFull) {
        error = "the bitmap is too large";
        return false;
    }
    const std::uint32_t fileSize = static_cast<std::uint32_t>(kFileHeaderSize + kInfoHeaderSize + pixelBytes);
    bmp.reserve(fileSize);
    PutU16(bmp, 0x4D42);
    PutU32(bmp, fileSize);
    PutU16(bmp, 0);
    PutU16(bmp, 0);
    PutU32(bmp, static_cast<std::uint32_t>(kFileHeaderSize + kInfoHeaderSize));
    bmp.append(dib, 0, kInfoHeaderSize);
    // The copied header describes a 40-byte header whatever the clipboard's was.
    bmp[kFileHeaderSize + 0] = 40;
    bmp[kFileHeaderSize + 1] = bmp[kFileHeaderSize + 2] = bmp[kFileHeaderSize + 3] = 0;
    bmp.append(dib, headerSize, static_cast<std::size_t>(pixelBytes));
    return true;
}

bool CDibToJpeg::DecodeBmp(const std::string& bmp, RgbPicture& picture, std::string& error)
{
    picture = RgbPicture();
    if (bmp.size() < kFileHeaderSize + kInfoHeaderSize || ReadU16(bmp, 0) != 0x4D42) {
        error = "not a BMP file";
        return false;
    }
    const std::uint32_t offset = ReadU32(bmp, 10);
    const std::size_t h = kFileHeaderSize;
    const std::int32_t width = static_cast<std::int32_t>(ReadU32(bmp, h + 4));
    const std::int32_t height = static_cast<std::int32_t>(ReadU32(bmp, h + 8));
    const std::uint16_t bitCount = ReadU16(bmp, h + 14);
    const std::uint32_t compression = ReadU32(bmp, h + 16);
    if (compression != kBiRgb) {
        error = kCompressionRefusal;
        return false;
    }
    if (bitCount != 24 && bitCount != 32) {
        error = "only 24- and 32-bit bitmaps are supported (this one has " + std::to_string(bitCount) + ")";
        return false;
    }
    if (width <= 0 || height == 0) {
        error = "the bitmap has no pixels";
        return false;
    }
    const std::uint32_t rows = AbsHeight(height);
    if (static_cast<std::uint64_t>(width) * rows > kMaxPixels ||
        width > CJpegEncoder::kMaxDimension || rows > static_cast<std::uint32_t>(CJpegEncoder::kMaxDimension)) {
        error = "the bitmap is too large";
        return false;
    }
    const std::uint64_t rowSize = RowSize(static_cast<std::uint32_t>(width), bitCount);
    if (offset > bmp.size() || rowSize * rows > bmp.size() - offset) {
        error = "the bitmap's pixel rows lie beyond the end of the file";
        return false;
    }
    const int bytesPerPixel = bitCount / 8;
    picture.width = width;
    picture.height = static_cast<int>(rows);
    picture.pixels.resize(static_cast<std::size_t>(width) * rows * 3);
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bmp.data()) + offset;
    for (std::uint32_t y = 0; y < rows; ++y) {
        // A positive height stores the bottom row first.
        const std::uint32_t sourceRow = height > 0 ? rows - 1 - y : y;
        const unsigned char* source = data + sourceRow * rowSize;
        unsigned char* target = picture.pixels.data() + static_cast<std::size_t>(y) * width * 3;
        for (std::int32_t x = 0; x < width; ++x) {
            // Pixels are stored blue, green, red (and an unused byte at 32 bits).
            target[x * 3 + 0] = source[x * bytesPerPixel + 2];
            target[x * 3 + 1] = source[x * bytesPerPixel + 1];
            target[x * 3 + 2] = source[x * bytesPerPixel + 0];
        }
    }
    return true;
}

bool CDibToJpeg::Convert(const std::string& dib, std::string& jpeg, std::string& message)
{
    jpeg.clear();
    std::string bmp;
    if (!BuildBmpFile(dib, bmp, message))
        return false;
    RgbPicture picture;
    if (!DecodeBmp(bmp, picture, message))
        return false;
    return CJpegEncoder::Encode(picture.pixels.data(), picture.width, picture.height, 3, jpeg, message);
}
