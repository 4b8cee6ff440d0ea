// The clipboard bitmap conversion: a device-independent bitmap (a BITMAPINFOHEADER followed
// by its pixel rows, as a clipboard hands it over) becomes a complete BMP file in memory,
// the BMP file is decoded into RGB pixels (24 and 32 bits per pixel, rows bottom-up or
// top-down) and the pixels are encoded as JPEG. Every length and count in the headers is
// checked against the bytes given; nothing is read past their end.
// Stateless and thread-safe.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CDibToJpeg {
public:
    // Written when the bitmap is compressed (anything other than BI_RGB).
    static const char* const kCompressionRefusal;  // "[!] Bitmap compression is different from BI_RGB\n"
    static constexpr std::size_t kInfoHeaderSize = 40;
    static constexpr std::size_t kFileHeaderSize = 14;
    // Larger bitmaps are refused (a 16384 x 16384 picture at 32 bits is 1 GB).
    static constexpr std::uint64_t kMaxPixels = 64ull * 1024 * 1024;

    struct RgbPicture {
        int width = 0;
        int height = 0;
        std::vector<unsigned char> pixels;  // 3 bytes per pixel, top row first, no padding
    };

    // Bytes of one pixel row: width * bitCount / 8 rounded up to a multiple of 4.
    static std::uint64_t RowSize(std::uint32_t width, std::uint16_t bitCount);

    // The BMP file for a clipboard bitmap: a 14-byte file header ("BM", file size, two zero
    // words, pixel offset 54), the 40-byte header unchanged and the |height| pixel rows that
    // follow the bitmap's own header. False with the reason in `error` (`bmp` emptied):
    // a header too short, a compressed bitmap (kCompressionRefusal), or fewer bytes than the
    // header's rows need.
    static bool BuildBmpFile(const std::string& dib, std::string& bmp, std::string& error);

    // Decodes an uncompressed 24- or 32-bit BMP file (a negative height means rows top
    // first). False with the reason in `error` for any other file or one whose pixel rows
    // lie beyond its end.
    static bool DecodeBmp(const std::string& bmp, RgbPicture& picture, std::string& error);

    // The whole conversion. True with the JPEG bytes; false with `jpeg` empty and the
    // reason in `message` (exactly kCompressionRefusal for a compressed bitmap).
    static bool Convert(const std::string& dib, std::string& jpeg, std::string& message);
};
