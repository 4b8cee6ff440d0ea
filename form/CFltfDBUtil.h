// The GUI attributes of a table's columns and the questions asked of them: per column one
// text of eight ";"-joined fields (name, type, maximum length, nullable, auto-increment,
// visible, choice values, label), built from the column description and the DB_TEXT
// section of the language file. Also the table-load steps that turn the attributes into
// form rows and Field-choice entries, and the validation of a row value before saving.
// A plain base class of the main window and the login dialog. GUI thread only.
#pragma once
#include "../dbremote/ColumnDescription.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CWidgetScroll;
class Fl_Choice;

class CFltfDBUtil {
public:
    virtual ~CFltfDBUtil() = default;

    // Adds the attribute of one column under the next index, reading its DB_TEXT keys from
    // `languageFile` or, for a column not seen before, writing their defaults there.
    // "longblob" and "blob" columns (after white space is removed from `type`) add nothing.
    void AddFieldAttribute(std::int32_t maxLength, bool nullable, bool autoIncrement,
                           const std::string& languageFile, const std::string& columnName,
                           const std::string& type);

    // Accessors of attribute i; an index without an entry reads as all fields empty.
    std::string GetColumnName(std::uint32_t i) const;  // position 0, lower-cased
    std::string GetColumnType(std::uint32_t i) const;  // position 1 as stored
    bool IsNullable(std::uint32_t i) const;            // position 3 == "1"
    bool IsAutoIncrement(std::uint32_t i) const;       // position 4 == "1"
    bool IsVisible(std::uint32_t i) const;             // position 5 == "1"
    // False when position 6 is "None" or `values` is null (then `values` is untouched);
    // otherwise `values` is replaced by the ","-separated pieces of position 6.
    bool GetChoiceValues(std::uint32_t i, std::vector<std::string>* values) const;
    // DecodeLabel of position 7, cut at a zero byte.
    std::string GetLabel(std::uint32_t i) const;
    std::uint32_t GetAttributeCount() const;
    // The raw attribute text of index i ("" without an entry).
    std::string GetAttribute(std::uint32_t i) const;

    // The non-empty runs of `text` between characters of `separators`.
    static std::vector<std::string> SplitFields(const std::string& text, const std::string& separators);

    // Checks `value` against the first attribute whose lower-cased name equals the
    // lower-cased `columnName`. True = pass (`message` untouched); false = fail, and
    // `message` is replaced by the text shown to the user. An empty value passes in a
    // nullable column of any type (a date-time column included: no date known).
    bool ValidateField(std::string& message, const std::string& columnName,
                       const std::string& value) const;
    // The messages of ValidateField in the user's language. Placeholders: {name} the column
    // name in lower case, {label} the column's label, {max} the maximum length. An empty text
    // keeps that message's English one.
    void SetValidationTexts(const std::string& required, const std::string& tooLong,
                            const std::string& requiredDate);

    // Table load, step 3: one AddFieldAttribute per description, taken by position
    // 0, 1, 2, ... (the first description with that position; a missing one is skipped).
    void LoadFieldAttributes(const std::vector<ColumnDescription>& columns,
                             const std::string& languageFile);

    // Table load, steps 4 and 5: adds "None" to both Field choices (either may be null),
    // then one form row per visible attribute of a listed type, each preceded by its label
    // in the sort and then the find Field choice (not for a password row: nobody searches
    // or sorts by passwords). Returns the number of rows added.
    // `ownerColumn` is the owner column whose text row is left out ("user_id").
    // `noneText` is how entry 0 reads ("None" in the user's language); it stands for no
    // column whatever it reads.
    int BuildFormRows(CWidgetScroll& form, Fl_Choice* sortField, Fl_Choice* findField,
                      const std::string& ownerColumn, const std::string& noneText = "None");

    // The column that entry `entry` of a Field choice stands for: the column name of the
    // entry-th form row that is no password row, or "None" for entry 0 and for entries
    // without a row.
    static std::string FieldChoiceColumn(const CWidgetScroll& form, int entry);

    // Text columns longer than this get a multi-line editor (free notes); shorter ones a
    // one-line editor that shows line breaks as a mark.
    static constexpr long kLongTextLength = 1024;
    // Height of a multi-line row: four lines of text.
    static constexpr int kLongTextRowHeight = 75;

    // How the table load shows one attribute.
    struct RowPlan {
        bool hasRow = false;
        int kind = 0;          // editor kind 0..7 (ScrollItem)
        unsigned colour = 0;   // label colour (FL_FOREGROUND_COLOR 0 or FL_RED 88)
        bool editable = true;
        int height = 25;       // row height in pixels
        std::vector<std::string> choices;  // kind 2 only
    };
    // The row the table load makes for attribute i (hasRow false: none).
    RowPlan PlanRow(std::uint32_t i, const std::string& ownerColumn) const;

    // Text columns whose rows mask what they hold (passwords), by lower-case column name.
    void SetSecretColumns(const std::vector<std::string>& columns);

protected:
    std::map<std::uint32_t, std::string> m_mapGuiAttributes;
    std::vector<std::string> m_vSecretColumns;
    std::string m_strRequiredText = "Please   provide data for  {name},";
    std::string m_strTooLongText = "Only  {max} characters are allowed for  {name},";
    std::string m_strRequiredDateText = "Please   provide date(YYYY-MM-DD HH:MM:SS) for  {name},";

private:
    std::string Field(std::uint32_t i, std::size_t position) const;
};
