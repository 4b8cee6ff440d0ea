#include "CPhotoCommands.h"

#include "CPhotoBox.h"

#include "../foundation/CFailureText.h"
#include "../foundation/CLabelText.h"
#include "../imaging/CDibToJpeg.h"
#include "../platform/CPlatformFile.h"
#include "../platform/gui/CClipboardImage.h"
#include "../platform/gui/CFileChooser.h"
#include "../platform/gui/CGuiServices.h"
#include "../platform/gui/CModalDialogs.h"

#include <cstdio>
#include <utility>

const char* const CPhotoCommands::kNoImageLine = "[!] CF_DIB is not an avialable format\n";
const char* const CPhotoCommands::kImageLine = "[*] BITMAPINFO format is available\n";
// One "name<TAB>patterns" line per filter, as the toolkit's chooser reads them: it shows the
// patterns after the name itself (so the name holds none, and no parentheses, which it would
// take for its own), matches them without regard to case, and adds "All Files" itself.
const char* const CPhotoCommands::kPhotoFilter =
    "Pictures\t*.{jpg,jpeg,jpe,png,bmp}\n"
    "JPEG Files\t*.{jpg,jpeg,jpe}\n"
    "PNG Files\t*.png\n"
    "BMP Files\t*.bmp";

CPhotoCommands::CPhotoCommands(CPhotoBox& box, const CMainWindowTexts& texts, std::function<void()> photoGiven)
    : m_box(box), m_texts(texts), m_fnPhotoGiven(std::move(photoGiven)), m_pAlive(std::make_shared<char>(0))
{
}

std::string CPhotoCommands::PhotoFilter(const CMainWindowTexts& texts)
{
    using T = CMainWindowTexts;
    // The names hold no tab or line break, which would split the filter.
    auto name = [&texts](T::EText text) {
        std::string value = texts.Get(text);
        for (char& c : value)
            if (c == '\t' || c == '\n' || c == '\r')
                c = ' ';
        return value;
    };
    return name(T::kPhotoFilterPictures) + "\t*.{jpg,jpeg,jpe,png,bmp}\n" + name(T::kPhotoFilterJpeg) +
           "\t*.{jpg,jpeg,jpe}\n" + name(T::kPhotoFilterPng) + "\t*.png\n" + name(T::kPhotoFilterBmp) + "\t*.bmp";
}

std::string CPhotoCommands::FailureText(const CMainWindowTexts& texts, CPhotoBox::EFileFailure failure,
                                        const std::string& path, const std::string& detail)
{
    using T = CMainWindowTexts;
    using F = CPhotoBox::EFileFailure;
    switch (failure) {
    case F::CannotOpen:
        return texts.Get(T::kPhotoUnreadable) + T::Fill(texts.Get(T::kPhotoCannotOpen), "path", path);
    case F::TooLarge:
        return texts.Get(T::kPhotoUnreadable) +
               FillPlaceholders(texts.Get(T::kPhotoFileTooLarge),
                                {{"path", path}, {"mb", std::to_string(CPhotoBox::kMaxFileBytes / (1024 * 1024))}});
    case F::CannotRead:
        return texts.Get(T::kPhotoUnreadable) + T::Fill(texts.Get(T::kPhotoCannotRead), "path", path);
    case F::Undecodable:
        return T::Fill(texts.Get(T::kPhotoNotAPicture), "path", path) + ": " + texts.Get(T::kPhotoUndecodable);
    case F::Ok:
    case F::NotAPicture:
        break;
    }
    return T::Fill(texts.Get(T::kPhotoNotAPicture), "path", path) + (detail.empty() ? "" : ": " + detail);
}

CPhotoCommands::~CPhotoCommands() = default;

void CPhotoCommands::Given()
{
    if (m_fnPhotoGiven)
        m_fnPhotoGiven();
}

std::string CPhotoCommands::PresetPhotoFile()
{
    // Worked out once per run.
    static const std::string preset = [] {
        std::string home = CPlatformFile::GetEnv("HOME");
        if (home.empty())
            home = CPlatformFile::GetEnv("HOME_PATH");
        if (home.empty())
            home = ".";
        return home + "/untitled.txt";
    }();
    return preset;
}

void CPhotoCommands::UploadImage()
{
    std::string path;
    std::string error;
    // The filter is set on every use: the CSV commands use the chooser with their own.
    const CFileChooser::Result result = CGuiServices::FileChooser().ChooseFile(
        m_texts.Get(CMainWindowTexts::kPhotoChooserTitle), PhotoFilter(m_texts), PresetPhotoFile(), path, error);
    if (result == CFileChooser::Result::Failed)
        CGuiServices::Dialogs().Alert(CFailureText::ForAlert(m_texts.Get(CMainWindowTexts::kChooserFailed) + error));
    if (result != CFileChooser::Result::Picked)
        return;
    CPhotoBox::EFileFailure failure = CPhotoBox::EFileFailure::Ok;
    std::string detail;
    if (m_box.TakePictureFile(path, failure, detail))
        Given();
    else
        CGuiServices::Dialogs().Alert(CFailureText::ForAlert(FailureText(m_texts, failure, path, detail)));
}

void CPhotoCommands::CopyImageFromClipboard()
{
    CClipboardImage& clipboard = CGuiServices::Clipboard();
    if (!clipboard.HasImage()) {
        std::fputs(kNoImageLine, stdout);
        std::fflush(stdout);
        return;
    }
    std::fputs(kImageLine, stdout);
    std::fflush(stdout);
    std::weak_ptr<char> alive = m_pAlive;
    clipboard.RequestImage([this, alive](bool hasImage, const CClipboardImage::Picture& picture) {
        if (alive.expired() || !hasImage)
            return;
        if (picture.form == CClipboardImage::Picture::Form::Bitmap)
            TakeClipboardBitmap(picture.bitmap);
        else
            TakeClipboardPicture(picture.width, picture.height, picture.depth, picture.pixels);
    });
}

bool CPhotoCommands::TakeClipboardPicture(int width, int height, int depth, const std::vector<unsigned char>& pixels)
{
    if (!m_box.TakePixels(width, height, depth, pixels))
        return false;
    Given();
    return true;
}

bool CPhotoCommands::TakeClipboardBitmap(const std::string& dib)
{
    std::string message;
    if (!m_box.TakeBitmap(dib, message)) {
        // The refusal is the command's output line; other failures say nothing.
        if (message == CDibToJpeg::kCompressionRefusal) {
            std::fputs(message.c_str(), stdout);
            std::fflush(stdout);
        }
        return false;
    }
    Given();
    return true;
}
