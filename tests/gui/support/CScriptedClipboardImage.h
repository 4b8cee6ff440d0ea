// Test form of CClipboardImage: holds a scripted clipboard content (a picture or nothing)
// and answers every request at once from it. Without a script, HasImage and RequestImage
// report through CScriptFailure and answer "no image".
#pragma once
#include "../../../platform/gui/CClipboardImage.h"

class CScriptedClipboardImage : public CClipboardImage {
public:
    bool HasImage() override;
    void RequestImage(Receiver receiver) override;

    void SetPicture(const Picture& picture);
    void SetEmpty();

    int m_nRequests = 0;

private:
    bool m_bScripted = false;
    bool m_bHasImage = false;
    Picture m_picture;
};
