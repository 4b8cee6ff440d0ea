#include "CFltkClipboardImage.h"

#include "CX11SelectionReader.h"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Shared_Image.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <cstdint>
#include <cstring>

namespace {

// BMP offers in the order they are taken.
const char* const kBitmapTargets[] = {"image/bmp", "image/x-bmp", "image/x-MS-bmp"};

// The BMP offer to take from a TARGETS answer, or none.
const char* BitmapTarget(const CX11SelectionReader::Reply& reply)
{
    if (reply.result != CX11SelectionReader::Result::Data)
        return nullptr;
    for (const char* target : kBitmapTargets)
        for (const std::string& offered : reply.atoms)
            if (offered == target)
                return target;
    return nullptr;
}

std::uint32_t ReadU32(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

std::uint16_t ReadU16(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

}  // namespace

// Takes FL_PASTE events for its owner; never drawn, never part of a window.
class CFltkClipboardImage::CPasteReceiver : public Fl_Widget {
public:
    explicit CPasteReceiver(CFltkClipboardImage& owner) : Fl_Widget(0, 0, 0, 0), m_owner(owner) {}

    void draw() override {}

    int handle(int event) override
    {
        if (event != FL_PASTE)
            return Fl_Widget::handle(event);
        if (Fl::event_clipboard_type() != Fl::clipboard_image || !Fl::event_clipboard())
            return 0;
        // Accepting the paste makes the image ours to delete.
        Fl_RGB_Image* image = static_cast<Fl_RGB_Image*>(Fl::event_clipboard());
        Picture picture;
        bool ok = Copy(*image, picture);
        delete image;
        m_owner.Answer(ok, ok ? picture : Picture());
        return 1;
    }

private:
    static bool Copy(const Fl_RGB_Image& image, Picture& picture)
    {
        const int w = image.w(), h = image.h(), d = image.d();
        if (w <= 0 || h <= 0 || d < 1 || d > 4 || image.count() < 1 || !image.data()[0])
            return false;
        const int stride = image.ld() ? image.ld() : w * d;
        const unsigned char* src = reinterpret_cast<const unsigned char*>(image.data()[0]);
        picture.width = w;
        picture.height = h;
        picture.depth = d;
        picture.pixels.resize(static_cast<size_t>(w) * h * d);
        for (int y = 0; y < h; ++y)
            std::memcpy(&picture.pixels[static_cast<size_t>(y) * w * d],
                        src + static_cast<size_t>(y) * stride, static_cast<size_t>(w) * d);
        return true;
    }

    CFltkClipboardImage& m_owner;
};

CFltkClipboardImage::CFltkClipboardImage()
{
    // Without the image handlers the toolkit silently delivers no clipboard picture.
    fl_register_images();
    // The receiver must not land in whatever group happens to be open.
    Fl_Group* open = Fl_Group::current();
    Fl_Group::current(nullptr);
    m_pReceiver.reset(new CPasteReceiver(*this));
    Fl_Group::current(open);
}

CFltkClipboardImage::~CFltkClipboardImage()
{
    Fl::remove_timeout(&CFltkClipboardImage::TimeoutTrampoline, this);
}

bool CFltkClipboardImage::BitmapOfBmpFile(const std::string& file, std::string& dib)
{
    dib.clear();
    constexpr std::size_t kFileHeader = 14;
    if (file.size() < kFileHeader + 12 || file[0] != 'B' || file[1] != 'M')
        return false;
    const std::uint64_t headerSize = ReadU32(file, kFileHeader);
    const std::uint64_t pixelOffset = ReadU32(file, 10);
    if (headerSize < 12 || headerSize > file.size() - kFileHeader)
        return false;
    // The masks and colour table between the header and the rows stay with the bitmap.
    std::uint64_t tableBytes = 0;
    if (headerSize == 12) {
        const std::uint16_t bitCount = ReadU16(file, kFileHeader + 10);
        tableBytes = bitCount <= 8 ? (std::uint64_t{1} << bitCount) * 3 : 0;
    } else if (headerSize >= 40) {
        const std::uint16_t bitCount = ReadU16(file, kFileHeader + 14);
        const std::uint32_t compression = ReadU32(file, kFileHeader + 16);
        const std::uint32_t coloursUsed = ReadU32(file, kFileHeader + 32);
        if (headerSize == 40 && compression == 3)
            tableBytes = 12;  // BI_BITFIELDS: three masks after the short header
        else if (headerSize == 40 && compression == 6)
            tableBytes = 16;  // BI_ALPHABITFIELDS: four masks
        const std::uint64_t colours =
            coloursUsed ? coloursUsed : (bitCount <= 8 ? std::uint64_t{1} << bitCount : 0);
        tableBytes += colours * 4;
    }
    const std::uint64_t rowsStart = kFileHeader + headerSize + tableBytes;
    if (pixelOffset < rowsStart || pixelOffset > file.size())
        return false;
    dib.assign(file, kFileHeader, static_cast<std::size_t>(rowsStart - kFileHeader));
    dib.append(file, static_cast<std::size_t>(pixelOffset), std::string::npos);
    return true;
}

bool CFltkClipboardImage::MayOfferOtherBitmap()
{
    // Not for text: this process may own that clipboard and could not answer a blocking ask.
    if (!fl_display || Fl::clipboard_contains(Fl::clipboard_plain_text))
        return false;
    return XGetSelectionOwner(fl_display, XInternAtom(fl_display, "CLIPBOARD", False)) != None;
}

bool CFltkClipboardImage::HasImage()
{
    if (Fl::clipboard_contains(Fl::clipboard_image))
        return true;
    // The toolkit knows image/bmp but not the other BMP names; ask the owner directly.
    if (!MayOfferOtherBitmap())
        return false;
    CX11SelectionReader reader;
    bool offered = false;
    std::string error;
    if (!reader.Request(DisplayString(fl_display), "CLIPBOARD", "TARGETS", kMaxBitmapBytes,
                        [&offered](const CX11SelectionReader::Reply& reply) {
                            offered = BitmapTarget(reply) != nullptr;
                        },
                        error))
        return false;
    reader.WaitForAnswer(kAnswerTimeoutSeconds);
    return offered;
}

void CFltkClipboardImage::RequestImage(Receiver receiver)
{
    if (m_fnPending)
        Answer(false, Picture());
    if (!receiver)
        return;
    // The owner's TARGETS answer below tells which way the picture comes, so only the cheap
    // checks run here, nothing that waits.
    const bool toolkitSeesImage = Fl::first_window() && Fl::clipboard_contains(Fl::clipboard_image);
    if (!Fl::first_window() || (!toolkitSeesImage && !MayOfferOtherBitmap())) {
        receiver(false, Picture());
        return;
    }
    m_fnPending = std::move(receiver);
    // One deadline for the whole request, whichever way the picture comes.
    Fl::add_timeout(kAnswerTimeoutSeconds, &CFltkClipboardImage::TimeoutTrampoline, this);
    AskForTargets(toolkitSeesImage);
}

void CFltkClipboardImage::AskForTargets(bool toolkitSeesImage)
{
    // Without a BMP offer the toolkit's own paste is the way, when it sees a picture at all.
    auto withoutBitmap = [this, toolkitSeesImage]() {
        if (toolkitSeesImage)
            Paste();
        else
            Answer(false, Picture());
    };
    if (!m_pReader)
        m_pReader.reset(new CX11SelectionReader());
    std::string error;
    const bool asked = m_pReader->Request(
        DisplayString(fl_display), "CLIPBOARD", "TARGETS", kMaxBitmapBytes,
        [this, withoutBitmap](const CX11SelectionReader::Reply& reply) {
            if (const char* target = BitmapTarget(reply)) {
                AskForBitmap(target);
                return;
            }
            m_pReader->Close();
            withoutBitmap();
        },
        error);
    if (!asked)
        withoutBitmap();
}

void CFltkClipboardImage::AskForBitmap(const std::string& target)
{
    std::string error;
    const bool asked = m_pReader->Request(
        DisplayString(fl_display), "CLIPBOARD", target, kMaxBitmapBytes,
        [this](const CX11SelectionReader::Reply& reply) {
            m_pReader->Close();
            switch (reply.result) {
            case CX11SelectionReader::Result::Data: {
                Picture picture;
                picture.form = Picture::Form::Bitmap;
                const bool ok = BitmapOfBmpFile(reply.bytes, picture.bitmap);
                Answer(ok, ok ? picture : Picture());
                return;
            }
            case CX11SelectionReader::Result::TooLarge:
                Answer(false, Picture());
                return;
            default:
                // The owner would not hand the bitmap over; the toolkit may still get a picture.
                Paste();
                return;
            }
        },
        error);
    if (!asked)
        Paste();
}

void CFltkClipboardImage::Paste()
{
    // May answer right away (when this process owns the clipboard) or later, or never.
    Fl::paste(*m_pReceiver, 1, Fl::clipboard_image);
}

void CFltkClipboardImage::Answer(bool hasImage, const Picture& picture)
{
    Fl::remove_timeout(&CFltkClipboardImage::TimeoutTrampoline, this);
    if (m_pReader)
        m_pReader->Close();
    if (!m_fnPending)
        return;
    // The receiver may start a new request; clear ours first.
    Receiver receiver = std::move(m_fnPending);
    m_fnPending = nullptr;
    receiver(hasImage, picture);
}

void CFltkClipboardImage::TimeoutTrampoline(void* self)
{
    static_cast<CFltkClipboardImage*>(self)->Answer(false, Picture());
}
