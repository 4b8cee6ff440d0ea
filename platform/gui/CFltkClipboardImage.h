// CClipboardImage over the X clipboard and the toolkit's clipboard image support.
// When the CLIPBOARD owner offers a BMP file (image/bmp, image/x-bmp or image/x-MS-bmp among
// its TARGETS), its bytes are fetched undecoded through a private connection
// (CX11SelectionReader) and handed over as the bitmap without the file header. Any other
// picture goes through the toolkit: Fl::paste(receiver, 1, Fl::clipboard_image) delivers an
// FL_PASTE event with an Fl_RGB_Image later from the event loop, taken by a private
// receiver widget. A request without an answer within the wait below is answered with
// "no image", so callers never wait forever.
// GUI thread only. Owns its receiver widget and its selection reader (whose X connection
// is open only while a request runs).
#pragma once
#include "CClipboardImage.h"

#include <cstddef>
#include <memory>

class CX11SelectionReader;

class CFltkClipboardImage : public CClipboardImage {
public:
    // Longest wait for the clipboard owner to hand over its picture.
    static constexpr double kAnswerTimeoutSeconds = 3.0;
    // Larger clipboard bitmaps are refused.
    static constexpr std::size_t kMaxBitmapBytes = 64u * 1024 * 1024;

    CFltkClipboardImage();
    ~CFltkClipboardImage() override;

    // The toolkit's answer; for a clipboard without text it knows no picture on, whether the
    // owner's TARGETS name a BMP offer (asked over a private connection, waiting at most
    // kAnswerTimeoutSeconds).
    bool HasImage() override;
    // Answers "no image" at once when the clipboard offers none or no window is shown
    // (the toolkit needs one to talk to the clipboard owner).
    void RequestImage(Receiver receiver) override;

    // The device-independent bitmap inside a BMP file: the bytes after the 14-byte file
    // header, with any gap between the colour table and the pixel rows left out, so the rows
    // follow the header (and its masks or colour table) directly. False, `dib` emptied, for
    // bytes that are no BMP file ("BM", a header of at least 12 bytes, a pixel offset inside
    // the file and past the header and table).
    static bool BitmapOfBmpFile(const std::string& file, std::string& dib);

private:
    class CPasteReceiver;
    // True when a BMP name the toolkit does not know may be on offer: another program owns
    // the clipboard, and it holds no text.
    static bool MayOfferOtherBitmap();
    // Asks the owner for its TARGETS; without a BMP among them the toolkit pastes its picture
    // when `toolkitSeesImage`, else the answer is "no image".
    void AskForTargets(bool toolkitSeesImage);
    void AskForBitmap(const std::string& target);
    void Paste();
    void Answer(bool hasImage, const Picture& picture);
    static void TimeoutTrampoline(void* self);

    std::unique_ptr<CPasteReceiver> m_pReceiver;
    std::unique_ptr<CX11SelectionReader> m_pReader;
    Receiver m_fnPending;
};
