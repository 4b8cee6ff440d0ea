// The main window's photo commands: Upload Image (a picture file picked with the file
// chooser: JPEG, PNG or BMP, stored as JPEG) and Copy Image From Clipboard (a bitmap or the
// pixels the clipboard offers). Each takes the picture in through the photo box as the new
// photo of the record being edited and then tells its owner that a photo was given; a file
// that is no such picture, or a chooser that failed, is said in an alert in the window's
// language (the chooser's title and filter names too). The clipboard command writes its
// availability lines (and a compressed bitmap's refusal) to standard output.
// Threads: GUI thread only. The clipboard answers later, from the event loop; an answer that
// arrives after the commands are gone is dropped.
// Ownership: the photo box and the texts are the window's and must outlive the commands.
#pragma once
#include "CMainWindowTexts.h"
#include "CPhotoBox.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>


class CPhotoCommands {
public:
    // Texts of the commands, byte for byte.
    static const char* const kNoImageLine;  // "[!] CF_DIB is not an avialable format\n"
    static const char* const kImageLine;    // "[*] BITMAPINFO format is available\n"
    static const char* const kPhotoFilter;  // the pictures a photo can be made of, in English

    // `photoGiven` runs each time a new photo was taken in (may be empty).
    CPhotoCommands(CPhotoBox& box, const CMainWindowTexts& texts, std::function<void()> photoGiven);
    ~CPhotoCommands();
    CPhotoCommands(const CPhotoCommands&) = delete;
    CPhotoCommands& operator=(const CPhotoCommands&) = delete;

    // Upload Image: picks a picture file (JPEG, PNG or BMP) with the file chooser, starting at
    // PresetPhotoFile(), and shows it, as JPEG, as the new photo. A cancelled chooser does
    // nothing.
    void UploadImage();
    // Copy Image From Clipboard: takes the picture on the system clipboard as the new photo,
    // a bitmap through TakeClipboardBitmap, pixels through TakeClipboardPicture. The clipboard
    // answers from the event loop, so the photo may change after this returns.
    void CopyImageFromClipboard();
    // A clipboard picture as the new photo (encoded as JPEG, then shown). False when it holds
    // no usable pixels.
    bool TakeClipboardPicture(int width, int height, int depth, const std::vector<unsigned char>& pixels);
    // A clipboard bitmap (its 40-byte header, then the pixel rows) as the new photo, through
    // the bitmap-to-JPEG conversion. A compressed bitmap writes
    // "[!] Bitmap compression is different from BI_RGB\n" to standard output. False, nothing
    // changed, when it gives no picture.
    bool TakeClipboardBitmap(const std::string& dib);

    // "%s/untitled.txt" with HOME, else HOME_PATH, else ".".
    static std::string PresetPhotoFile();
    // The chooser's filter with the filter names of `texts` (kPhotoFilter in English).
    static std::string PhotoFilter(const CMainWindowTexts& texts);
    // What the alert says when the picture file `path` gave no photo.
    static std::string FailureText(const CMainWindowTexts& texts, CPhotoBox::EFileFailure failure,
                                   const std::string& path, const std::string& detail);

private:
    void Given();

    CPhotoBox& m_box;
    const CMainWindowTexts& m_texts;
    std::function<void()> m_fnPhotoGiven;
    // Expires with the commands, so a clipboard answer that arrives later finds none.
    std::shared_ptr<char> m_pAlive;
};
