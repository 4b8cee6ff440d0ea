// The toolkit's sans-serif faces (FL_HELVETICA and its bold and italic forms) mapped to one
// installed family that covers Latin and the Chinese, Japanese and Korean scripts. The
// toolkit draws each string with a single font and no fallback, so with a Latin-only face
// names in those scripts would show as empty boxes. Fontconfig chooses the family.
// GUI thread only; the mapping is made once per process.
#pragma once
#include <string>

class CScriptFonts {
public:
    // Maps the sans-serif faces to the first sans-serif family fontconfig offers that holds
    // Latin, kana, Han and Hangul letters. True when such a family exists (then `family`,
    // when given, names it); false leaves the toolkit's faces as they are. Later calls
    // return the first call's answer.
    static bool UseFamilyCoveringCjk(std::string* family = nullptr);
    // The family fontconfig offers for sans-serif text that holds every character of the
    // UTF-8 `sample`; empty when none does.
    static std::string FamilyCovering(const std::string& sample);
};
