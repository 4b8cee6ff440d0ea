// JPEG encoding of decoded pixel data with libjpeg, at the encoder's default quality (75),
// for photos that were scaled or taken from the clipboard before they are stored.
// Stateless and thread-safe: every call uses its own compressor.
#pragma once
#include <string>

class CJpegEncoder {
public:
    static constexpr int kDefaultQuality = 75;
    // Largest width or height accepted (the format's own limit).
    static constexpr int kMaxDimension = 65500;

    // Encodes `width` x `height` pixels, rows top first and packed without padding, with
    // `depth` bytes per pixel: 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA (alpha is dropped).
    // `lineStride` is the distance between rows in bytes (0: width * depth).
    // True with the JPEG file bytes in `jpeg`; false with the reason in `error` and
    // `jpeg` emptied (bad size or depth, null pixels, or a libjpeg failure).
    static bool Encode(const unsigned char* pixels, int width, int height, int depth,
                       std::string& jpeg, std::string& error, int lineStride = 0,
                       int quality = kDefaultQuality);
};
