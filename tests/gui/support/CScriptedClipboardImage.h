// Test form of CClipboardImage: holds a scripted clipboard content (pixels, a
// device-independent bitmap or nothing) and answers every request at once from it.
// Without a script, HasImage and RequestImage report through CScriptFailure and answer
// "no image".
#pragma once
#include "../../../platform/gui/CClipboardImage.h"

class CScriptedClipboardImage : public CClipboardImage {
public:
    bool HasImage() override;
    void RequestImage(Receiver receiver) override;

    void SetPicture(const Picture& picture);
    // Answers with the bitmap form: `dib` handed over as it is.
    void SetBitmap(const std::string& dib);
    void SetEmpty();

    int m_nRequests = 0;

private:
    bool m_bScripted = false;
    bool m_bHasImage = false;
    Picture m_picture;
};
