// The copy between the record form's rows and an address-book record, by the rows' column
// names (lower case: "clsid", "firstname", "comp_web_logpwd", ...), and the row of the
// record's further values (kDetailsRow: one value a line, CRecordDetailsText). Rows of other
// columns take no part in it. Pure functions.
#pragma once
#include "../records/AddressRecord.h"
#include "../records/CRecordDetailsText.h"

#include <cstdint>
#include <string>

class CFormRowCopy {
public:
    // The name of the form's row of the further values.
    static constexpr const char* kDetailsRow = "more details";

    // The text a form row of `column` shows for `record`: the CLSID, the low 32 bits of
    // user_id as a signed decimal, or the column's text. False for columns the copy does not
    // know.
    // The further values' lines use `labels`' names.
    static bool ValueOf(const AddressRecord& record, const std::string& column, std::string& value,
                        const CRecordDetailsText::CLabels& labels = CRecordDetailsText::English());
    // Puts a form row's value into `record`: the CLSID, the text columns as they are; the
    // further values as the lines edited from the record's own (CRecordDetailsText::Apply); for
    // "user_id" the logged-in user's id when the owner column is "user_id", else the value
    // read as a number. False (nothing changed) for columns the copy does not know.
    // `labels`: the names the further values' lines were shown with.
    static bool CopyInto(AddressRecord& record, const std::string& column, const std::string& value,
                         const std::string& ownerColumn, std::uint64_t userId,
                         const CRecordDetailsText::CLabels& labels = CRecordDetailsText::English());
};
