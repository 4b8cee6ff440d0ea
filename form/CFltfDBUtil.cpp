#include "CFltfDBUtil.h"

#include "CMenuText.h"
#include "CWidgetScroll.h"
#include "ScrollItem.h"

#include "../foundation/CConfigStore.h"
#include "../foundation/CLabelText.h"

#include <FL/Enumerations.H>
#include <FL/Fl_Choice.H>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>

namespace {

const char kDbSection[] = "DB_TEXT";

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

const char* Flag(bool on)
{
    return on ? "1" : "0";
}

bool IsIntegerType(const std::string& type)
{
    static const std::set<std::string> types = {"long",     "integer",  "int",  "mediumint",
                                                "smallint", "boolean", "bool", "tinyint"};
    return types.count(type) != 0;
}

bool IsDecimalType(const std::string& type)
{
    static const std::set<std::string> types = {"float", "fixed", "numeric", "dec",
                                                "decimal", "real", "double", "double_precision"};
    return types.count(type) != 0;
}

// Characters of UTF-8 text: bytes that do not continue a sequence.
std::size_t CharacterCount(const std::string& text)
{
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

}  // namespace

void CFltfDBUtil::AddFieldAttribute(std::int32_t maxLength, bool nullable, bool autoIncrement,
                                    const std::string& languageFile, const std::string& columnName,
                                    const std::string& type)
{
    std::string compact;
    for (char c : type)
        if (!std::isspace(static_cast<unsigned char>(c)))
            compact += c;
    if (compact == "longblob" || compact == "blob")
        return;

    std::string attribute = columnName + ";" + compact + ";" + std::to_string(maxLength);
    const std::string label = ReadIniValue(languageFile, kDbSection, columnName);
    if (!IsIniMissing(label)) {
        attribute += ";" + ReadIniValue(languageFile, kDbSection, columnName + "_Nullable");
        attribute += std::string(";") + Flag(autoIncrement);
        attribute += ";" + ReadIniValue(languageFile, kDbSection, columnName + "_IsVisible");
        attribute += ";" + ReadIniValue(languageFile, kDbSection, columnName + "_COMBOData");
        attribute += ";" + label;
    } else {
        // A column not seen before: its keys appear in the file for the user to edit.
        WriteIniValue(languageFile, kDbSection, columnName, columnName);
        WriteIniValue(languageFile, kDbSection, columnName + "_IsVisible", "1");
        WriteIniValue(languageFile, kDbSection, columnName + "_COMBOData", "None");
        WriteIniValue(languageFile, kDbSection, columnName + "_Nullable", Flag(nullable));
        WriteIniValue(languageFile, kDbSection, columnName + "_AutoIncrement", Flag(autoIncrement));
        attribute += std::string(";") + Flag(nullable) + ";" + Flag(autoIncrement) + ";1;None;" +
                     columnName;
    }
    const std::uint32_t index = static_cast<std::uint32_t>(m_mapGuiAttributes.size());
    m_mapGuiAttributes[index] = attribute;
}

std::vector<std::string> CFltfDBUtil::SplitFields(const std::string& text,
                                                  const std::string& separators)
{
    std::vector<std::string> fields;
    std::string::size_type pos = 0;
    while (pos < text.size()) {
        const std::string::size_type start = text.find_first_not_of(separators, pos);
        if (start == std::string::npos)
            break;
        std::string::size_type end = text.find_first_of(separators, start);
        if (end == std::string::npos)
            end = text.size();
        fields.push_back(text.substr(start, end - start));
        pos = end;
    }
    return fields;
}

std::string CFltfDBUtil::GetAttribute(std::uint32_t i) const
{
    auto it = m_mapGuiAttributes.find(i);
    return it != m_mapGuiAttributes.end() ? it->second : std::string();
}

std::string CFltfDBUtil::Field(std::uint32_t i, std::size_t position) const
{
    const std::vector<std::string> fields = SplitFields(GetAttribute(i), ";");
    return position < fields.size() ? fields[position] : std::string();
}

std::string CFltfDBUtil::GetColumnName(std::uint32_t i) const
{
    return Lower(Field(i, 0));
}

std::string CFltfDBUtil::GetColumnType(std::uint32_t i) const
{
    return Field(i, 1);
}

bool CFltfDBUtil::IsNullable(std::uint32_t i) const
{
    return Field(i, 3) == "1";
}

bool CFltfDBUtil::IsAutoIncrement(std::uint32_t i) const
{
    return Field(i, 4) == "1";
}

bool CFltfDBUtil::IsVisible(std::uint32_t i) const
{
    return Field(i, 5) == "1";
}

bool CFltfDBUtil::GetChoiceValues(std::uint32_t i, std::vector<std::string>* values) const
{
    const std::string field = Field(i, 6);
    if (field == "None" || !values)
        return false;
    *values = SplitFields(field, ",");
    return true;
}

std::string CFltfDBUtil::GetLabel(std::uint32_t i) const
{
    return DecodeLabelText(Field(i, 7));
}

std::uint32_t CFltfDBUtil::GetAttributeCount() const
{
    return static_cast<std::uint32_t>(m_mapGuiAttributes.size());
}

bool CFltfDBUtil::ValidateField(std::string& message, const std::string& columnName,
                                const std::string& value) const
{
    const std::string wanted = Lower(columnName);
    for (const auto& entry : m_mapGuiAttributes) {
        const std::vector<std::string> fields = SplitFields(entry.second, ";");
        if (fields.empty() || Lower(fields[0]) != wanted)
            continue;
        auto field = [&fields](std::size_t k) { return k < fields.size() ? fields[k] : std::string(); };
        const std::string type = field(1);
        const long maxLength = std::atol(field(2).c_str());
        const bool nullable = std::atol(field(3).c_str()) != 0;
        const std::string name = DecodeLabelText(Lower(field(0)));
        auto named = [&](const std::string& text) {
            return FillPlaceholders(
                text, {{"name", name}, {"label", DecodeLabelText(field(7))}, {"max", std::to_string(maxLength)}});
        };

        std::string failure;
        if (type == "varchar") {
            // The limit counts characters, as the database does; ASCII is one byte each.
            if (static_cast<long>(CharacterCount(value)) > maxLength)
                failure = named(m_strTooLongText);
            else if (value.empty() && !nullable)
                failure = named(m_strRequiredText);
        } else if (IsIntegerType(type) || IsDecimalType(type)) {
            if (value.empty() && !nullable)
                failure = named(m_strRequiredText);
        } else if (type == "datetime") {
            if (value.empty() && !nullable)
                failure = named(m_strRequiredDateText);
        }
        if (failure.empty())
            return true;
        message = failure;
        return false;
    }
    return true;
}

void CFltfDBUtil::SetValidationTexts(const std::string& required, const std::string& tooLong,
                                     const std::string& requiredDate)
{
    if (!required.empty())
        m_strRequiredText = required;
    if (!tooLong.empty())
        m_strTooLongText = tooLong;
    if (!requiredDate.empty())
        m_strRequiredDateText = requiredDate;
}

void CFltfDBUtil::LoadFieldAttributes(const std::vector<ColumnDescription>& columns,
                                      const std::string& languageFile)
{
    for (std::size_t i = 0; i < columns.size(); ++i) {
        for (const ColumnDescription& column : columns) {
            if (column.m_nPosition != i)
                continue;
            AddFieldAttribute(column.m_nMaxLength, column.m_bNullable, column.m_bAutoIncrement,
                              languageFile, column.m_strName, column.m_strType);
            break;
        }
    }
}

CFltfDBUtil::RowPlan CFltfDBUtil::PlanRow(std::uint32_t i, const std::string& ownerColumn) const
{
    RowPlan plan;
    const std::string label = GetLabel(i);
    const std::string type = Lower(GetColumnType(i));
    const unsigned byNullable = IsNullable(i) ? FL_FOREGROUND_COLOR : FL_RED;
    plan.hasRow = true;
    if (IsIntegerType(type)) {
        plan.kind = ScrollItem::kInteger;
        plan.colour = byNullable;
    } else if (type == "bit") {
        plan.kind = ScrollItem::kCheck;
        plan.colour = byNullable;
    } else if (IsDecimalType(type)) {
        plan.kind = ScrollItem::kDecimal;
        plan.colour = byNullable;
    } else if (type == "datetime") {
        plan.kind = ScrollItem::kDateTime;
        plan.colour = byNullable;
    } else if (type == "text" || type == "varchar") {
        plan.kind = ScrollItem::kText;
        if (label == ownerColumn) {
            plan.hasRow = false;
        } else if (label == "CLSID" || label == "clsid") {
            plan.colour = FL_RED;
            plan.editable = false;
        } else if (GetChoiceValues(i, &plan.choices)) {
            plan.kind = ScrollItem::kChoice;
            plan.colour = FL_FOREGROUND_COLOR;
            return plan;
        } else if (IsNullable(i)) {
            plan.colour = FL_FOREGROUND_COLOR;
        } else if (IsAutoIncrement(i)) {
            plan.colour = FL_RED;
            plan.editable = false;
        } else {
            plan.colour = FL_RED;
        }
        if (plan.hasRow && plan.editable) {
            const std::string name = GetColumnName(i);
            if (std::find(m_vSecretColumns.begin(), m_vSecretColumns.end(), name) != m_vSecretColumns.end()) {
                plan.kind = ScrollItem::kSecret;
            } else if (std::atol(Field(i, 2).c_str()) > kLongTextLength) {
                plan.kind = ScrollItem::kLines;
                plan.height = kLongTextRowHeight;
            }
        }
    } else {
        plan.hasRow = false;
    }
    return plan;
}

void CFltfDBUtil::SetSecretColumns(const std::vector<std::string>& columns)
{
    m_vSecretColumns.clear();
    for (const std::string& column : columns)
        m_vSecretColumns.push_back(Lower(column));
}

int CFltfDBUtil::BuildFormRows(CWidgetScroll& form, Fl_Choice* sortField, Fl_Choice* findField,
                               const std::string& ownerColumn, const std::string& noneText)
{
    if (sortField)
        CMenuText::AddItem(*sortField, noneText);
    if (findField)
        CMenuText::AddItem(*findField, noneText);
    int added = 0;
    for (const auto& entry : m_mapGuiAttributes) {
        const std::uint32_t i = entry.first;
        if (!IsVisible(i))
            continue;
        const RowPlan plan = PlanRow(i, ownerColumn);
        if (!plan.hasRow)
            continue;
        const std::string label = GetLabel(i);
        // A password is neither searched for nor sorted by.
        if (plan.kind != ScrollItem::kSecret) {
            if (sortField)
                CMenuText::AddItem(*sortField, label);
            if (findField)
                CMenuText::AddItem(*findField, label);
        }
        form.AddRow(static_cast<std::uint8_t>(plan.kind), plan.colour, plan.editable, &plan.choices,
                    label, GetColumnName(i), plan.height);
        ++added;
    }
    return added;
}

std::string CFltfDBUtil::FieldChoiceColumn(const CWidgetScroll& form, int entry)
{
    if (entry < 1)
        return "None";
    int offered = 0;
    for (std::uint32_t i = 0; i < form.GetRowCount(); ++i) {
        const ScrollItem* row = form.Row(i);
        if (row && row->GetKind() == ScrollItem::kSecret)
            continue;
        if (++offered == entry)
            return form.GetColumnName(i);
    }
    return "None";
}
