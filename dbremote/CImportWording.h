// The words an import's account is told in (CImportResult::Summary and Text): the nouns of
// the file's items and whole sentences with placeholders in braces, so that a language can
// put the numbers where its grammar wants them ("Импортировано строк: 2 из 3"). Built with
// the English words; the exchange commands fill one from the user's language file.
// {items} stands for m_strItem when the count is 1 and for m_strItems otherwise; an empty
// noun or heading means the result's own (the words it was made with). A plain value type.
#pragma once
#include <string>

struct CImportWording {
    std::string m_strItem;            // "row" (empty: the result's own)
    std::string m_strItems;           // "rows" (empty: the result's own)
    std::string m_strSkippedHeading;  // "Columns skipped" (empty: the result's own)
    std::string m_strFailed = "Nothing was imported: {reason}";
    std::string m_strCounts = "{imported} of {total} {items} imported";
    std::string m_strCountsOfFirst = "{imported} of the first {total} {items} imported";
    std::string m_strIntoTable = " into the table \"{table}\"";
    std::string m_strDoubles = ": {new} new, {updated} updated, {already} skipped as already in the book";
    std::string m_strRefusedCount = ", {refused} refused";
    std::string m_strFinished = "{counts}.";
    std::string m_strStopped = "Import stopped: {counts}.";
    std::string m_strBrokenOff = "Import broken off: {counts}.";
    std::string m_strEmptyFile = "0 of 0 {items} imported: the file holds none.";  // {items}: the plural
    std::string m_strRefusedHeading = "{count} {items} refused:";
    std::string m_strBrokenOffAt = "The import was broken off";
    std::string m_strAtLine = " at line {line}";
    std::string m_strRestNotSent = "The rest of the file was not sent.";
    std::string m_strTableHoldsOnly = "The table \"{table}\" holds only those {count} {items}.";
    std::string m_strKeptInDetails = "Kept in More details";
    std::string m_strNoticed = "Noticed:";
    std::string m_strMore = "and {count} more";
    std::string m_strItemNumber = "{item} {number}";  // {item}: the singular
    std::string m_strLine = "line {line}";
};
