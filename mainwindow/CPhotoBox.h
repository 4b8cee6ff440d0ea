// The photo box of the main window: a bordered box that shows one picture (the displayed
// copy, owned here and deleted when replaced) and holds the pending photo, the JPEG bytes
// that the next save stores with the record. Pictures larger than the box are stretched
// to the box and re-encoded, so a stored photo is never larger than the box.
// GUI thread only.
#pragma once
#include <FL/Fl_Box.H>

#include <cstddef>
#include <string>

class Fl_RGB_Image;

class CPhotoBox : public Fl_Box {
public:
    // Files larger than this are not read as pictures.
    static constexpr std::size_t kMaxFileBytes = 64u * 1024 * 1024;

    CPhotoBox(int x, int y, int w, int h);
    ~CPhotoBox() override;

    // Decodes JPEG bytes and shows them (stretched to the box when wider or taller than
    // it); the shown picture's JPEG bytes become the pending photo. False, with nothing
    // changed, when the bytes are no JPEG or decode to no pixels, or when a scaled copy
    // could not be encoded (the box then shows the copy, the pending photo is kept).
    bool ShowPhotoFromBytes(const std::string& bytes);
    // Removes the displayed picture and drops the pending photo.
    void ClearPhoto();
    // Shows a JPEG file stretched to the box; the pending photo is not touched. The box
    // is left empty when the file does not load.
    bool ShowPictureFile(const std::string& path);

    bool HasPendingPhoto() const { return m_bHasPending; }
    // The pending photo's bytes (empty when there is none).
    const std::string& PendingPhoto() const { return m_strPending; }
    void DropPendingPhoto();
    // Makes `bytes` the pending photo without showing them.
    void SetPendingPhoto(const std::string& bytes);
    // The displayed copy (null when the box is empty).
    Fl_RGB_Image* DisplayedPicture() const { return m_pDisplayed; }

    // Reads a whole file of at most kMaxFileBytes. False (bytes emptied) when it cannot be
    // read or is larger.
    static bool ReadPictureFile(const std::string& path, std::string& bytes, std::string& error);

private:
    void Display(Fl_RGB_Image* copy);

    Fl_RGB_Image* m_pDisplayed = nullptr;
    std::string m_strPending;
    bool m_bHasPending = false;
};
