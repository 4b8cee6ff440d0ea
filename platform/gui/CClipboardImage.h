// Taking a picture from the system clipboard. Reached through CGuiServices::Clipboard();
// tests install a scripted form. GUI thread only: answers arrive from the event loop.
#pragma once
#include <functional>
#include <string>
#include <vector>

class CClipboardImage {
public:
    // One answer: decoded pixels, or the clipboard's device-independent bitmap handed over
    // undecoded (when the clipboard offers one), for the caller's own bitmap conversion.
    struct Picture {
        enum class Form { Pixels, Bitmap };
        // Pixels: top row first, `depth` bytes per pixel (1 grey, 2 grey+alpha, 3 RGB,
        // 4 RGBA), rows packed without padding.
        int width = 0;
        int height = 0;
        int depth = 0;
        std::vector<unsigned char> pixels;
        Form form = Form::Pixels;
        // Bitmap: the bitmap's own header (BITMAPINFOHEADER or larger) and everything after
        // it, as in a BMP file without its 14-byte file header. Unchecked beyond that.
        std::string bitmap;
    };
    // Called once per request: true with the picture, or false ("no image") with an empty one.
    using Receiver = std::function<void(bool hasImage, const Picture& picture)>;

    virtual ~CClipboardImage() = default;
    // True when the clipboard offers a picture now.
    virtual bool HasImage() = 0;
    // Asks for the clipboard's picture. `receiver` is called exactly once, possibly before
    // this returns, otherwise later from the event loop (the caller keeps the loop running).
    // A newer request answers an older pending one with "no image".
    virtual void RequestImage(Receiver receiver) = 0;
};
