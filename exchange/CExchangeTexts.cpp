#include "CExchangeTexts.h"

namespace {

const char kGuiSection[] = "GUI_TEXT";

}  // namespace

const CExchangeTexts& CExchangeTexts::English()
{
    static const CExchangeTexts english;
    return english;
}

CExchangeTexts::CExchangeTexts(const std::string& languageFile)
    : m_vTexts(ReadLabels(languageFile, kGuiSection, kEntries, kTextCount))
{
}

CExchangeTexts::CExchangeTexts() : m_vTexts(EnglishLabels(kEntries, kTextCount))
{
}

std::string CExchangeTexts::Fill(EText text, const std::string& placeholder, const std::string& value) const
{
    return FillPlaceholder(Get(text), placeholder, value);
}
