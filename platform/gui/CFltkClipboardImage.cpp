#include "CFltkClipboardImage.h"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Shared_Image.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>

#include <cstring>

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

bool CFltkClipboardImage::HasImage()
{
    return Fl::clipboard_contains(Fl::clipboard_image) != 0;
}

void CFltkClipboardImage::RequestImage(Receiver receiver)
{
    if (m_fnPending)
        Answer(false, Picture());
    if (!receiver)
        return;
    if (!Fl::first_window() || !HasImage()) {
        receiver(false, Picture());
        return;
    }
    m_fnPending = std::move(receiver);
    Fl::add_timeout(kAnswerTimeoutSeconds, &CFltkClipboardImage::TimeoutTrampoline, this);
    // May answer right away (when this process owns the clipboard) or later, or never.
    Fl::paste(*m_pReceiver, 1, Fl::clipboard_image);
}

void CFltkClipboardImage::Answer(bool hasImage, const Picture& picture)
{
    Fl::remove_timeout(&CFltkClipboardImage::TimeoutTrampoline, this);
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
