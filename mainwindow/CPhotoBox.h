// The photo box of the main window: a bordered box that shows one picture (the displayed
// copy, owned here and deleted when replaced) and holds the pending photo, the JPEG bytes
// that the next save stores with the record. A picture larger than the box is shown scaled
// down to fit it with its proportions kept. A new photo larger than the box is stored as
// that scaled copy, re-encoded; a stored photo is held as its own bytes, never re-encoded.
// While it shows no photo (nothing, or a picture file such as the start picture) it says
// so in the text the window gives it ("No photo", in the user's language).
// GUI thread only.
#pragma once
#include <FL/Fl_Box.H>

#include <cstddef>
#include <string>
#include <vector>

class Fl_RGB_Image;

class CPhotoBox : public Fl_Box {
public:
    // Files larger than this are not read as pictures.
    static constexpr std::size_t kMaxFileBytes = 64u * 1024 * 1024;

    CPhotoBox(int x, int y, int w, int h);
    ~CPhotoBox() override;

    // A new photo: decodes JPEG bytes and shows them (scaled to fit when wider or taller
    // than the box); the shown picture's JPEG bytes become the pending photo. False, with
    // nothing changed, when the bytes are no JPEG or decode to no pixels, or when a scaled
    // copy could not be encoded (the box then shows the copy, the pending photo is kept).
    bool ShowPhotoFromBytes(const std::string& bytes);
    // A record's stored photo: shown as ShowPhotoFromBytes does, and held as the pending
    // photo byte for byte, whatever its size. False, with nothing changed, when the bytes do
    // not decode.
    bool ShowStoredPhoto(const std::string& bytes);
    // Removes the displayed picture and drops the pending photo.
    void ClearPhoto();
    // Shows a JPEG file scaled to fit the box (as large as fits, proportions kept); the
    // pending photo is not touched. The box is left empty when the file does not load.
    bool ShowPictureFile(const std::string& path);
    // What the box says while it shows no photo (empty: nothing).
    void SetEmptyText(const std::string& text);
    // True while the box shows no photo of a record (see above).
    bool ShowsNoPhoto() const { return m_bNoPhoto; }

    // The largest size with the proportions of `width` x `height` that fits `boxWidth` x
    // `boxHeight` (at least 1 x 1); the picture's own size when it fits and `enlarge` is false.
    static void FitSize(int width, int height, int boxWidth, int boxHeight, bool enlarge, int& fitWidth,
                        int& fitHeight);

    bool HasPendingPhoto() const { return m_bHasPending; }
    // The pending photo's bytes (empty when there is none).
    const std::string& PendingPhoto() const { return m_strPending; }
    void DropPendingPhoto();
    // Makes `bytes` the pending photo without showing them.
    void SetPendingPhoto(const std::string& bytes);
    // The displayed copy (null when the box is empty).
    Fl_RGB_Image* DisplayedPicture() const { return m_pDisplayed; }

    // Why a picture file gave no photo.
    enum class EFileFailure { Ok, CannotOpen, TooLarge, CannotRead, NotAPicture, Undecodable };
    // A new photo from a picture file: a JPEG is taken as it is, a PNG or BMP converted to
    // JPEG, a picture beyond the stored photo's bounds scaled down (CPictureToJpeg::ToPhoto),
    // then shown as ShowPhotoFromBytes does. False, nothing changed, when the file cannot be
    // read or holds no such picture: `failure` says which, and for NotAPicture `detail` what
    // the picture's decoder found (empty for a file of no picture kind at all); Undecodable:
    // a picture whose data gives no pixels.
    bool TakePictureFile(const std::string& path, EFileFailure& failure, std::string& detail);
    // A new photo from pixels (`depth` bytes each, 1 to 4, rows without padding), encoded as
    // JPEG within the stored photo's bounds (CPictureToJpeg::ToPhoto). False, nothing changed, when they do not fill the size or do not encode.
    bool TakePixels(int width, int height, int depth, const std::vector<unsigned char>& pixels);
    // A new photo from a device-independent bitmap (its 40-byte header, then the pixel rows),
    // within the stored photo's bounds.
    // False, nothing changed, with the reason in `message` (CDibToJpeg's texts).
    bool TakeBitmap(const std::string& dib, std::string& message);

    // Reads a whole file of at most kMaxFileBytes. False (bytes emptied, `failure` set) when
    // it cannot be opened or read, or is larger.
    static bool ReadPictureFile(const std::string& path, std::string& bytes, EFileFailure& failure);

protected:
    void draw() override;

private:
    // `photo`: a record's photo or a new one, not a picture file.
    void Display(Fl_RGB_Image* copy, bool photo = true);

    Fl_RGB_Image* m_pDisplayed = nullptr;
    std::string m_strPending;
    bool m_bHasPending = false;
    bool m_bNoPhoto = true;
    std::string m_strEmptyText;
};
