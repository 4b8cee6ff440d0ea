/*
 * Holds one text per EText value, taken from a language file or from the English table, and hands
 * the texts out singly or gathered into the wording structs for import accounts and vCard
 * progress. Get indexes the list by the enum value without a check, so both constructors must fill
 * it in the order of kEntries, kTextCount long.
 */
#include "CExchangeTexts.h"

namespace {

const char kGuiSection[] = "GUI_TEXT";

}  // namespace

const CExchangeTexts& CExchangeTexts::English()
{
    // Built at the first call, so it can be used even while other statics are being initialised;
    // the reference stays good until the program ends.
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

CImportWording CExchangeTexts::ImportWording(bool cards) const
{
    CImportWording w;
    w.m_strItem = Get(cards ? kItemCard : kItemRow);
    w.m_strItems = Get(cards ? kItemCards : kItemRows);
    w.m_strItemNumber = Get(cards ? kCardNumber : kRowNumber);
    w.m_strSkippedHeading = Get(cards ? kPropertiesSkipped : kColumnsSkipped);
    // From here on rows and cards share the texts. Placeholders such as {imported} and {items} are
    // still in them.
    w.m_strFailed = Get(kResultFailed);
    w.m_strCounts = Get(kResultCounts);
    w.m_strCountsOfFirst = Get(kResultCountsOfFirst);
    w.m_strIntoTable = Get(kResultIntoTable);
    w.m_strDoubles = Get(kResultDoubles);
    w.m_strRefusedCount = Get(kResultRefusedCount);
    w.m_strFinished = Get(kResultFinished);
    w.m_strStopped = Get(kResultStopped);
    w.m_strBrokenOff = Get(kResultBrokenOff);
    w.m_strEmptyFile = Get(kResultEmptyFile);
    w.m_strRefusedHeading = Get(kResultRefusedHeading);
    w.m_strBrokenOffAt = Get(kResultBrokenOffAt);
    w.m_strAtLine = Get(kResultAtLine);
    w.m_strRestNotSent = Get(kResultRestNotSent);
    w.m_strTableHoldsOnly = Get(kResultTableHoldsOnly);
    w.m_strKeptInDetails = Get(kResultKeptInDetails);
    w.m_strNoticed = Get(kResultNoticed);
    w.m_strMore = Get(kResultMore);
    w.m_strLine = Get(kResultLine);
    return w;
}

CVCardProgressWording CExchangeTexts::VCardProgressWording() const
{
    CVCardProgressWording w;
    w.m_strReading = Get(kProgressReading);
    w.m_strChecking = Get(kProgressChecking);
    w.m_strImporting = Get(kProgressImporting);
    w.m_strWaiting = Get(kProgressWaiting);
    w.m_strExporting = Get(kProgressExporting);
    w.m_import = ImportWording(true);
    return w;
}

std::string CExchangeTexts::Fill(EText text, const std::string& placeholder, const std::string& value) const
{
    // The placeholder is named without its braces: kTableExistsMessage with "table" and "Contacts"
    // begins: A table named "Contacts" already exists.
    return FillPlaceholder(Get(text), placeholder, value);
}
