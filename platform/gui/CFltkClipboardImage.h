// CClipboardImage over the toolkit's clipboard image support: Fl::paste(receiver, 1,
// Fl::clipboard_image) delivers an FL_PASTE event with an Fl_RGB_Image later from the event
// loop. A private receiver widget takes the event; a request without an answer within the
// wait below is answered with "no image", so callers never wait forever.
// GUI thread only. Owns its receiver widget.
#pragma once
#include "CClipboardImage.h"

#include <memory>

class CFltkClipboardImage : public CClipboardImage {
public:
    // Longest wait for the clipboard owner to hand over its picture.
    static constexpr double kAnswerTimeoutSeconds = 3.0;

    CFltkClipboardImage();
    ~CFltkClipboardImage() override;

    bool HasImage() override;
    // Answers "no image" at once when the clipboard offers none or no window is shown
    // (the toolkit needs one to talk to the clipboard owner).
    void RequestImage(Receiver receiver) override;

private:
    class CPasteReceiver;
    void Answer(bool hasImage, const Picture& picture);
    static void TimeoutTrampoline(void* self);

    std::unique_ptr<CPasteReceiver> m_pReceiver;
    Receiver m_fnPending;
};
