#include "CScriptFonts.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/fl_utf8.h>

#include <fontconfig/fontconfig.h>

namespace {

// A Latin letter with an accent, hiragana, katakana, Han and Hangul.
const char kCjkSample[] = "A\xC3\xA9\xE3\x81\x82\xE3\x82\xA2\xE5\xB1\xB1\xEA\xB0\x80";

}  // namespace

std::string CScriptFonts::FamilyCovering(const std::string& sample)
{
    if (!FcInit())
        return std::string();
    FcCharSet* wanted = FcCharSetCreate();
    const char* p = sample.c_str();
    const char* end = p + sample.size();
    while (p < end) {
        int length = 0;
        const unsigned code = fl_utf8decode(p, end, &length);
        FcCharSetAddChar(wanted, code);
        p += length > 0 ? length : 1;
    }
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    std::string family;
    for (int i = 0; fonts && i < fonts->nfont && family.empty(); ++i) {
        FcCharSet* held = nullptr;
        FcChar8* name = nullptr;
        if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &held) == FcResultMatch &&
            FcCharSetIsSubset(wanted, held) &&
            FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch && name)
            family = reinterpret_cast<const char*>(name);
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcPatternDestroy(pattern);
    FcCharSetDestroy(wanted);
    return family;
}

bool CScriptFonts::UseFamilyCoveringCjk(std::string* family)
{
    // The toolkit keeps the name pointers it is given: they live as long as the process.
    static const std::string chosen = FamilyCovering(kCjkSample);
    static const std::string faces[4] = {" " + chosen, "B" + chosen, "I" + chosen, "P" + chosen};
    static const bool mapped = [] {
        if (chosen.empty())
            return false;
        Fl::set_font(FL_HELVETICA, faces[0].c_str());
        Fl::set_font(FL_HELVETICA_BOLD, faces[1].c_str());
        Fl::set_font(FL_HELVETICA_ITALIC, faces[2].c_str());
        Fl::set_font(FL_HELVETICA_BOLD_ITALIC, faces[3].c_str());
        return true;
    }();
    if (mapped && family)
        *family = chosen;
    return mapped;
}
