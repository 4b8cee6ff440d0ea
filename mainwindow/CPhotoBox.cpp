#include "CPhotoBox.h"

#include "../imaging/CDibToJpeg.h"
#include "../imaging/CJpegEncoder.h"
#include "../imaging/CPictureToJpeg.h"
#include "../platform/CPlatformFile.h"

#include <FL/Fl_JPEG_Image.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_draw.H>

#include <cstdio>
#include <memory>

namespace {

// The decoder below reads its memory source in fixed 4096-byte steps and knows no
// length, so the bytes it gets are followed by end-of-image markers: any read past the
// real data (a truncated file, a skipped segment of up to 64 KB) meets a marker and ends.
constexpr std::size_t kMarkerPadding = 96 * 1024;

bool IsUsable(Fl_JPEG_Image& image)
{
    return image.fail() == 0 && image.w() > 0 && image.h() > 0 && image.d() > 0 && image.data() &&
           image.data()[0];
}

// Decodes JPEG bytes with the toolkit's decoder; null when they are no usable picture.
std::unique_ptr<Fl_JPEG_Image> DecodeJpeg(const std::string& bytes)
{
    if (!CPictureToJpeg::IsDecodableJpeg(bytes))
        return nullptr;
    std::string padded;
    padded.reserve(bytes.size() + kMarkerPadding);
    padded = bytes;
    for (std::size_t i = 0; i < kMarkerPadding / 2; ++i)
        padded.append("\xFF\xD9", 2);
    std::unique_ptr<Fl_JPEG_Image> image(
        new Fl_JPEG_Image(nullptr, reinterpret_cast<const unsigned char*>(padded.data())));
    // The pixels are the image's own copy; `padded` may go.
    if (!IsUsable(*image))
        return nullptr;
    return image;
}

// An Fl_RGB_Image's rows may be padded (ld); the encoder takes the stride.
int LineStride(const Fl_RGB_Image& image)
{
    return image.ld() != 0 ? image.ld() : image.w() * image.d();
}

}  // namespace

CPhotoBox::CPhotoBox(int x, int y, int w, int h) : Fl_Box(x, y, w, h)
{
    box(FL_BORDER_BOX);
}

CPhotoBox::~CPhotoBox()
{
    image(nullptr);
    delete m_pDisplayed;
}

void CPhotoBox::Display(Fl_RGB_Image* copy, bool photo)
{
    image(copy);
    delete m_pDisplayed;
    m_pDisplayed = copy;
    m_bNoPhoto = !photo || !copy;
    redraw();
}

void CPhotoBox::SetEmptyText(const std::string& text)
{
    m_strEmptyText = text;
    redraw();
}

void CPhotoBox::draw()
{
    Fl_Box::draw();
    if (!m_bNoPhoto || m_strEmptyText.empty())
        return;
    fl_font(FL_HELVETICA_BOLD, 20);
    fl_color(fl_rgb_color(0x60, 0x7d, 0x8b));
    fl_draw(m_strEmptyText.c_str(), x() + 4, y() + 10, w() - 8, 30, FL_ALIGN_CENTER | FL_ALIGN_TOP | FL_ALIGN_CLIP,
            nullptr, 0);
}

void CPhotoBox::FitSize(int width, int height, int boxWidth, int boxHeight, bool enlarge, int& fitWidth,
                        int& fitHeight)
{
    if (!enlarge && width <= boxWidth && height <= boxHeight) {
        fitWidth = width;
        fitHeight = height;
        return;
    }
    // The side that meets the box first decides; the other keeps the proportion, rounded.
    if (static_cast<long long>(width) * boxHeight >= static_cast<long long>(height) * boxWidth) {
        fitWidth = boxWidth;
        fitHeight = static_cast<int>((static_cast<long long>(height) * boxWidth * 2 + width) / (2LL * width));
    } else {
        fitHeight = boxHeight;
        fitWidth = static_cast<int>((static_cast<long long>(width) * boxHeight * 2 + height) / (2LL * height));
    }
    if (fitWidth < 1)
        fitWidth = 1;
    if (fitHeight < 1)
        fitHeight = 1;
}

bool CPhotoBox::ShowPhotoFromBytes(const std::string& bytes)
{
    const std::unique_ptr<Fl_JPEG_Image> decoded = DecodeJpeg(bytes);
    if (!decoded)
        return false;

    std::string photo;
    int fitWidth = 0, fitHeight = 0;
    FitSize(decoded->w(), decoded->h(), w(), h(), false, fitWidth, fitHeight);
    if (fitWidth != decoded->w() || fitHeight != decoded->h()) {
        Fl_RGB_Image* scaled = static_cast<Fl_RGB_Image*>(decoded->copy(fitWidth, fitHeight));
        if (!scaled || scaled->w() <= 0 || scaled->h() <= 0 || !scaled->data() || !scaled->data()[0]) {
            delete scaled;
            return false;
        }
        Display(scaled);
        std::string error;
        if (!CJpegEncoder::Encode(reinterpret_cast<const unsigned char*>(scaled->data()[0]), scaled->w(),
                                  scaled->h(), scaled->d(), photo, error, LineStride(*scaled)))
            return false;
    } else {
        Display(static_cast<Fl_RGB_Image*>(decoded->copy(decoded->w(), decoded->h())));
        photo = bytes;
    }
    m_strPending = photo;
    m_bHasPending = true;
    return true;
}

bool CPhotoBox::ShowStoredPhoto(const std::string& bytes)
{
    const std::unique_ptr<Fl_JPEG_Image> decoded = DecodeJpeg(bytes);
    if (!decoded)
        return false;
    int fitWidth = 0, fitHeight = 0;
    FitSize(decoded->w(), decoded->h(), w(), h(), false, fitWidth, fitHeight);
    Fl_RGB_Image* shown = static_cast<Fl_RGB_Image*>(decoded->copy(fitWidth, fitHeight));
    if (!shown || shown->w() <= 0 || shown->h() <= 0) {
        delete shown;
        return false;
    }
    Display(shown);
    // Only a photo the user gives is re-encoded; the stored one goes back as it came.
    m_strPending = bytes;
    m_bHasPending = true;
    return true;
}

void CPhotoBox::ClearPhoto()
{
    Display(nullptr);
    DropPendingPhoto();
}

void CPhotoBox::DropPendingPhoto()
{
    m_strPending.clear();
    m_bHasPending = false;
}

void CPhotoBox::SetPendingPhoto(const std::string& bytes)
{
    m_strPending = bytes;
    m_bHasPending = true;
}

bool CPhotoBox::ShowPictureFile(const std::string& path)
{
    Display(nullptr);
    std::string bytes;
    EFileFailure failure = EFileFailure::Ok;
    if (!ReadPictureFile(path, bytes, failure) || !CPictureToJpeg::IsDecodableJpeg(bytes))
        return false;
    // The file itself is decoded (the toolkit's file reader knows the file's end).
    Fl_JPEG_Image decoded(CPlatformFile::NativePath(path).c_str());
    if (!IsUsable(decoded))
        return false;
    int fitWidth = 0, fitHeight = 0;
    FitSize(decoded.w(), decoded.h(), w(), h(), true, fitWidth, fitHeight);
    Display(static_cast<Fl_RGB_Image*>(decoded.copy(fitWidth, fitHeight)), false);
    return true;
}

bool CPhotoBox::TakePictureFile(const std::string& path, EFileFailure& failure, std::string& detail)
{
    detail.clear();
    std::string bytes;
    if (!ReadPictureFile(path, bytes, failure))
        return false;
    // The photo column holds JPEG: a PNG or BMP file is converted first, a large picture
    // scaled down (CPictureToJpeg::ToPhoto).
    std::string jpeg;
    std::string reason;
    if (!CPictureToJpeg::ToPhoto(bytes, jpeg, reason)) {
        failure = EFileFailure::NotAPicture;
        // Of no picture kind at all: the failure says it all.
        if (reason != CPictureToJpeg::kUnknownKind)
            detail = reason;
        return false;
    }
    if (!ShowPhotoFromBytes(jpeg)) {
        failure = EFileFailure::Undecodable;
        return false;
    }
    failure = EFileFailure::Ok;
    return true;
}

bool CPhotoBox::TakePixels(int width, int height, int depth, const std::vector<unsigned char>& pixels)
{
    if (width <= 0 || height <= 0 || depth < 1 || depth > 4 ||
        pixels.size() < static_cast<std::size_t>(width) * height * depth)
        return false;
    std::string encoded;
    std::string jpeg;
    std::string error;
    if (!CJpegEncoder::Encode(pixels.data(), width, height, depth, encoded, error, 0, CPictureToJpeg::kPhotoQuality) ||
        !CPictureToJpeg::ToPhoto(encoded, jpeg, error))
        return false;
    return ShowPhotoFromBytes(jpeg);
}

bool CPhotoBox::TakeBitmap(const std::string& dib, std::string& message)
{
    std::string encoded;
    if (!CDibToJpeg::Convert(dib, encoded, message))
        return false;
    std::string jpeg;
    if (!CPictureToJpeg::ToPhoto(encoded, jpeg, message) || !ShowPhotoFromBytes(jpeg)) {
        message = "The bitmap gives no picture.";
        return false;
    }
    return true;
}

bool CPhotoBox::ReadPictureFile(const std::string& path, std::string& bytes, EFileFailure& failure)
{
    bytes.clear();
    const std::string native = CPlatformFile::NativePath(path);
    std::FILE* file = std::fopen(native.c_str(), "rb");
    if (!file) {
        failure = EFileFailure::CannotOpen;
        return false;
    }
    // Read in pieces up to one byte past the limit, so an oversized file (or an endless
    // device) is refused without being read whole.
    char buffer[65536];
    failure = EFileFailure::Ok;
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
        if (n == 0)
            break;
        if (bytes.size() + n > kMaxFileBytes) {
            failure = EFileFailure::TooLarge;
            break;
        }
        bytes.append(buffer, n);
    }
    if (failure == EFileFailure::Ok && std::ferror(file))
        failure = EFileFailure::CannotRead;
    std::fclose(file);
    if (failure != EFileFailure::Ok)
        bytes.clear();
    return failure == EFileFailure::Ok;
}
