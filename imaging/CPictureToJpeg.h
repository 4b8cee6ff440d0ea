// Turns the bytes of a picture file into the JPEG bytes the photo column holds: a JPEG is
// kept byte for byte, a PNG or an uncompressed BMP file is decoded and encoded as JPEG at
// the encoder's default quality (transparent pixels laid on white). ToPhoto adds the bound
// of a stored photo: a picture larger than kPhotoMaxSide pixels on its long side, or of more
// than kPhotoMaxBytes, is scaled down in proportion and stored as JPEG at kPhotoQuality.
// Used wherever a picture enters a record from outside: a chosen file, a pasted picture, a
// card or a row of an imported contact.
// Every size in a header is checked before memory is taken for the pixels.
// Stateless and thread-safe; needs no display.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class CPictureToJpeg {
public:
    enum class Kind { Unknown, Jpeg, Png, Bmp };
    // The refusal of bytes that are none of the kinds above.
    static const char* const kUnknownKind;  // "The file is not a picture in a format the photo accepts ..."

    // Pictures with more pixels than this are refused, here and by the photo box's decoder
    // (their pixel buffer alone would be several hundred MB).
    static constexpr std::uint64_t kMaxPixels = 50ull * 1000 * 1000;

    // The format by its signature; Unknown for anything else (also for empty bytes).
    static Kind Identify(const std::string& bytes);

    // The width and height a JPEG's header gives. False with the reason when the bytes are
    // no JPEG or its header does not read.
    static bool ReadJpegSize(const std::string& bytes, int& width, int& height, std::string& error);
    // True when the bytes are a JPEG whose header reads and whose picture may be decoded:
    // neither side 0, at most kMaxPixels pixels. False with the reason in `error` (when
    // given) otherwise. The picture data after the header is not looked at.
    static bool IsDecodableJpeg(const std::string& bytes, std::string* error = nullptr);

    // JPEG bytes for `bytes`. True with `jpeg` filled: the same bytes for a JPEG whose header
    // reads, an encoded copy for a PNG or BMP. False with `jpeg` empty and the reason in
    // `error`: not a picture of these formats, a damaged file, or too many pixels.
    static bool Convert(const std::string& bytes, std::string& jpeg, std::string& error);

    // The bounds of a stored photo.
    static constexpr int kPhotoMaxSide = 1024;
    static constexpr std::size_t kPhotoMaxBytes = 1024 * 1024;
    static constexpr int kPhotoQuality = 85;

    // The photo column's JPEG for a picture: the same bytes for a JPEG whose long side is at
    // most kPhotoMaxSide and whose bytes are at most kPhotoMaxBytes; otherwise the picture
    // decoded, scaled down in proportion to fit kPhotoMaxSide when it is larger (by the mean
    // of the pixels each new pixel covers) and encoded at kPhotoQuality. False with the
    // reason as Convert.
    static bool ToPhoto(const std::string& bytes, std::string& jpeg, std::string& error);
};
