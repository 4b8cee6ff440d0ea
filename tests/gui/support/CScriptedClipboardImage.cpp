#include "CScriptedClipboardImage.h"

#include "CScriptFailure.h"

bool CScriptedClipboardImage::HasImage()
{
    if (!m_bScripted)
        CScriptFailure::Report("unscripted clipboard question");
    return m_bHasImage;
}

void CScriptedClipboardImage::RequestImage(Receiver receiver)
{
    ++m_nRequests;
    if (!m_bScripted)
        CScriptFailure::Report("unscripted clipboard request");
    if (receiver)
        receiver(m_bHasImage, m_bHasImage ? m_picture : Picture());
}

void CScriptedClipboardImage::SetPicture(const Picture& picture)
{
    m_bScripted = true;
    m_bHasImage = true;
    m_picture = picture;
}

void CScriptedClipboardImage::SetBitmap(const std::string& dib)
{
    Picture picture;
    picture.form = Picture::Form::Bitmap;
    picture.bitmap = dib;
    SetPicture(picture);
}

void CScriptedClipboardImage::SetEmpty()
{
    m_bScripted = true;
    m_bHasImage = false;
    m_picture = Picture();
}
